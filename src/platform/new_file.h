// A file being written beside the one it will replace. It is created afresh
// (whatever stood under its name is removed first, a symbolic link as a link,
// and the new file is created exclusively), and it is removed again unless
// the caller keeps it, so an unfinished file never stays behind.
#pragma once

#include <string>

#include <sys/types.h>  // mode_t

#include "platform/file.h"

namespace kelvo::platform {

class NewFile {
public:
    explicit NewFile(std::string path) : path_(std::move(path)) {}
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile();

    // Creates the file; 0 or errno.
    int create(mode_t permissions);
    File& file() { return file_; }
    const std::string& path() const { return path_; }
    // Flushes the file to disk and closes it; 0 or errno.
    int finish();
    // From now on the file stays, whatever happens.
    void keep() { kept_ = true; }

private:
    std::string path_;
    File file_;
    bool created_ = false;
    bool kept_ = false;
};

}  // namespace kelvo::platform
