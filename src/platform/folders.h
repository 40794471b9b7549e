// Making and removing folders, for output that keeps a tree of its own
// (the gallery, --png), never following a symbolic link on the way: a link
// put among them (to lead the files elsewhere) is refused, not followed. A
// failure is the errno the system gave.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file.h"  // SystemResult

namespace kelvo::platform {

// Makes the folder `path` unless a folder is there already (its parent must
// exist); a symbolic link there, even to a folder, is refused (ENOTDIR), so
// that nothing is written where the link leads.
SystemResult<> make_folder(const std::string& path);

// Makes every folder on the way from `root` (which exists) to the file
// `relative` inside it, each as make_folder() does; `made`, where given, is
// told each folder this call made (not those that were there).
SystemResult<> make_folders_to(const std::string& root, const std::string& relative,
                               const std::function<void(const std::string&)>& made = {});

// Makes `top` where it is missing (its parent must be there), and tests that
// it is a folder this run may write in: ENOTDIR, EACCES, EROFS otherwise.
SystemResult<> make_writable_folder(const std::string& top);

// Makes every folder of `below` ("a/b/c", relative) inside `top` that is
// missing, each opened from the one above it with no link followed (ELOOP
// where one of them is a link, ENOTDIR where it is a file).
SystemResult<> make_folders_below(const std::string& top, std::string_view below);

// Removes the folder `path` if it is empty.
SystemResult<> remove_empty_folder(const std::string& path);

// The current folder, absolute.
std::optional<std::string> current_folder();

}  // namespace kelvo::platform
