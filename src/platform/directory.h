// Directory listings, as the file search and the letter-case fallback of
// opening need them.
#pragma once

#include <string>
#include <vector>

namespace kelvo::platform {

enum class DotFiles { skip, include };

// The names of the regular files in a directory (symbolic links followed),
// sorted byte by byte. A directory that cannot be read gives no names.
// `directory` is used as given; empty means the current directory.
std::vector<std::string> list_regular_files(const std::string& directory, DotFiles dot_files);

}  // namespace kelvo::platform
