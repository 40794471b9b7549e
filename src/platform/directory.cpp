#include "platform/directory.h"

#include <algorithm>  // sort
#include <cstdint>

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

// The first eight bytes of a name as one number, high byte first; a name
// shorter than that is padded with zero bytes, which no name holds, so the
// numbers compare as the names' beginnings do.
std::uint64_t leading_bytes(const std::string& name) {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        const auto byte = i < name.size() ? static_cast<unsigned char>(name[i]) : 0u;
        key = (key << 8) | byte;
    }
    return key;
}

// Sorts the names byte by byte. Most names differ within their first eight
// bytes, so those are compared as one number first; a folder of many
// thousand names sorts several times faster than by whole strings.
void sort_names(std::vector<std::string>& names) {
    struct Entry {
        std::uint64_t key;
        std::size_t index;
    };
    std::vector<Entry> entries;
    entries.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) entries.push_back({leading_bytes(names[i]), i});
    std::sort(entries.begin(), entries.end(), [&names](const Entry& a, const Entry& b) {
        return a.key != b.key ? a.key < b.key : names[a.index] < names[b.index];
    });
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    for (const Entry& e : entries) sorted.push_back(std::move(names[e.index]));
    names = std::move(sorted);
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
    sort_names(names);
    return names;
}

}  // namespace kelvo::platform
