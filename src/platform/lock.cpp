#include "platform/lock.h"

#include <cerrno>

#include <sys/file.h>  // flock

namespace kelvo::platform {

LockTry try_lock(const File& file) {
    for (;;) {
        if (::flock(file.fd(), LOCK_EX | LOCK_NB) == 0) return LockTry::taken;
        if (errno == EINTR) continue;
        return errno == EWOULDBLOCK ? LockTry::busy : LockTry::unavailable;
    }
}

int wait_for_lock(const File& file) {
    for (;;) {
        if (::flock(file.fd(), LOCK_EX) == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

}  // namespace kelvo::platform
