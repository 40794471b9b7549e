// A large file that is about to lose its last name (the backup an edit
// replaces) is held open across the rename, so that the rename itself does
// not wait while the file system frees its blocks; the blocks are freed once
// the hold is given to a process of its own, after the new names are in
// place, so that nobody waits on them.
#pragma once

#include <optional>
#include <string>

#include "platform/file.h"

namespace kelvo::platform {

// The regular file `path` names (no link followed; a relative path in the
// open folder `folder`), held open where it is at least `large` bytes and
// has no other name; nothing otherwise, where freeing it costs too little
// to matter. `named` is its status as the caller took it just before (no
// link followed), by which a small file is passed over without a look.
std::optional<File> hold_if_large(const std::string& path, std::uint64_t large,
                                  int folder = CURRENT_FOLDER);
std::optional<File> hold_if_large(const std::string& path, const std::optional<FileStatus>& named,
                                  std::uint64_t large, int folder = CURRENT_FOLDER);

// Gives `held` to a short-lived process of its own that closes it and so
// frees its blocks, while this run goes on; where no such process can be
// started, the file is simply closed here.
void release_in_background(File held);

}  // namespace kelvo::platform
