#include "platform/folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>  // PATH_MAX

namespace kelvo::platform {

SystemResult<> make_folder(const std::string& path) {
    if (mkdir(path.c_str(), 0777) == 0) return {};
    const int error = errno;
    struct stat status {};
    if (error == EEXIST && lstat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) return {};
        return SystemError{ENOTDIR};
    }
    return SystemError{error};
}

SystemResult<> make_folders_to(const std::string& root, const std::string& relative) {
    std::string path = root;
    std::size_t from = 0;
    for (std::size_t slash = relative.find('/'); slash != std::string::npos;
         from = slash + 1, slash = relative.find('/', from)) {
        path += '/';
        path.append(relative, from, slash - from);
        if (SystemResult<> made = make_folder(path); !made) return made;
    }
    return {};
}

SystemResult<> remove_empty_folder(const std::string& path) {
    if (rmdir(path.c_str()) == 0) return {};
    return SystemError{errno};
}

std::optional<std::string> current_folder() {
    char path[PATH_MAX];
    if (getcwd(path, sizeof path) == nullptr) return std::nullopt;
    return std::string(path);
}

}  // namespace kelvo::platform
