// Walking a folder tree with the C library's fts(3): each folder's entries
// in byte order of their names, folders depth first, symbolic links inside
// the tree not followed (the folder named at the top is followed).
#pragma once

#include <functional>
#include <string>

namespace kelvo::platform {

enum class TreeEntryKind {
    regular_file,
    folder,             // entered next, unless the visitor says to skip it
    unreadable_folder,  // `error` says why
    other,              // links, devices, FIFOs, sockets: passed over
    failed,             // an entry whose status could not be taken; `error` says why
};

struct TreeEntry {
    TreeEntryKind kind = TreeEntryKind::other;
    std::string path;         // the top folder's name as given, then the names below it
    std::string_view name;    // the last part of `path`
    int error = 0;
    int depth = 0;            // 0 for the folder named at the top
};

// What the visitor wants next.
enum class TreeStep { go_on, skip_folder, stop };

// Walks the tree under `top`; `visit` sees every entry once, a folder
// before what it holds. Returns 0, or the errno when the walk could not
// start at all.
int walk_tree(const std::string& top, const std::function<TreeStep(const TreeEntry&)>& visit);

// True when `path` names a folder (a symbolic link to one counts).
bool is_folder(const std::string& path);

}  // namespace kelvo::platform
