#include "platform/tree.h"

#include <cerrno>
#include <cstring>  // strcmp

#include <fts.h>
#include <sys/stat.h>

namespace kelvo::platform {

namespace {

// Byte order of the names, so that every walk of one tree has one order.
int by_name(const FTSENT** a, const FTSENT** b) {
    return std::strcmp((*a)->fts_name, (*b)->fts_name);
}

class FtsHandle {
public:
    explicit FtsHandle(const std::string& top) {
        char* paths[] = {const_cast<char*>(top.c_str()), nullptr};
        // FTS_PHYSICAL: links inside the tree are not followed; FTS_COMFOLLOW:
        // the top folder may be a link; FTS_NOCHDIR: the paths stay usable.
        fts_ = ::fts_open(paths, FTS_PHYSICAL | FTS_COMFOLLOW | FTS_NOCHDIR, by_name);
        if (fts_ == nullptr) error_ = errno;
    }
    ~FtsHandle() {
        if (fts_ != nullptr) ::fts_close(fts_);
    }
    FtsHandle(const FtsHandle&) = delete;
    FtsHandle& operator=(const FtsHandle&) = delete;

    FTS* get() const { return fts_; }
    int error() const { return error_; }

private:
    FTS* fts_ = nullptr;
    int error_ = 0;
};

TreeEntry entry_of(const FTSENT& e) {
    TreeEntry entry;
    entry.path.assign(e.fts_path, e.fts_pathlen);
    entry.name = std::string_view(entry.path).substr(entry.path.size() - e.fts_namelen);
    entry.depth = static_cast<int>(e.fts_level);
    switch (e.fts_info) {
        case FTS_D:
            entry.kind = TreeEntryKind::folder;
            break;
        case FTS_DNR:
            entry.kind = TreeEntryKind::unreadable_folder;
            entry.error = e.fts_errno;
            break;
        case FTS_F:
            entry.kind = S_ISREG(e.fts_statp->st_mode) ? TreeEntryKind::regular_file
                                                       : TreeEntryKind::other;
            break;
        case FTS_NS:
        case FTS_ERR:
            entry.kind = TreeEntryKind::failed;
            entry.error = e.fts_errno;
            break;
        default:  // links, the second visit of a folder, cycles
            entry.kind = TreeEntryKind::other;
            break;
    }
    return entry;
}

}  // namespace

int walk_tree(const std::string& top, const std::function<TreeStep(const TreeEntry&)>& visit) {
    FtsHandle fts(top);
    if (fts.get() == nullptr) return fts.error();
    while (FTSENT* e = ::fts_read(fts.get())) {
        if (e->fts_info == FTS_DP) continue;  // a folder again, on the way back up
        switch (visit(entry_of(*e))) {
            case TreeStep::go_on:
                break;
            case TreeStep::skip_folder:
                ::fts_set(fts.get(), e, FTS_SKIP);
                break;
            case TreeStep::stop:
                return 0;
        }
    }
    return errno == 0 ? 0 : errno;
}

bool is_folder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace kelvo::platform
