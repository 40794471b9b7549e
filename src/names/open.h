// Opening the files Kelvo is given or builds the names of. Each returns the
// open file, or the fault that names the file as given and says why.
#pragma once

#include <optional>
#include <string>

#include "fault/fault.h"
#include "platform/file.h"
#include "platform/tree.h"

namespace kelvo::names {

// For reading, without waiting (see platform::open_for_reading).
fault::Result<platform::File> open_file(const std::string& name);

// For reading, and only a regular file: a FIFO, a device or a directory
// gets the fault of a missing file.
fault::Result<platform::File> open_regular(const std::string& name);

// The same for a file a walk found: where `place` is given, the file is
// opened through the folder the walk opened, and a link in its place is
// refused. `name` is the name shown.
using Place = std::optional<platform::FileInFolder>;
fault::Result<platform::File> open_file(const std::string& name, const Place& place);
fault::Result<platform::File> open_regular(const std::string& name, const Place& place);

// The same, with the file's status as the open took it.
struct RegularFile {
    platform::File file;
    std::optional<platform::FileStatus> status;
};
fault::Result<RegularFile> open_regular_file(const std::string& name, const Place& place = {});

// For reading a stream (a list of names): a FIFO is waited for. The name
// "-" is standard input.
fault::Result<platform::File> open_stream(const std::string& name);

struct OpenedFile {
    platform::File file;
    std::string name;  // the name of the file that was opened
};

// A file the user named or Kelvo built. When no file of exactly that name
// exists, the file in that directory whose name differs only in ASCII letter
// case is opened instead; a failure names `name`.
fault::Result<OpenedFile> open_existing(const std::string& name);

// Where a header ended early in `file`: the fault of a folder or a device
// named as a file (read as a header that ends at once), which is told as
// what it is; nothing for a regular file, which ends inside its header.
std::optional<fault::Fault> not_a_file(const std::string& name, const platform::File& file);

}  // namespace kelvo::names
