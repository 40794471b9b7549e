// Opening an image that a run will write beside (an edit, or "-r"): the
// names beside it are checked against it, and the run takes its turn with
// it first, so that Kelvo processes working on one image take turns.
#pragma once

#include <optional>
#include <string>

#include "cli/console.h"
#include "fault/fault.h"
#include "names/open.h"
#include "platform/file.h"
#include "platform/new_file.h"

namespace kelvo::cli {

struct WriteAccess {
    bool saves = false;    // an edit, which may save the image
    bool exports = false;  // "-r", which writes the palette beside it
    unsigned wait_seconds = 0;  // how long to wait for another Kelvo
};

// Opens the regular file `name` for reading once the run holds its turn:
// the image's temporary file, in `turn`. Another Kelvo that holds it is
// waited for, as long as `access` says and with a message that says so; a
// wait that runs out is the fault wait_ran_out. Where the turn cannot be
// had (a folder this run may not write), the file opens all the same and
// `turn` stays empty: the save itself then says what stands in the way. A
// name beside the image that leads to the image itself is the fault
// side_is_image, found before anything is written or removed.
//
// A file a walk found (`place`) is opened through the folder the walk
// opened, a link in its place refused, and `name` must still lead to that
// very file, or the run leaves it alone (image_changed): a tree changed
// under the walk never steers a save outside it.
fault::Result<platform::File> open_to_write_beside(Console& console, const std::string& name,
                                                   const WriteAccess& access,
                                                   std::optional<platform::NewFile>& turn,
                                                   const names::Place& place = std::nullopt);

}  // namespace kelvo::cli
