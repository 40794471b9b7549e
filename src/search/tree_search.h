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
    // other_file: a regular file of another name, where they are asked for
    // (one may be an archive, whatever its name).
    enum class Kind { file, other_file, unreadable_folder, failed };
    Kind kind = Kind::file;
    std::string path;
    int error = 0;  // why a folder could not be read, or a status not taken
};

class TreeSearch {
public:
    TreeSearch(const std::string& top, std::vector<std::string_view> extensions,
               bool other_files = false)
        : walk_(top), top_(top), extensions_(std::move(extensions)), other_files_(other_files) {}

    // The next finding; nothing at the end. A walk that could not start, or
    // that broke off, gives one `failed` finding for the top folder.
    std::optional<TreeFinding> next();

private:
    bool wanted(std::string_view name) const;

    platform::TreeWalk walk_;
    std::string top_;
    std::vector<std::string_view> extensions_;
    bool other_files_ = false;
    bool ended_ = false;
};

}  // namespace kelvo::search
