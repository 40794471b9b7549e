// Advisory locks between Kelvo processes: an exclusive flock(2) lock on an
// open file. The lock belongs to that open file (not to the process or to
// other descriptors of the same file), is released when it is closed, and is
// released by the system when its holder dies, even by SIGKILL.
#pragma once

#include "platform/file.h"

namespace kelvo::platform {

// How many times a name is taken afresh (a lock taken, then the name found
// to lead elsewhere, or a file made and found taken by another Kelvo) before
// a Kelvo that keeps taking it is given up on.
inline constexpr int LOCK_ATTEMPTS = 100;

enum class LockTry {
    taken,
    busy,         // another open file holds it
    unavailable,  // the file system keeps no such locks
};

LockTry try_lock(const File& file);

// Waits until the lock is free and takes it; 0 or errno.
int wait_for_lock(const File& file);

}  // namespace kelvo::platform
