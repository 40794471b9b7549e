#include "platform/lock.h"

#include <cerrno>

#include <cstdio>  // snprintf
#include <fstream>
#include <sstream>
#include <string>

#include <sys/file.h>        // flock
#include <sys/sysmacros.h>  // major, minor

namespace kelvo::platform {

LockTry try_lock(const File& file) {
    for (;;) {
        if (::flock(file.fd(), LOCK_EX | LOCK_NB) == 0) return LockTry::taken;
        if (errno == EINTR) continue;
        return errno == EWOULDBLOCK ? LockTry::busy : LockTry::unavailable;
    }
}

bool is_locked(const FileId& file) {
    std::ifstream locks("/proc/locks");
    if (!locks) return true;
    // Each line names the locked file as MAJOR:MINOR:INODE, the device
    // numbers in hexadecimal: "1: FLOCK  ADVISORY  WRITE 4711 00:2b:1234 0 EOF".
    char wanted[64];
    std::snprintf(wanted, sizeof wanted, "%02x:%02x:%llu", major(file.device), minor(file.device),
                  static_cast<unsigned long long>(file.inode));
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            if (word == wanted) return true;
        }
    }
    return false;
}

}  // namespace kelvo::platform
