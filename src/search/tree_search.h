// The Pi files of a folder tree (--recursive): the regular files whose
// names end in one of the given extensions, in any letter case; names that
// begin with '.' are passed over, and so is everything in a folder whose
// name does. Each folder's entries come in byte order of their names,
// folders depth first; symbolic links inside the tree are not followed, so
// every file is found once, under its own name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fault/fault.h"
#include "platform/tree.h"

namespace kelvo::search {

// A file the walk found: its name, and where it is, so that it is opened
// through the folder the walk opened.
struct TreeFile {
    std::string path;
    platform::FileInFolder place;
};

class TreeSearch {
public:
    // `every_file`: every regular file is given, whatever its name (one may
    // be an archive); the caller tells them apart.
    TreeSearch(const std::string& top, std::vector<std::string_view> extensions,
               bool every_file = false)
        : walk_(top), extensions_(std::move(extensions)), every_file_(every_file) {}

    // The next file, or the fault cannot_open of a folder that could not be
    // read (the top folder too) or an entry whose status could not be
    // taken; nothing at the end.
    std::optional<fault::Result<TreeFile>> next();

private:
    bool wanted(std::string_view name) const;

    platform::TreeWalk walk_;
    std::vector<std::string_view> extensions_;
    bool every_file_ = false;
};

}  // namespace kelvo::search
