// The files of a listing, opened ahead: the names come from FileNames in
// their order, and each comes back opened (its first block read where the
// storage is slow enough for reading ahead to pay). What is met instead of
// a name keeps its place among them. A run that may write beside its files
// takes them one at a time, opening each itself.
#pragma once

#include <deque>
#include <optional>

#include "cli/file_names.h"
#include "platform/read_ahead.h"

namespace kelvo::cli {

struct AheadItem {
    NameItem item;
    // The name's file, opened, where the run reads ahead and the item is a name.
    std::optional<platform::OpenedAhead> opened;
};

class FilesAhead {
public:
    FilesAhead(FileNames& names, bool read_ahead);

    std::optional<AheadItem> next();

private:
    // Pulls names while the reader reads ahead and the window has room.
    void fill();
    std::optional<AheadItem> next_in_turn();

    FileNames& names_;
    std::optional<platform::ReadAhead> reader_;
    std::deque<NameItem> pending_;  // pulled, not handed out yet
    bool names_done_ = false;
};

}  // namespace kelvo::cli
