// Preloaded into kelvo by tests that need system calls to fail in ways a
// real file system cannot be made to fail on demand. KELVO_TEST_FAULTS names
// the faults, separated by commas:
//   fsync-eio          every fsync fails with EIO
//   copy-range-zero    copy_file_range copies nothing and returns 0
//   pread-eof          pread reports the end of the file at once
//   sync-range-eio     every sync_file_range fails with EIO
//   fchmod-eperm       every fchmod fails with EPERM, as on a file system
//                      that keeps no permission bits
//   link-eperm         every link and linkat fails with EPERM, as on a file
//                      system without hard links (vfat, exFAT)
//   rename-temp-eio    every rename (or renameat) of a name ending in ".$$$"
//                      fails with EIO
//   pause-at-CALL:N    the Nth call of CALL (fsync; rename: rename and
//                      renameat counted together; open: open and openat
//                      counted together, those of /proc not; create: an
//                      open or openat that may create its file, O_CREAT)
//                      first creates
//                      the file KELVO_TEST_PAUSE_FILE names and waits until
//                      it is gone (a minute at most), so that a test can
//                      change things between two steps of a save
//   emfile-on-threads  every open and openat on a thread other than the main
//                      one fails with EMFILE, as when files opened ahead
//                      take the last descriptors
//   slow-open          every open and openat waits 2 ms first, as on a network share
//                      (Kelvo's listing then reads ahead)
//   read-eio-after-4k  a read of a descriptor past the first 4096 bytes read
//                      from it fails with EIO, as a disk that fails part way
// KELVO_TEST_OPEN_LOG, where set, names a file to which every open (and
// openat) appends the name it opens and a line feed.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <time.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

// The N of "pause-at-CALL:N", or 0 when the faults name no pause there.
long pause_call(const char* call) {
    const char* faults = std::getenv("KELVO_TEST_FAULTS");
    if (faults == nullptr) return 0;
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "pause-at-%s:", call);
    const char* p = std::strstr(faults, prefix);
    if (p == nullptr || (p != faults && p[-1] != ',')) return 0;
    return std::strtol(p + std::strlen(prefix), nullptr, 10);
}

// Counts the calls of one function and pauses before the one named.
void maybe_pause(const char* call, long& calls) {
    const long wanted = pause_call(call);
    if (wanted == 0 || ++calls != wanted) return;
    const char* marker = std::getenv("KELVO_TEST_PAUSE_FILE");
    if (marker == nullptr) return;
    const int fd = ::open(marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
    const timespec step{0, 1000000};
    for (int i = 0; i < 60000 && ::access(marker, F_OK) == 0; ++i) ::nanosleep(&step, nullptr);
}

bool ends_with(const char* text, const char* end) {
    const std::size_t n = std::strlen(text);
    const std::size_t m = std::strlen(end);
    return n >= m && std::strcmp(text + n - m, end) == 0;
}

// The bytes read so far from each descriptor (read-eio-after-4k); an open
// or a close starts its count again.
constexpr int COUNTED_DESCRIPTORS = 4096;
constexpr long READ_ROOM = 4096;
std::atomic<long> bytes_read[COUNTED_DESCRIPTORS];

void forget_reads(int fd) {
    if (fd >= 0 && fd < COUNTED_DESCRIPTORS) bytes_read[fd] = 0;
}

long fsync_calls = 0;
long rename_calls = 0;
long open_calls = 0;
long create_calls = 0;

template <typename Function>
Function real(const char* symbol) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, symbol));
}

using OpenFunction = int (*)(const char*, int, ...);

// Appends the name to the open log, if there is one. One write per name, so
// that the names of opens on several threads do not mix.
void log_open(const char* path) {
    const char* log = std::getenv("KELVO_TEST_OPEN_LOG");
    if (log == nullptr) return;
    const int fd = real<OpenFunction>("open")(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const std::string line = std::string(path) + "\n";
    if (::write(fd, line.data(), line.size()) < 0) {
        // The test that reads the log finds the name missing.
    }
    ::close(fd);
}

void before_open(const char* path, int flags) {
    // What the process reads of itself (/proc/self/fd, to count its
    // descriptors) is no step of a walk or a save: it moves no pause.
    if (std::strncmp(path, "/proc/", 6) != 0) maybe_pause("open", open_calls);
    if ((flags & O_CREAT) != 0) maybe_pause("create", create_calls);
    if (fault("slow-open")) {
        timespec pause{0, 2'000'000};
        while (::nanosleep(&pause, &pause) != 0) {
        }
    }
    log_open(path);
}

mode_t mode_of(int flags, std::va_list rest) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(rest, int)) : 0;
}

// What open and openat do first: the pause, the delay and the log, and
// then true where the call is refused (emfile-on-threads, off the main
// thread).
bool open_refused(const char* path, int flags) {
    before_open(path, flags);
    if (!fault("emfile-on-threads") || ::gettid() == ::getpid()) return false;
    errno = EMFILE;
    return true;
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
    std::va_list rest;
    va_start(rest, flags);
    const mode_t mode = mode_of(flags, rest);
    va_end(rest);
    if (open_refused(path, flags)) return -1;
    const int fd = real<OpenFunction>("open")(path, flags, mode);
    forget_reads(fd);
    return fd;
}

// A walk opens what it finds relative to the folder it holds open.
extern "C" int openat(int folder, const char* path, int flags, ...) {
    std::va_list rest;
    va_start(rest, flags);
    const mode_t mode = mode_of(flags, rest);
    va_end(rest);
    if (open_refused(path, flags)) return -1;
    const int fd = real<int (*)(int, const char*, int, ...)>("openat")(folder, path, flags, mode);
    forget_reads(fd);
    return fd;
}

extern "C" int close(int fd) {
    forget_reads(fd);
    return real<int (*)(int)>("close")(fd);
}

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
    const ssize_t n = real<ssize_t (*)(int, void*, size_t)>("read")(fd, buffer, count);
    if (!fault("read-eio-after-4k") || fd < 0 || fd >= COUNTED_DESCRIPTORS || n <= 0) return n;
    if (bytes_read[fd].fetch_add(n) + n > READ_ROOM) {
        errno = EIO;
        return -1;
    }
    return n;
}

extern "C" int fsync(int fd) {
    maybe_pause("fsync", fsync_calls);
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

// What rename and renameat do first: the pause, and then true where the
// call is refused (rename-temp-eio).
bool rename_refused(const char* from) {
    maybe_pause("rename", rename_calls);
    if (!fault("rename-temp-eio") || !ends_with(from, ".$$$")) return false;
    errno = EIO;
    return true;
}

extern "C" int rename(const char* from, const char* to) {
    if (rename_refused(from)) return -1;
    return real<int (*)(const char*, const char*)>("rename")(from, to);
}

// A save renames its files relative to the folder it holds open.
extern "C" int renameat(int from_dir, const char* from, int to_dir, const char* to) {
    if (rename_refused(from)) return -1;
    return real<int (*)(int, const char*, int, const char*)>("renameat")(from_dir, from, to_dir,
                                                                         to);
}

extern "C" int link(const char* existing, const char* new_name) {
    if (fault("link-eperm")) {
        errno = EPERM;
        return -1;
    }
    return real<int (*)(const char*, const char*)>("link")(existing, new_name);
}

extern "C" int linkat(int from_dir, const char* existing, int to_dir, const char* new_name,
                      int flags) {
    if (fault("link-eperm")) {
        errno = EPERM;
        return -1;
    }
    return real<int (*)(int, const char*, int, const char*, int)>("linkat")(from_dir, existing,
                                                                          to_dir, new_name, flags);
}
