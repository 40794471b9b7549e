// Walking a folder tree: each folder's entries in byte order of their
// names, folders depth first, symbolic links inside the tree not followed
// (the folder named at the top is followed). Every folder below the top is
// opened relative to the folder that holds it, and never through a link,
// and a file found is opened the same way (open_in_folder), so that a name
// swapped for a link while the walk goes on leads nowhere outside the tree:
// the open is refused. An entry's kind comes from its folder's listing
// (d_type) where the file system gives it, so the walk asks for no file's
// status. The walk holds only the folders on the way down, so a tree of any
// size takes little memory.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace kelvo::platform {

// An open folder, through which the names it holds are reached.
class Folder {
public:
    explicit Folder(File handle) : handle_(std::move(handle)) {}
    int fd() const { return handle_.fd(); }

private:
    File handle_;
};

// A name in an open folder, as the walk found it.
struct FileInFolder {
    std::shared_ptr<const Folder> folder;
    std::string name;
};

// Opens the file for reading without waiting (as open_for_reading does); a
// symbolic link in its place is not followed but refused (ELOOP).
SystemResult<File> open_in_folder(const FileInFolder& place);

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
    // The folder that holds the entry (none for the top).
    std::shared_ptr<const Folder> folder;

    std::string_view name() const { return std::string_view(path).substr(name_at); }
    FileInFolder place() const { return FileInFolder{folder, std::string(name())}; }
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

private:
    struct Level;
    std::optional<TreeEntry> enter_folder();
    std::optional<TreeEntry> next_of_level();

    std::string top_;
    std::vector<std::unique_ptr<Level>> levels_;  // the folders on the way down
    std::optional<TreeEntry> to_enter_;  // the folder last returned, not opened yet
    std::vector<char> block_;  // what the system lists of a folder, a block at a time
    bool started_ = false;
};

}  // namespace kelvo::platform
