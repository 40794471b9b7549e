#include "platform/new_file.h"

#include <cerrno>  // ENOENT, EEXIST

#include <fcntl.h>     // open, fcntl, O_* flags
#include <sys/stat.h>  // fstat, lstat
#include <unistd.h>    // unlink

#include "platform/lock.h"
#include "platform/signals.h"

namespace kelvo::platform {

namespace {

// True when `path` names the very file open under `fd`, not a link to it.
bool name_holds(const std::string& path, int fd) {
    struct stat by_name {};
    struct stat by_fd {};
    return ::lstat(path.c_str(), &by_name) == 0 && ::fstat(fd, &by_fd) == 0 &&
           by_name.st_dev == by_fd.st_dev && by_name.st_ino == by_fd.st_ino;
}

// What clear_name() found.
enum class Cleared { freed, in_use, taken_meanwhile, failed };

struct ClearResult {
    Cleared how = Cleared::freed;
    int error = 0;  // for failed
};

// Removes what stands under the name unless another Kelvo is writing it. A
// file is taken as
// abandoned only once its lock is ours; a file that cannot be opened to be
// tested is not removed either.
ClearResult unlink_name(const std::string& path) {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
    return {Cleared::failed, errno};
}

ClearResult clear_name(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return {};
        // A symbolic link (O_NOFOLLOW) is never Kelvo's file: it goes as a link.
        if (errno != ELOOP) return {Cleared::failed, errno};
        return unlink_name(path);
    }
    File file(fd);
    if (try_lock(file) == LockTry::busy) return {Cleared::in_use, 0};
    // Still the file whose lock was taken (not one put there since)?
    if (!name_holds(path, fd)) return {Cleared::taken_meanwhile, 0};
    return unlink_name(path);
}

}  // namespace

NewFile::~NewFile() {
    if (!created_) return;
    const InterruptsDeferred deferred;
    if (!kept_) {
        file_.close();
        remove_file(path_);
    }
    forget_on_interrupt();
}

CreateResult NewFile::create(mode_t permissions) {
    // Between its creation and the moment the handler knows its name, a
    // signal would leave the file behind.
    const InterruptsDeferred deferred;
    for (int attempt = 0; attempt < LOCK_ATTEMPTS; ++attempt) {
        const ClearResult cleared = clear_name(path_);
        if (cleared.how == Cleared::taken_meanwhile) continue;
        if (cleared.how == Cleared::in_use) return {true, 0};
        if (cleared.how == Cleared::failed) return {false, cleared.error};
        OpenResult opened = create_new(path_, permissions);
        if (opened.error == EEXIST) continue;  // another Kelvo was quicker
        if (opened.error != 0) return {false, opened.error};
        // Another Kelvo may have found the file before it was locked, taken
        // it for abandoned and removed it: then it is made again.
        if (try_lock(opened.file) == LockTry::busy || !name_holds(path_, opened.file.fd())) {
            continue;
        }
        const int copy = ::fcntl(opened.file.fd(), F_DUPFD_CLOEXEC, 0);
        if (copy < 0) {
            const int error = errno;
            remove_file(path_);
            return {false, error};
        }
        file_ = std::move(opened.file);
        lock_ = File(copy);
        created_ = true;
        remove_on_interrupt(path_);
        return {};
    }
    return {true, 0};
}

int NewFile::finish() {
    if (int rc = file_.sync(); rc != 0) return rc;
    return file_.close();
}

void NewFile::placed() {
    kept_ = true;
    forget_on_interrupt();
    lock_.close();
}

}  // namespace kelvo::platform
