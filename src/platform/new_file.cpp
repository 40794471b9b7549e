#include "platform/new_file.h"

#include <cerrno>  // ENOENT, EEXIST, EACCES, EINTR
#include <optional>
#include <thread>  // sleep_for

#include <fcntl.h>     // openat, fcntl, O_* flags
#include <sys/stat.h>  // fstat, fstatat
#include <unistd.h>    // unlinkat

#include "platform/lock.h"
#include "platform/signals.h"

namespace kelvo::platform {

namespace {

// How often a run that waits for another one looks again.
constexpr std::chrono::milliseconds WAIT_STEP{20};
// Files Kelvo writes beside an image are its owner's alone until they take
// their place.
constexpr mode_t OWNER_ONLY = 0600;

// A name as the calls below take it: in an open folder, or a path.
struct NameAt {
    int folder = CURRENT_FOLDER;
    const std::string& name;
};

// Opens the name without following a link in its place and without waiting.
int open_at(const NameAt& path, int flags) {
    return ::openat(path.folder, path.name.c_str(),
                    flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

// A new file of that name, made exclusively.
SystemResult<File> create_at(const NameAt& path, mode_t permissions) {
    const int fd = ::openat(path.folder, path.name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, permissions);
    if (fd < 0) return SystemError{errno};
    return File(fd);
}

// Which file is open under `fd`.
std::optional<FileId> id_of(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

// True when `path` names the file `id`, not a link to it.
bool name_is(const NameAt& path, const std::optional<FileId>& id) {
    struct stat by_name {};
    return id && ::fstatat(path.folder, path.name.c_str(), &by_name, AT_SYMLINK_NOFOLLOW) == 0 &&
           FileId{by_name.st_dev, by_name.st_ino} == *id;
}

// True when `path` names the very file open under `fd`, not a link to it.
bool name_holds(const NameAt& path, int fd) { return name_is(path, id_of(fd)); }

// What clear_name() found where the system did not refuse it.
enum class Cleared { freed, in_use, taken_meanwhile };
using ClearResult = SystemResult<Cleared>;

ClearResult unlink_name(const NameAt& path) {
    if (::unlinkat(path.folder, path.name.c_str(), 0) == 0 || errno == ENOENT) {
        return Cleared::freed;
    }
    return SystemError{errno};
}

// A file of another user, which this run may not open: it is that user's
// live file while the system lists a lock on it, and a leftover otherwise.
ClearResult clear_foreign(const NameAt& path) {
    struct stat st {};
    if (::fstatat(path.folder, path.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return Cleared::freed;
        return SystemError{errno};
    }
    if (is_locked(FileId{st.st_dev, st.st_ino})) return Cleared::in_use;
    // Still the file that was tested (not one put there since)?
    struct stat again {};
    const bool same = ::fstatat(path.folder, path.name.c_str(), &again, AT_SYMLINK_NOFOLLOW) == 0 &&
                      again.st_ino == st.st_ino &&
                      again.st_dev == st.st_dev;
    if (!same) return Cleared::taken_meanwhile;
    return unlink_name(path);
}

// Removes what stands under the name unless another Kelvo is writing it. A
// file is taken as abandoned only once its lock is ours (or, for a file of
// another user, once the system lists no lock on it).
ClearResult clear_name(const NameAt& path) {
    const int fd = open_at(path, O_RDONLY);
    if (fd < 0) {
        if (errno == ENOENT) return Cleared::freed;
        if (errno == EACCES) return clear_foreign(path);
        // A symbolic link (O_NOFOLLOW) is never Kelvo's file: it goes as a link.
        if (errno != ELOOP) return SystemError{errno};
        return unlink_name(path);
    }
    File file(fd);
    if (try_lock(file) == LockTry::busy) return Cleared::in_use;
    if (!name_holds(path, fd)) return Cleared::taken_meanwhile;
    return unlink_name(path);
}

// A leftover under the name, locked where it stands: a regular file of this
// user that no other Kelvo holds. Nothing (and not in use) where there is
// none, or one that cannot be kept so (a link, another user's file).
struct Leftover {
    std::optional<File> locked;
    bool in_use = false;
    bool absent = false;  // nothing under the name: nothing to clear either
};

Leftover lock_leftover(const NameAt& path) {
    const int fd = open_at(path, O_RDONLY);
    if (fd < 0) return {std::nullopt, false, errno == ENOENT};
    File file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return {};
    const LockTry locked = try_lock(file);
    if (locked == LockTry::busy) return {std::nullopt, true};
    if (locked != LockTry::taken || !name_holds(path, fd)) return {};
    return {std::move(file), false};
}

// The leftover locked as `lock`, opened again to be written from empty, so
// that a save that goes ahead never lets go of the name: another Kelvo
// waiting for it could take it in that moment. Only a file with no other
// name is emptied; nothing where it cannot be kept so.
std::optional<File> reopened_empty(const NameAt& path, const File& lock) {
    const int fd = open_at(path, O_WRONLY);
    if (fd < 0) return std::nullopt;
    File file(fd);
    struct stat opened {};
    struct stat locked {};
    if (::fstat(fd, &opened) != 0 || ::fstat(lock.fd(), &locked) != 0 ||
        !S_ISREG(opened.st_mode) || opened.st_dev != locked.st_dev ||
        opened.st_ino != locked.st_ino || opened.st_nlink != 1 ||
        ::ftruncate(fd, 0) != 0 || ::fchmod(fd, OWNER_ONLY) != 0) {
        return std::nullopt;
    }
    return file;
}

}  // namespace

NewFile::NewFile(std::shared_ptr<const ImageFolder> folder, std::string path)
    : path_(std::move(path)), name_(name_in_folder(path_)), folder_(std::move(folder)) {}

NewFile::~NewFile() { release(); }

int NewFile::folder_fd() const { return folder_ ? folder_->fd() : CURRENT_FOLDER; }

void NewFile::release() {
    if (holds_leftover_) {
        static_cast<void>(lock_.close());  // the leftover stays as it was
        holds_leftover_ = false;
        return;
    }
    if (!created_) return;
    const InterruptsDeferred deferred;
    // Failures here leave nothing to be done: the file is given up.
    if (!kept_) {
        static_cast<void>(file_.close());
        static_cast<void>(::unlinkat(folder_fd(), name_.c_str(), 0));
        forget_on_interrupt(doomed_slot_);
    }
    static_cast<void>(lock_.close());
    created_ = false;
}

fault::Result<> NewFile::create(Deadline until) { return take(until, false); }

fault::Result<> NewFile::hold(Deadline until) { return take(until, true); }

// A file this run just created, locked, and still under its name (not
// removed meanwhile by another Kelvo that took it for abandoned): it becomes
// this file. Otherwise the caller tries again.
fault::Result<bool> NewFile::adopt(File opened) {
    const NameAt place{folder_fd(), name_};
    if (try_lock(opened) == LockTry::busy) return false;
    const std::optional<FileId> id = id_of(opened.fd());
    if (!name_is(place, id)) return false;
    // The file holds its own lock until it takes its place: no second
    // descriptor, so that a run with few left to spare writes as far as
    // one without the turn would.
    file_ = std::move(opened);
    id_ = id;
    created_ = true;
    doomed_slot_ = remove_on_interrupt(name_, place.folder);
    return true;
}

fault::Result<> NewFile::take(Deadline until, bool keep_leftover) {
    const NameAt place{folder_fd(), name_};
    if (holds_leftover_ && !keep_leftover) {
        const InterruptsDeferred deferred;
        if (std::optional<File> reused = reopened_empty(place, lock_)) {
            file_ = std::move(*reused);
            id_ = id_of(lock_.fd());
            holds_leftover_ = false;
            kept_ = false;
            created_ = true;
            doomed_slot_ = remove_on_interrupt(name_, place.folder);
            return {};
        }
    }
    release();
    kept_ = false;
    for (int attempt = 0; attempt < LOCK_ATTEMPTS;) {
        fault::Result<Attempt> tried = try_to_take(keep_leftover);
        if (!tried) return tried.fault();
        if (*tried == Attempt::taken) return {};
        if (*tried == Attempt::raced) {
            ++attempt;  // a race with another Kelvo: try again at once
            continue;
        }
        if (std::chrono::steady_clock::now() >= until) return fault::in_use(path_);
        std::this_thread::sleep_for(WAIT_STEP);
    }
    return fault::in_use(path_);
}

fault::Result<NewFile::Attempt> NewFile::try_to_take(bool keep_leftover) {
    const NameAt place{folder_fd(), name_};
    // Between its creation and the moment the handler knows its name, a
    // signal would leave the file behind.
    const InterruptsDeferred deferred;
    const CreatingDoomedFile creating;
    if (!creating.may_create()) return fault::cannot_open(path_, EINTR);
    // Mostly nothing stands under the name: the file is made at once, and
    // only a name taken already is looked at more closely.
    SystemResult<File> opened = create_at(place, OWNER_ONLY);
    if (!opened) {
        if (opened.fault().error != EEXIST) return fault::cannot_open(path_, opened.fault().error);
        Leftover leftover = keep_leftover ? lock_leftover(place) : Leftover{};
        if (leftover.locked) {
            lock_ = std::move(*leftover.locked);
            holds_leftover_ = true;
            return Attempt::taken;
        }
        const ClearResult cleared = leftover.in_use   ? ClearResult(Cleared::in_use)
                                    : leftover.absent ? ClearResult(Cleared::freed)
                                                      : clear_name(place);
        if (!cleared) return fault::cannot_open(path_, cleared.fault().error);
        if (*cleared == Cleared::in_use) return Attempt::in_use;
        if (*cleared == Cleared::freed) opened = create_at(place, OWNER_ONLY);
        if (!opened && opened.fault().error != EEXIST) {
            return fault::cannot_open(path_, opened.fault().error);
        }
    }
    // Another Kelvo may have found the file before it was locked, taken it
    // for abandoned and removed it: then it is made again.
    if (!opened) return Attempt::raced;
    fault::Result<bool> adopted = adopt(std::move(*opened));
    if (!adopted) return adopted.fault();
    return *adopted ? Attempt::taken : Attempt::raced;
}

bool NewFile::holds_its_name() const {
    return created_ && name_is(NameAt{folder_fd(), name_}, id_);
}

SystemResult<> NewFile::place_as(const std::string& path) {
    const int folder = folder_fd();
    const std::string name = folder_ ? name_in_folder(path) : path;
    if (::renameat(folder, name_.c_str(), folder, name.c_str()) != 0) return SystemError{errno};
    return {};
}

SystemResult<> NewFile::finish(Durability durability) {
    if (durability == Durability::synced) {
        if (SystemResult<> synced = file_.sync(); !synced) return synced;
        // Synced, the file has told every failure of its writing: it stays
        // open, holding its lock, unless a leftover's lock holds the name.
        if (!lock_.is_open()) return {};
        return file_.close();
    }
    // Unsynced, the close is what tells a failure the writes left (a
    // network share, say); the lock goes on in a copy of the descriptor.
    if (!lock_.is_open()) {
        const int copy = ::fcntl(file_.fd(), F_DUPFD_CLOEXEC, 0);
        if (copy < 0) return SystemError{errno};
        lock_ = File(copy);
    }
    return file_.close();
}

void NewFile::placed() {
    kept_ = true;
    forget_on_interrupt(doomed_slot_);
    // The file has its place: the lock is no longer needed.
    static_cast<void>(lock_.close());
    static_cast<void>(file_.close());
    created_ = false;
}

}  // namespace kelvo::platform
