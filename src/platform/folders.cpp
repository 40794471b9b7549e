/*
 * Makes and removes folders, handing failures back as errno values. make_folders_below() walks
 * down by descriptor, making and opening each part relative to the folder it already holds.
 * make_folders_to() instead grows a path string and passes each prefix to make_folder_told(),
 * whose true or false tells a new folder from one already there. Neither undoes its work: folders
 * made before a failure stay.
 */
#include "platform/folders.h"

#include <fcntl.h>     // open, openat, O_* flags
#include <sys/stat.h>  // mkdir, mkdirat, fstatat
#include <unistd.h>    // faccessat, getcwd, rmdir

#include <cerrno>
#include <climits>  // PATH_MAX

namespace kelvo::platform {

namespace {

// Permissions of a new folder before the umask.
constexpr mode_t FOLDER_PERMISSIONS = 0777;

// The system says "not a folder" of a link opened without following it; a
// link is told as what it is.
int refusal(int folder, const std::string& part, int error) {
    struct stat st {};
    // A link that fstatat can still see turns ENOTDIR into ELOOP; a plain file, or a name gone by
    // now, keeps the error given.
    if (error == ENOTDIR && ::fstatat(folder, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode)) {
        return ELOOP;
    }
    return error;
}

}  // namespace

SystemResult<> make_writable_folder(const std::string& top) {
    // EEXIST settles nothing yet, as a file may hold the name: the next test decides.
    if (::mkdir(top.c_str(), FOLDER_PERMISSIONS) != 0 && errno != EEXIST) return SystemError{errno};
    if (!is_directory_behind_links(top)) return SystemError{ENOTDIR};
    // Adding entries to a folder takes both write and search permission, tested here for the
    // effective user.
    if (::faccessat(AT_FDCWD, top.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return SystemError{errno};
    return {};
}

SystemResult<> make_folders_below(const std::string& top, std::string_view below) {
    File folder(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.is_open()) return SystemError{errno};
    // For "a/b", the first turn takes "a" and sets start to 2, the second takes "b" and sets it to
    // 4, past the end. A trailing slash adds no part, but "a//b" has an empty one, which mkdirat
    // refuses with ENOENT.
    for (std::size_t start = 0; start < below.size();) {
        std::size_t slash = below.find('/', start);
        if (slash == std::string_view::npos) slash = below.size();
        const std::string part(below.substr(start, slash - start));
        start = slash + 1;
        if (::mkdirat(folder.fd(), part.c_str(), FOLDER_PERMISSIONS) != 0 && errno != EEXIST) {
            return SystemError{errno};
        }
        File next(::openat(folder.fd(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.is_open()) return SystemError{refusal(folder.fd(), part, errno)};
        folder = std::move(next);
    }
    return {};
}

namespace {

// make_folder(), and whether it made the folder.
SystemResult<bool> make_folder_told(const std::string& path) {
    if (mkdir(path.c_str(), 0777) == 0) return true;
    // Kept now, since lstat may overwrite errno.
    const int error = errno;
    struct stat status {};
    // lstat sees a link as a link, so one leading to a folder fails the S_ISDIR test.
    if (error == EEXIST && lstat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) return false;
        return SystemError{ENOTDIR};
    }
    return SystemError{error};
}

}  // namespace

SystemResult<> make_folder(const std::string& path) {
    const SystemResult<bool> made = make_folder_told(path);
    if (!made) return made.fault();
    return {};
}

SystemResult<> make_folders_to(const std::string& root, const std::string& relative,
                               const std::function<void(const std::string&)>& made) {
    std::string path = root;
    std::size_t from = 0;
    // Only parts followed by a slash become folders: "a/b/c.png" under "out" makes "out/a" and
    // "out/a/b", and a bare "c.png" makes none.
    for (std::size_t slash = relative.find('/'); slash != std::string::npos;
         from = slash + 1, slash = relative.find('/', from)) {
        path += '/';
        path.append(relative, from, slash - from);
        const SystemResult<bool> folder = make_folder_told(path);
        if (!folder) return folder.fault();
        // Told at once, so the caller knows of each new folder even if a later one fails.
        if (*folder && made) made(path);
    }
    return {};
}

SystemResult<> remove_empty_folder(const std::string& path) {
    if (rmdir(path.c_str()) == 0) return {};
    return SystemError{errno};
}

std::optional<std::string> current_folder() {
    char path[PATH_MAX];
    if (getcwd(path, sizeof path) == nullptr) return std::nullopt;
    return std::string(path);
}

}  // namespace kelvo::platform
