// A decoded picture saved as a PNG file. The file is written under a
// temporary name beside it (NAME.$$$) and takes its name only once it is
// complete, so that a PNG file of that name is always whole: an earlier one
// stays as it was when the new one cannot be finished, and is replaced only
// when the caller asks for it.
#pragma once

#include <functional>
#include <string>

#include "fault/fault.h"
#include "formats/picture.h"
#include "formats/png.h"

namespace kelvo::formats {

// Decodes a picture, handing its rows to the sink, and says how far it got.
using Decode = std::function<PictureResult(const RowSink&)>;

struct PngFileOptions {
    PngOptions png;
    bool replace = false;  // a file already under the name is replaced
    // The file is on the disk before it takes its name; a file that is made
    // again from its source whenever it is found wanting need not wait.
    bool synced = true;
};

// Writes the picture `decode` yields as the PNG file `path`: the rows a
// damaged picture never reached are transparent. The decode's result, or
// what stood in the way: exists (a file is there and may not be replaced),
// in_use, cannot_open, cannot_write, cannot_rename.
fault::Result<PictureResult> save_png(const std::string& path, const PictureFormat& format,
                                      const PngFileOptions& options, const Decode& decode);

}  // namespace kelvo::formats
