// Preloaded into kelvo by tests that need system calls to fail in ways a
// real file system cannot be made to fail on demand. KELVO_TEST_FAULTS names
// the faults, separated by commas:
//   fsync-eio          every fsync fails with EIO
//   copy-range-zero    copy_file_range copies nothing and returns 0
//   pread-eof          pread reports the end of the file at once
//   sync-range-eio     every sync_file_range fails with EIO
//   fchmod-eperm       every fchmod fails with EPERM, as on a file system
//                      that keeps no permission bits
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

bool fault(const char* name) {
    const char* faults = std::getenv("KELVO_TEST_FAULTS");
    if (faults == nullptr) return false;
    const std::size_t length = std::strlen(name);
    for (const char* p = faults; (p = std::strstr(p, name)) != nullptr; p += length) {
        const bool starts = p == faults || p[-1] == ',';
        const bool ends = p[length] == '\0' || p[length] == ',';
        if (starts && ends) return true;
    }
    return false;
}

template <typename Function>
Function real(const char* symbol) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, symbol));
}

}  // namespace

extern "C" int fsync(int fd) {
    if (fault("fsync-eio")) {
        errno = EIO;
        return -1;
    }
    return real<int (*)(int)>("fsync")(fd);
}

extern "C" int fchmod(int fd, mode_t mode) {
    if (fault("fchmod-eperm")) {
        errno = EPERM;
        return -1;
    }
    return real<int (*)(int, mode_t)>("fchmod")(fd, mode);
}

extern "C" ssize_t copy_file_range(int in, off_t* in_offset, int out, off_t* out_offset,
                                   size_t length, unsigned flags) {
    if (fault("copy-range-zero")) return 0;
    return real<ssize_t (*)(int, off_t*, int, off_t*, size_t, unsigned)>("copy_file_range")(
        in, in_offset, out, out_offset, length, flags);
}

extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
    if (fault("pread-eof")) return 0;
    return real<ssize_t (*)(int, void*, size_t, off_t)>("pread")(fd, buffer, count, offset);
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) {
    if (fault("pread-eof")) return 0;
    return real<ssize_t (*)(int, void*, size_t, off_t)>("pread64")(fd, buffer, count, offset);
}

extern "C" int sync_file_range(int fd, off_t offset, off_t count, unsigned flags) {
    if (fault("sync-range-eio")) {
        errno = EIO;
        return -1;
    }
    return real<int (*)(int, off_t, off_t, unsigned)>("sync_file_range")(fd, offset, count, flags);
}
