// A file being written beside the one it will replace. It is created afresh
// (whatever stood under its name is removed first, a symbolic link as a link,
// and the new file is created exclusively), for its owner alone (mode 0600,
// so that no other user can open it, let alone lock it), and it is removed
// again unless the caller keeps it, so an unfinished file never stays
// behind: not when a step fails, and not when SIGINT, SIGTERM or SIGHUP ends
// the run.
//
// Kelvo processes share these names: from its creation until it has taken
// its place the file is locked (platform/lock.h), and a file of that name
// that is locked belongs to another running Kelvo and is never removed. Only
// an unlocked one, left behind by a run that was killed, is cleared away.
// Holding the image's temporary file is therefore a run's turn at writing
// beside the image: whoever else wants it waits, or gives up.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "fault/fault.h"
#include "platform/file.h"
#include "platform/image_folder.h"

namespace kelvo::platform {

using Deadline = std::chrono::steady_clock::time_point;

class NewFile {
public:
    explicit NewFile(std::string path) : path_(std::move(path)), name_(path_) {}
    // The file `path` names, made in the open folder that holds it: every
    // step on the name goes through that folder, `path` is the name shown.
    NewFile(std::shared_ptr<const ImageFolder> folder, std::string path);
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile();

    // Creates the file, waiting while another Kelvo holds the name until
    // `until` has passed (a deadline already past: no wait). Called again
    // once the file has been placed, it makes a new one. A name still held
    // by another Kelvo is the fault in_use; one the system refuses,
    // cannot_open; both name this file.
    fault::Result<> create(Deadline until = Deadline::min());
    // Takes the name as create() does, but a file left there by a run that
    // was killed is locked where it stands instead of being cleared away,
    // and it stays when this file is released unused: a run that writes
    // nothing removes nothing. create() makes the file to write afresh.
    fault::Result<> hold(Deadline until = Deadline::min());
    bool created() const { return created_ && !kept_; }
    File& file() { return file_; }
    const std::string& path() const { return path_; }
    // True while the name still leads to this very file (and not to one put
    // there by someone else since).
    bool holds_its_name() const;
    // Flushes the file to disk (unless it is only a copy of what can be
    // made again), after which no write is to fail any more; the file stays
    // locked until it is placed or released.
    enum class Durability { synced, unsynced };
    SystemResult<> finish(Durability durability = Durability::synced);
    // The file has been renamed into its place: its name is free again, and
    // it is no longer removed on a signal. Call with the signals deferred
    // from before the rename (platform/signals.h).
    void placed();
    // Renames the file to `path`, a name beside it (in its open folder,
    // where it was made in one); placed() follows where that succeeds.
    SystemResult<> place_as(const std::string& path);

private:
    enum class Attempt { taken, raced, in_use };
    void release();
    fault::Result<> take(Deadline until, bool keep_leftover);
    fault::Result<Attempt> try_to_take(bool keep_leftover);
    fault::Result<bool> adopt(File opened);
    int folder_fd() const;

    std::string path_;
    std::string name_;  // in folder_, or the path itself
    std::shared_ptr<const ImageFolder> folder_;  // none: the name is a path
    File file_;
    // The lock where file_ does not hold it: a leftover's, locked where it
    // stands, or file_'s own once an unsynced finish closed file_.
    File lock_;
    std::optional<FileId> id_;  // which file lock_ is, known from its creation
    bool created_ = false;
    bool kept_ = false;
    std::size_t doomed_slot_ = 0;  // its slot with the signal handler
    bool holds_leftover_ = false;  // lock_ is a leftover's, locked where it stands
};

}  // namespace kelvo::platform
