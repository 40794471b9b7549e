#include "platform/directory.h"

#include <algorithm>  // sort, equal

#include <dirent.h>    // opendir, readdir, dirfd
#include <fcntl.h>     // AT_* flags
#include <sys/stat.h>  // fstatat

#include "platform/file.h"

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

char fold_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c; }

bool equal_ignoring_ascii_case(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return fold_ascii(x) == fold_ascii(y);
           });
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

std::optional<std::string> find_case_variant(const std::string& path) {
    if (exists(path)) return std::nullopt;
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = path.substr(directory.size());
    if (name.empty()) return std::nullopt;
    for (const std::string& candidate : list_regular_files(directory, DotFiles::include)) {
        if (equal_ignoring_ascii_case(candidate, name)) return directory + candidate;
    }
    return std::nullopt;
}

}  // namespace kelvo::platform
