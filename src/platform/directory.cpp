#include "platform/directory.h"

#include <algorithm>  // sort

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
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
    struct stat st {};
    return ::fstatat(::dirfd(dir), entry.d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::vector<std::string> list_regular_files(const std::string& directory, DotFiles dot_files) {
    std::vector<std::string> names;
    DirectoryHandle dir(directory);
    if (dir.get() == nullptr) return names;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (entry->d_name[0] == '.' && dot_files == DotFiles::skip) continue;
        if (is_regular(dir.get(), *entry)) names.emplace_back(entry->d_name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace kelvo::platform
