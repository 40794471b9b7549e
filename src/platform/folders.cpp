#include "platform/folders.h"

#include <cerrno>

#include <fcntl.h>     // open, openat, O_* flags
#include <sys/stat.h>  // mkdir, mkdirat
#include <unistd.h>    // faccessat

#include "platform/file.h"

namespace kelvo::platform {

namespace {

// Permissions of a new folder before the umask.
constexpr mode_t FOLDER_PERMISSIONS = 0777;

// The system says "not a folder" of a link opened without following it; a
// link is told as what it is.
int refusal(int folder, const std::string& part, int error) {
    struct stat st {};
    if (error == ENOTDIR && ::fstatat(folder, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode)) {
        return ELOOP;
    }
    return error;
}

}  // namespace

int make_writable_folder(const std::string& top) {
    if (::mkdir(top.c_str(), FOLDER_PERMISSIONS) != 0 && errno != EEXIST) return errno;
    if (!is_directory_behind_links(top)) return ENOTDIR;
    if (::faccessat(AT_FDCWD, top.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return errno;
    return 0;
}

int make_folders_below(const std::string& top, std::string_view below) {
    File folder(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.is_open()) return errno;
    for (std::size_t start = 0; start < below.size();) {
        std::size_t slash = below.find('/', start);
        if (slash == std::string_view::npos) slash = below.size();
        const std::string part(below.substr(start, slash - start));
        start = slash + 1;
        if (::mkdirat(folder.fd(), part.c_str(), FOLDER_PERMISSIONS) != 0 && errno != EEXIST) {
            return errno;
        }
        File next(::openat(folder.fd(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.is_open()) return refusal(folder.fd(), part, errno);
        folder = std::move(next);
    }
    return 0;
}

}  // namespace kelvo::platform
