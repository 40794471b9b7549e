// Which file a name leads to, and whether it is still the file that was read.
#pragma once

#include <optional>
#include <string>

#include "platform/file.h"

namespace kelvo::platform {

// True when `now` describes the file `then` described, unchanged as far as
// its size and modification time tell: the same regular file on the same
// device.
bool same_file_unchanged(const FileStatus& then, const FileStatus& now);

// True when `path`, its symbolic links followed, leads to `file`.
bool leads_to(const std::string& path, const FileId& file);

// The name a symbolic link (or a chain of them) leads to, the link's own
// directory part put in front of a relative target; any other name as it is.
// Links among the directories on the way are left as they are.
std::string resolve_links(const std::string& path);

// The directory that holds `path` (the current one for a name without '/'),
// by device and inode, so that two spellings of one directory compare equal.
std::optional<FileId> directory_of(const std::string& path);

}  // namespace kelvo::platform
