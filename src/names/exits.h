// The ways a run ends early. Every fatal error throws one ExitRequest, which
// carries its message up to the command line; on the way every open file is
// closed and every unfinished new file removed, and tests and fuzz targets
// can catch it.
#pragma once

#include <string>
#include <vector>

#include "platform/file.h"

namespace kelvo::names {

// One of Kelvo's fixed texts and the names it shows. Every conversion in
// `text` is "%s", filled by `names` in order.
struct Message {
    const char* text = "";
    std::vector<std::string> names;
};

struct ExitRequest {
    int status = 0;
    Message message;  // printed before the run ends; empty for none
};

// Ends the run with the message and the status.
[[noreturn]] void fatal(Message message, int status);

// Opens for reading, or ends the run: "cannot open" and errno as the status.
platform::File open_or_exit(const std::string& name);

// Opens for reading like open_or_exit, but only a regular file: a FIFO, a
// device or a directory gets the message and status of a missing file.
platform::File open_regular_or_exit(const std::string& name);

// Opens a file the user named or Kelvo built for reading. When no file of
// exactly that name exists, the file in that directory whose name differs
// only in ASCII letter case is opened instead. `opened` receives the name of
// the file that was opened.
platform::File open_existing_or_exit(const std::string& name, std::string* opened = nullptr);

// Ends the run with the "cannot open" message for `name` and `error` as status.
[[noreturn]] void exit_cannot_open(const std::string& name, int error);

// Ends the run with the "cannot write" message for `name` and status 1.
[[noreturn]] void exit_cannot_write(const std::string& name);

// Ends the run with "another Kelvo is writing it" for `name` and status 1.
[[noreturn]] void exit_in_use(const std::string& name);

// Ends the run for a header that ends (or cannot be read) before its last
// byte, with status 1.
[[noreturn]] void exit_early_end();

// Renames, or ends the run with the "cannot rename" message and status 1.
void rename_or_exit(const std::string& from, const std::string& to);

}  // namespace kelvo::names
