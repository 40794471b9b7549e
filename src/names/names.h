// File names: extensions, the bare name shown in reports, and the name of
// the existing file that a built name stands for.
#pragma once

#include <string>
#include <string_view>

namespace kelvo::names {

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

// The directory part of a name: everything up to and with its last '/'
// outside a double-byte character (empty when there is none). A name that
// is UTF-8 through and through (names::rule_of) has none: its last '/' ends
// the directory part.
std::string_view directory_part(std::string_view name);

// The file's own name without directory and extension, as reports show it.
std::string bare_name(std::string_view name);

// True when the two names differ at most in the case of ASCII letters
// outside double-byte characters (every ASCII letter of a UTF-8 name).
bool same_name_ignoring_case(std::string_view a, std::string_view b);

// The file to open for `name`: itself when it is a regular file, otherwise
// the first regular file in its directory whose name differs only in letter
// case, otherwise `name` again (whose open then fails as it should).
std::string existing_case_variant(const std::string& name);

}  // namespace kelvo::names
