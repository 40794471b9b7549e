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

TreeEntry entry_of(const FTSENT& e) {
    TreeEntry entry;
    entry.path.assign(e.fts_path, e.fts_pathlen);
    entry.name_at = entry.path.size() - e.fts_namelen;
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
        default:  // links, cycles
            entry.kind = TreeEntryKind::other;
            break;
    }
    return entry;
}

}  // namespace

struct TreeWalk::State {
    FTS* fts = nullptr;
    FTSENT* last = nullptr;
};

TreeWalk::TreeWalk(const std::string& top) : state_(std::make_unique<State>()) {
    char* paths[] = {const_cast<char*>(top.c_str()), nullptr};
    // FTS_PHYSICAL: links inside the tree are not followed; FTS_COMFOLLOW:
    // the top folder may be a link; FTS_NOCHDIR: the paths stay usable.
    state_->fts = ::fts_open(paths, FTS_PHYSICAL | FTS_COMFOLLOW | FTS_NOCHDIR, by_name);
    if (state_->fts == nullptr) error_ = errno;
}

TreeWalk::~TreeWalk() {
    if (state_->fts != nullptr) ::fts_close(state_->fts);
}

std::optional<TreeEntry> TreeWalk::next() {
    if (state_->fts == nullptr) return std::nullopt;
    for (;;) {
        errno = 0;
        FTSENT* e = ::fts_read(state_->fts);
        state_->last = e;
        if (e == nullptr) {
            error_ = errno;
            return std::nullopt;
        }
        if (e->fts_info != FTS_DP) return entry_of(*e);  // not a folder again on the way up
    }
}

void TreeWalk::skip_folder() {
    if (state_->last != nullptr) ::fts_set(state_->fts, state_->last, FTS_SKIP);
}

}  // namespace kelvo::platform
