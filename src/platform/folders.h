// Making and removing folders, for output that keeps a tree of its own
// (the gallery). A failure is the errno the system gave.
#pragma once

#include <optional>
#include <string>

#include "platform/file.h"  // SystemResult

namespace kelvo::platform {

// Makes the folder `path` unless a folder is there already (its parent must
// exist); a symbolic link there, even to a folder, is refused (ENOTDIR), so
// that nothing is written where the link leads.
SystemResult<> make_folder(const std::string& path);

// Makes every folder on the way from `root` (which exists) to the file
// `relative` inside it, each as make_folder() does.
SystemResult<> make_folders_to(const std::string& root, const std::string& relative);

// Removes the folder `path` if it is empty.
SystemResult<> remove_empty_folder(const std::string& path);

// The current folder, absolute.
std::optional<std::string> current_folder();

}  // namespace kelvo::platform
