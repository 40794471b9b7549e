// Opening an image that a run will write beside (an edit, "-r", --apply):
// the run's side of taking its turn with it, which says so when it waits.
#pragma once

#include <string>

#include "cli/console.h"
#include "fault/fault.h"
#include "names/open.h"
#include "save/image_edit.h"

namespace kelvo::cli {

// save::OpenImage::open, with a message on the console before a wait for
// another Kelvo that holds the image's turn.
// A file a walk found (`place`) is opened through its folder; one a check
// found moments ago (`checked`) must still be that file, unchanged.
fault::Result<save::OpenImage> open_to_write_beside(
    Console& console, const std::string& name, const save::Access& access,
    const names::Place& place = {},
    const std::optional<platform::FileStatus>& checked = std::nullopt);

}  // namespace kelvo::cli
