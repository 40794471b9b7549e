// The console: everything Kelvo shows goes to standard output or standard
// error as raw bytes; what it reads from standard input are the answers typed
// at the Y/N prompt (and the names or catalogue a "-" asks for, read
// elsewhere).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/file.h"  // SystemResult

namespace kelvo::platform {

// What secure_standard_streams() found.
struct StandardStreams {
    bool stdout_closed = false;
};

// Makes sure descriptors 0, 1 and 2 are taken before any file is opened, so
// that no file Kelvo opens (or writes) can become standard output by
// accident. Call it once, first thing.
StandardStreams secure_standard_streams();

// Standard output, buffered. The first write or flush that fails (a full
// disk, an I/O error, a closed descriptor) is kept as its errno, and nothing
// is written after it, so that the caller decides when to look. A standard
// output that was closed when the run began stays closed as far as writing
// goes: the first write to it fails with EBADF.
class StandardOutput {
public:
    explicit StandardOutput(StandardStreams streams) : closed_(streams.stdout_closed) {}

    void write(std::string_view bytes);
    // Writes out what is buffered, then `bytes` in one write (more only
    // where the system takes less at once), so that a record a kill may
    // interrupt is never left torn by the buffer; fails with the first
    // error met.
    SystemResult<> write_now(std::string_view bytes);
    // Writes out what is buffered; fails with the first error met.
    SystemResult<> flush();
    int error() const { return error_; }  // the first error met, or 0
    bool is_terminal() const;

private:
    bool closed_ = false;
    int error_ = 0;
};

// Writes bytes to standard error at once; a failure there is not reported.
void err(std::string_view bytes);
bool stderr_is_terminal();

// The locale the environment asks for (LC_ALL, LC_CTYPE, LANG) writes its
// characters in UTF-8. The program's own locale is left as it was.
bool locale_is_utf8();

// The value of an environment variable, or nothing when it is not set.
std::optional<std::string> environment(const char* name);

// Reads one line from standard input the way fgets does with a buffer of
// max_bytes + 1: at most max_bytes bytes, up to and including a line feed;
// the rest of a longer line stays for the next read. Returns nothing at end
// of input.
std::optional<std::string> read_console_line(std::size_t max_bytes);

}  // namespace kelvo::platform
