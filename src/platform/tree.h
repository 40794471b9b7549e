// Walking a folder tree with the C library's fts(3): each folder's entries
// in byte order of their names, folders depth first, symbolic links inside
// the tree not followed (the folder named at the top is followed). The walk
// is read one entry at a time and holds only the folders on the way down,
// so a tree of any size takes little memory.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::platform {

enum class TreeEntryKind {
    regular_file,
    folder,             // entered next, unless skip_folder() is called
    unreadable_folder,  // `error` says why
    other,              // links, devices, FIFOs, sockets: passed over
    failed,             // an entry whose status could not be taken; `error` says why
};

struct TreeEntry {
    TreeEntryKind kind = TreeEntryKind::other;
    std::string path;  // the top folder's name as given, then the names below it
    std::size_t name_at = 0;  // where the last part of `path` begins
    int error = 0;
    int depth = 0;  // 0 for the folder named at the top

    std::string_view name() const { return std::string_view(path).substr(name_at); }
};

class TreeWalk {
public:
    explicit TreeWalk(const std::string& top);
    ~TreeWalk();
    TreeWalk(const TreeWalk&) = delete;
    TreeWalk& operator=(const TreeWalk&) = delete;

    // The next entry, a folder before what it holds; nothing at the end.
    std::optional<TreeEntry> next();
    // Passes over what the folder last returned by next() holds.
    void skip_folder();
    // The errno when the walk could not start or ended early, else 0.
    int error() const { return error_; }

private:
    struct State;
    std::unique_ptr<State> state_;
    int error_ = 0;
};

}  // namespace kelvo::platform
