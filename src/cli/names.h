// File names: extensions, the bare name shown in reports, and opening or
// renaming a file or ending the run with the system's own message.
#pragma once

#include <string>
#include <string_view>

#include "platform/file.h"

namespace kelvo::cli {

// The name with its extension replaced by `extension`, or removed when that
// is empty. The extension dot is the last '.' behind the last '/'; a leading
// "." or ".." of that last part is not one.
std::string make_name(std::string_view name, std::string_view extension);

// True when the name's extension equals `extension` without regard to the
// case of ASCII letters.
bool has_extension(std::string_view name, std::string_view extension);

// The name under which an existing file of that kind is opened: a name that
// already ends in the extension, in any letter case, as it stands; any other
// with its extension replaced.
std::string name_to_open(std::string_view name, std::string_view extension);

// What follows the last '/' outside a double-byte character.
std::string_view base_name(std::string_view name);

// The file's own name without directory and extension, as reports show it.
std::string bare_name(std::string_view name);

// Opens for reading, or ends the run: "cannot open" and errno as the status.
platform::File open_or_exit(const std::string& name);

// Opens a file the user named or Kelvo built for reading. When no file of
// exactly that name exists, the file in that directory whose name differs
// only in ASCII letter case is opened instead. `opened` receives the name of
// the file that was opened.
platform::File open_existing_or_exit(const std::string& name, std::string* opened = nullptr);

// Ends the run with the "cannot open" message for `name` and `error` as status.
[[noreturn]] void exit_cannot_open(const std::string& name, int error);

// Ends the run with the "cannot write" message for `name` and status 1.
[[noreturn]] void exit_cannot_write(const std::string& name);

// Renames, or ends the run with the "cannot rename" message and status 1.
void rename_or_exit(const std::string& from, const std::string& to);

}  // namespace kelvo::cli
