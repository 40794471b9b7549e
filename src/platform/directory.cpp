/*
 * Lists a directory through a handle that closes itself on every way out. visit_regular_files
 * filters entry by entry and passes names straight to the callback. can_list only tries the same
 * open.
 */
#include "platform/directory.h"

#include <dirent.h>    // opendir, readdir, dirfd
#include <fcntl.h>     // AT_* flags
#include <sys/stat.h>  // fstatat

namespace kelvo::platform {

namespace {

class DirectoryHandle {
public:
    explicit DirectoryHandle(const std::string& path)
        : dir_(::opendir(path.empty() ? "." : path.c_str())) {}
    ~DirectoryHandle() {
        if (dir_ != nullptr) ::closedir(dir_);
    }
    DirectoryHandle(const DirectoryHandle&) = delete;
    DirectoryHandle& operator=(const DirectoryHandle&) = delete;
    DIR* get() const { return dir_; }

private:
    DIR* dir_;
};

bool is_regular(DIR* dir, const dirent& entry) {
    if (entry.d_type == DT_REG) return true;
    // Links and entries of unreported type need a stat; flag 0 follows the link, so a dangling one
    // fails and is left out.
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
    struct stat st {};
    return ::fstatat(::dirfd(dir), entry.d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

void visit_regular_files(const std::string& directory, DotFiles dot_files,
                         const std::function<void(std::string_view)>& take) {
    DirectoryHandle dir(directory);
    if (dir.get() == nullptr) return;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (entry->d_name[0] == '.' && dot_files == DotFiles::skip) continue;
        // The name points into readdir's entry, which the next call may overwrite, so `take` has
        // to copy what it keeps.
        if (is_regular(dir.get(), *entry)) take(entry->d_name);
    }
}

bool can_list(const std::string& directory) { return DirectoryHandle(directory).get() != nullptr; }

}  // namespace kelvo::platform
