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

#include "platform/tree.h"

namespace kelvo::search {

struct TreeFinding {
    enum class Kind { file, unreadable_folder, failed };
    Kind kind = Kind::file;
    std::string path;
    int error = 0;  // why a folder could not be read, or a status not taken
    // A file in the folder the walk opened, to be opened through it.
    platform::FileInFolder place;
};

class TreeSearch {
public:
    TreeSearch(const std::string& top, std::vector<std::string_view> extensions)
        : walk_(top), extensions_(std::move(extensions)) {}

    // The next finding; nothing at the end. A top folder that cannot be
    // read is an unreadable folder like any other.
    std::optional<TreeFinding> next();

private:
    bool wanted(std::string_view name) const;

    platform::TreeWalk walk_;
    std::vector<std::string_view> extensions_;
};

}  // namespace kelvo::search
