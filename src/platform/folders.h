// Making the folders a tree of output files needs, below a folder the user
// named, without ever following a symbolic link on the way: a link put
// among them (to lead the files elsewhere) is refused, not followed.
#pragma once

#include <string>
#include <string_view>

namespace kelvo::platform {

// Makes `top` where it is missing (its parent must be there); 0, or the
// errno of the mkdir, or of the test that it is a folder this run may
// write in (ENOTDIR, EACCES, EROFS).
int make_writable_folder(const std::string& top);

// Makes every folder of `below` ("a/b/c", relative) inside `top` that is
// missing, each opened from the one above it with no link followed; 0, or
// the errno of the step that failed (ELOOP where one of them is a link,
// ENOTDIR where it is a file).
int make_folders_below(const std::string& top, std::string_view below);

}  // namespace kelvo::platform
