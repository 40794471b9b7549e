// The console: everything Kelvo shows goes to standard output as raw bytes,
// and the only input is the answer typed at the Y/N prompt.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvo::platform {

// Thrown when standard output cannot take what is written to it (a full
// disk, an I/O error, a closed descriptor); `error` is the errno.
struct OutputError {
    int error;
};

// Makes sure descriptors 0, 1 and 2 are taken before any file is opened, so
// that no file Kelvo opens (or writes) can become standard output by
// accident. A closed standard output stays closed as far as writing goes:
// the first write to it fails with EBADF.
void secure_standard_streams();

// Appends bytes to standard output (buffered; see flush_output). Throws
// OutputError when the write fails.
void out(std::string_view bytes);

// Writes bytes to standard error at once; a failure there is not reported.
void err(std::string_view bytes);

// Writes out what standard output holds; throws OutputError on failure.
void flush_output();

// True when standard output is a terminal.
bool stdout_is_terminal();

// The value of an environment variable, or nothing when it is not set.
std::optional<std::string> environment(const char* name);

// Reads one line from standard input the way fgets does with a buffer of
// max_bytes + 1: at most max_bytes bytes, up to and including a line feed;
// the rest of a longer line stays for the next read. Returns nothing at end
// of input.
std::optional<std::string> read_console_line(std::size_t max_bytes);

}  // namespace kelvo::platform
