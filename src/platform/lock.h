// Advisory locks between Kelvo processes: an exclusive flock(2) lock on an
// open file. The lock belongs to that open file (not to the process or to
// other descriptors of the same file), is released when it is closed, and is
// released by the system when its holder dies, even by SIGKILL.
#pragma once

#include "platform/file.h"

namespace kelvo::platform {

enum class LockTry {
    taken,
    busy,         // another open file holds it
    unavailable,  // the file system keeps no such locks
};

LockTry try_lock(const File& file);

// Waits until the lock is free and takes it; 0 or errno.
int wait_for_lock(const File& file);

}  // namespace kelvo::platform
