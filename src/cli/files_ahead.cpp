#include "cli/files_ahead.h"

#include <utility>

namespace kelvo::cli {

FilesAhead::FilesAhead(FileNames& names, bool read_ahead) : names_(names) {
    if (read_ahead) reader_.emplace();
}

void FilesAhead::fill() {
    while (!names_done_) {
        const bool room = pending_.empty() ||
                          (reader_->reading_ahead() && pending_.size() < platform::READ_AHEAD_WINDOW &&
                           reader_->has_room());
        if (!room) return;
        std::optional<NameItem> item = names_.next();
        if (!item) {
            names_done_ = true;
            return;
        }
        if (!item->fault) reader_->submit(item->name);
        pending_.push_back(std::move(*item));
    }
}

std::optional<AheadItem> FilesAhead::next() {
    if (!reader_) {
        std::optional<NameItem> item = names_.next();
        if (!item) return std::nullopt;
        return AheadItem{std::move(*item), std::nullopt};
    }
    fill();
    if (pending_.empty()) return std::nullopt;
    AheadItem ahead{std::move(pending_.front()), std::nullopt};
    pending_.pop_front();
    if (!ahead.item.fault) ahead.opened = reader_->take();
    return ahead;
}

}  // namespace kelvo::cli
