// Directory listings, as the file search and the letter-case fallback of
// opening need them.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kelvo::platform {

enum class DotFiles { skip, include };

// Hands `take` the name of every regular file in a directory (symbolic links
// followed), in the order the directory holds them; callers that keep many
// names store them as compactly as suits them. A directory that cannot be
// read gives no names. `directory` is used as given; empty means the current
// directory.
void visit_regular_files(const std::string& directory, DotFiles dot_files,
                         const std::function<void(std::string_view)>& take);

// True when the directory can be opened for reading its names, as
// visit_regular_files does.
bool can_list(const std::string& directory);

}  // namespace kelvo::platform
