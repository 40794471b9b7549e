// The folder of an image being saved, held open for the whole save. Every
// name a save writes beside the image (its temporary file, the staged
// backup, the backup) is made, renamed and removed relative to this one
// descriptor, and never through a symbolic link in its own place, so that a
// folder renamed or swapped for a link after the checks cannot steer any
// step of the save elsewhere.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/file.h"

namespace kelvo::platform {

class ImageFolder {
public:
    // Opens the folder that holds `path` (the part before its last '/', or
    // the current folder); the folder's own name is followed as the user
    // gave it.
    static SystemResult<std::shared_ptr<const ImageFolder>> holding(const std::string& path);

    int fd() const { return handle_.fd(); }
    const FileId& id() const { return id_; }
    // The folder's name as opened ("" for the current folder).
    const std::string& path() const { return path_; }
    // True while that name still leads to this very folder.
    bool still_named() const;

    // Opens `name` in the folder; a symbolic link in its place is refused
    // (ELOOP). The open never waits.
    enum class Use { reading, update };  // update: read and write, not truncated
    SystemResult<File> open(const std::string& name, Use use) const;
    std::optional<FileStatus> status(const std::string& name, Links links) const;
    SystemResult<> remove(const std::string& name) const;  // a link itself
    SystemResult<> rename(const std::string& from, const std::string& to) const;
    SystemResult<> link(const std::string& existing, const std::string& new_name) const;
    // Makes the folder's entries durable; a failure (as for a folder that
    // could be opened only as a path) is of no consequence.
    void sync() const;

    ImageFolder(File handle, FileId id, std::string path)
        : handle_(std::move(handle)), id_(id), path_(std::move(path)) {}

private:
    File handle_;
    FileId id_;
    std::string path_;
};

// Makes the entries of the folder `path` (an ImageFolder's path(): "" for
// the current one) durable; a failure is of no consequence.
void sync_folder(const std::string& path);

// The last part of a path: the name an ImageFolder knows it by.
std::string name_in_folder(const std::string& path);

}  // namespace kelvo::platform
