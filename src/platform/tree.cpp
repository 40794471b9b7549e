#include "platform/tree.h"

#include <algorithm>  // sort
#include <cerrno>
#include <cstring>  // strcmp

#include <dirent.h>    // getdents64, dirent64, DT_*
#include <fcntl.h>     // openat, O_* flags
#include <sys/stat.h>  // fstatat

namespace kelvo::platform {

namespace {

// Folders are opened only as folders, never through a link in their place.
constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Room for a few hundred entries per call of getdents64.
constexpr std::size_t LISTING_BLOCK = 32 * 1024;

TreeEntryKind kind_of_type(unsigned char type) {
    switch (type) {
        case DT_REG:
            return TreeEntryKind::regular_file;
        case DT_DIR:
            return TreeEntryKind::folder;
        default:
            return TreeEntryKind::other;
    }
}

unsigned char type_of_mode(mode_t mode) {
    if (S_ISREG(mode)) return DT_REG;
    if (S_ISDIR(mode)) return DT_DIR;
    return DT_LNK;  // anything else is passed over alike
}

bool is_dot_or_dot_dot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

SystemResult<File> open_in_folder(const FileInFolder& place) {
    const int fd = ::openat(place.folder->fd(), place.name.c_str(),
                            O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return SystemError{errno};
    return File{fd};
}

// One folder on the way down: its names in byte order, one block of bytes
// for all of them, and how far the walk has come.
struct TreeWalk::Level {
    struct Name {
        std::size_t at;      // in `names`, ended by a zero byte
        unsigned char type;  // DT_REG, DT_DIR, ...; DT_UNKNOWN where the listing does not say
    };
    std::shared_ptr<const Folder> folder;
    std::string path;
    int depth = 0;  // of the entries
    std::string names;
    std::vector<Name> entries;
    std::size_t next = 0;

    // Reads every name of the folder but "." and ".."; 0 or errno.
    int read_names(std::vector<char>& block) {
        for (;;) {
            const ssize_t got = ::getdents64(folder->fd(), block.data(), block.size());
            if (got < 0) return errno;
            if (got == 0) break;
            for (ssize_t at = 0; at < got;) {
                const auto* entry = reinterpret_cast<const dirent64*>(block.data() + at);
                at += entry->d_reclen;
                if (is_dot_or_dot_dot(entry->d_name)) continue;
                entries.push_back({names.size(), entry->d_type});
                names += entry->d_name;
                names += '\0';
            }
        }
        const char* bytes = names.c_str();
        std::sort(entries.begin(), entries.end(), [bytes](const Name& a, const Name& b) {
            return std::strcmp(bytes + a.at, bytes + b.at) < 0;
        });
        return 0;
    }
};

TreeWalk::TreeWalk(const std::string& top) : top_(top), block_(LISTING_BLOCK) {}

TreeWalk::~TreeWalk() = default;

std::optional<TreeEntry> TreeWalk::next() {
    if (!started_) {
        started_ = true;
        TreeEntry top;
        top.kind = TreeEntryKind::folder;
        top.path = top_;
        to_enter_ = top;
        return top;
    }
    if (to_enter_) {
        if (std::optional<TreeEntry> unreadable = enter_folder()) return unreadable;
    }
    return next_of_level();
}

void TreeWalk::skip_folder() { to_enter_.reset(); }

// Opens the folder returned last and reads its names; the folder again, as
// unreadable, where that fails. The folder at the top may be a link.
std::optional<TreeEntry> TreeWalk::enter_folder() {
    TreeEntry entry = std::move(*to_enter_);
    to_enter_.reset();
    const int fd = entry.folder ? ::openat(entry.folder->fd(), entry.path.c_str() + entry.name_at,
                                           FOLDER_FLAGS)
                                : ::open(entry.path.c_str(), FOLDER_FLAGS & ~O_NOFOLLOW);
    int error = fd < 0 ? errno : 0;
    if (error == 0) {
        auto level = std::make_unique<Level>();
        level->folder = std::make_shared<const Folder>(File{fd});
        level->path = entry.path;
        level->depth = entry.depth + 1;
        error = level->read_names(block_);
        if (error == 0) {
            levels_.push_back(std::move(level));
            return std::nullopt;
        }
    }
    entry.kind = TreeEntryKind::unreadable_folder;
    entry.error = error;
    return entry;
}

std::optional<TreeEntry> TreeWalk::next_of_level() {
    while (!levels_.empty()) {
        Level& level = *levels_.back();
        if (level.next == level.entries.size()) {
            levels_.pop_back();
            continue;
        }
        const Level::Name& name = level.entries[level.next++];
        TreeEntry entry;
        entry.path = level.path;
        if (!entry.path.ends_with('/')) entry.path += '/';
        entry.name_at = entry.path.size();
        entry.path += level.names.c_str() + name.at;
        entry.depth = level.depth;
        entry.folder = level.folder;
        unsigned char type = name.type;
        if (type == DT_UNKNOWN) {
            // Only where the file system's listing does not say.
            struct stat st {};
            if (::fstatat(level.folder->fd(), entry.path.c_str() + entry.name_at, &st,
                          AT_SYMLINK_NOFOLLOW) != 0) {
                entry.kind = TreeEntryKind::failed;
                entry.error = errno;
                return entry;
            }
            type = type_of_mode(st.st_mode);
        }
        entry.kind = kind_of_type(type);
        if (entry.kind == TreeEntryKind::folder) to_enter_ = entry;
        return entry;
    }
    return std::nullopt;
}

}  // namespace kelvo::platform
