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

// True when the system lists a lock on the file, held by anyone: the test
// for a file this run may not open (Linux lists every lock in /proc/locks,
// for every user to read). Where the list cannot be read, the file counts
// as locked, so that nothing another user may still be writing is removed.
bool is_locked(const FileId& file);

}  // namespace kelvo::platform
