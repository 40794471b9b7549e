// A file being written beside the one it will replace. It is created afresh
// (whatever stood under its name is removed first, a symbolic link as a link,
// and the new file is created exclusively), and it is removed again unless
// the caller keeps it, so an unfinished file never stays behind: not when a
// step fails, and not when SIGINT, SIGTERM or SIGHUP ends the run.
//
// Kelvo processes share these names: from its creation until it has taken
// its place the file is locked (platform/lock.h), and a file of that name
// that is locked belongs to another running Kelvo and is never removed. Only
// an unlocked one, left behind by a run that was killed, is cleared away.
#pragma once

#include <string>

#include <sys/types.h>  // mode_t

#include "platform/file.h"

namespace kelvo::platform {

// How create() went: the file was made, the name is held by a file another
// Kelvo is still writing, or the system refused (errno).
struct CreateResult {
    bool in_use = false;
    int error = 0;
    bool created() const { return !in_use && error == 0; }
};

class NewFile {
public:
    explicit NewFile(std::string path) : path_(std::move(path)) {}
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile();

    CreateResult create(mode_t permissions);
    File& file() { return file_; }
    const std::string& path() const { return path_; }
    // Flushes the file to disk and closes it; 0 or errno. It stays locked.
    int finish();
    // From now on the file stays, whatever happens.
    void keep() { kept_ = true; }
    // The file has been renamed into its place: its name is free again, and
    // it is no longer removed on a signal. Call with the signals deferred
    // from before the rename (platform/signals.h).
    void placed();

private:
    std::string path_;
    File file_;
    File lock_;  // the same open file as file_, holding the lock until placed
    bool created_ = false;
    bool kept_ = false;
};

}  // namespace kelvo::platform
