#include "cli/files_ahead.h"

#include <utility>

namespace kelvo::cli {

namespace {

// A name the reader opens: not what was met instead of a name, not a member
// of an archive (it comes read already), and not a file the search opened
// already (its first block is read where it is taken).
bool opened_by_reader(const NameItem& item) {
    return item.ok() && !item->member && !item->opened;
}

// Where the last name pulled is a member, which holds its bytes, the window
// takes no more until it is handed out.
bool member_waits(const std::deque<NameItem>& pending) {
    return !pending.empty() && pending.back().ok() && pending.back()->member;
}

std::optional<platform::OpenedAhead> opened_by_search(NameItem& item) {
    if (!item.ok() || !item->opened) return std::nullopt;
    platform::OpenedAhead ahead{std::move(*item->opened), {}};
    item->opened.reset();
    return ahead;
}

}  // namespace

FilesAhead::FilesAhead(FileNames& names, bool read_ahead) : names_(names) {
    if (!read_ahead) return;
    reader_.emplace();
    names_.open_found_files();
}

void FilesAhead::fill() {
    while (!names_done_ && !member_waits(pending_) && reader_->reading_ahead() &&
           pending_.size() < reader_->window() && reader_->has_room()) {
        std::optional<NameItem> item = names_.next();
        if (!item) {
            names_done_ = true;
            return;
        }
        if (opened_by_reader(*item)) reader_->submit((*item)->name, (*item)->place);
        pending_.push_back(std::move(*item));
    }
}

// The next name, opened at once where the run reads its files through the
// reader: what a run does while nothing is read ahead.
std::optional<AheadItem> FilesAhead::next_in_turn() {
    std::optional<NameItem> item = names_done_ ? std::nullopt : names_.next();
    if (!item) {
        names_done_ = true;
        return std::nullopt;
    }
    AheadItem ahead{std::move(*item), std::nullopt};
    if (reader_ && opened_by_reader(ahead.item)) {
        reader_->submit(ahead.item->name, ahead.item->place);
        ahead.opened = reader_->take();
    } else {
        ahead.opened = opened_by_search(ahead.item);
    }
    return ahead;
}

std::optional<AheadItem> FilesAhead::next() {
    if (!reader_ || (pending_.empty() && !reader_->reading_ahead())) return next_in_turn();
    fill();
    if (pending_.empty()) return std::nullopt;
    AheadItem ahead{std::move(pending_.front()), std::nullopt};
    pending_.pop_front();
    if (opened_by_reader(ahead.item)) {
        ahead.opened = reader_->take();
    } else {
        ahead.opened = opened_by_search(ahead.item);
    }
    return ahead;
}

}  // namespace kelvo::cli
