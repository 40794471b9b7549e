// The Pi files of a folder tree (--recursive): the regular files whose
// names end in one of the given extensions, in any letter case; names that
// begin with '.' are passed over, and so is everything in a folder whose
// name does. Each folder's entries come in byte order of their names,
// folders depth first; symbolic links inside the tree are not followed, so
// every file is found once, under its own name.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::search {

struct TreeFinding {
    enum class Kind { file, unreadable_folder, failed };
    Kind kind = Kind::file;
    std::string path;
    int error = 0;  // why a folder could not be read, or a status not taken
};

// Hands every finding to `take`, which returns false to stop the walk.
// Returns 0, or the errno when the walk could not start.
int find_in_tree(const std::string& top, const std::vector<std::string_view>& extensions,
                 const std::function<bool(const TreeFinding&)>& take);

}  // namespace kelvo::search
