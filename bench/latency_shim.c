/* Preloaded (LD_PRELOAD) into Kelvo and into its floors by the slow-storage
 * row: every open and every read waits KELVO_BENCH_LATENCY_US microseconds
 * (default 1000) before it is done, as on a network share or a USB disk
 * where each request takes a round trip. Reading a folder's listing goes
 * through the C library's own calls and is not slowed. On 64-bit Linux
 * open64 and the like are the same functions under other names, which
 * neither Kelvo nor the floors call. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

static struct timespec latency = {0, 1000000};

static int (*next_open)(const char *, int, mode_t);
static int (*next_openat)(int, const char *, int, mode_t);
static int (*next_open_2)(const char *, int);
static ssize_t (*next_read)(int, void *, size_t);
static ssize_t (*next_read_chk)(int, void *, size_t, size_t);
static ssize_t (*next_pread)(int, void *, size_t, off_t);

/* Stores the C library's SYMBOL in the function pointer at SLOT (ISO C
 * has no cast from dlsym's object pointer to a function pointer). */
static void load(void *slot, const char *symbol) {
    void *found = dlsym(RTLD_NEXT, symbol);
    memcpy(slot, &found, sizeof found);
}

/* Before main, and so before any thread. */
__attribute__((constructor)) static void start(void) {
    const char *text = getenv("KELVO_BENCH_LATENCY_US");
    if (text != NULL) {
        long micros = atol(text);
        latency.tv_sec = micros / 1000000;
        latency.tv_nsec = (micros % 1000000) * 1000;
    }
    load(&next_open, "open");
    load(&next_openat, "openat");
    load(&next_open_2, "__open_2");
    load(&next_read, "read");
    load(&next_read_chk, "__read_chk");
    load(&next_pread, "pread");
}

static void wait_latency(void) {
    struct timespec left = latency;
    while (nanosleep(&left, &left) != 0) {
    }
}

/* The mode argument is there only with O_CREAT or O_TMPFILE. */
static mode_t mode_of(int flags, va_list rest) {
    return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(rest, int) : 0;
}

int open(const char *path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    mode_t mode = mode_of(flags, rest);
    va_end(rest);
    wait_latency();
    return next_open(path, flags, mode);
}

int openat(int dir, const char *path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    mode_t mode = mode_of(flags, rest);
    va_end(rest);
    wait_latency();
    return next_openat(dir, path, flags, mode);
}

int __open_2(const char *path, int flags) {
    wait_latency();
    return next_open_2(path, flags);
}

ssize_t read(int fd, void *buffer, size_t count) {
    wait_latency();
    return next_read(fd, buffer, count);
}

ssize_t __read_chk(int fd, void *buffer, size_t count, size_t room) {
    wait_latency();
    return next_read_chk(fd, buffer, count, room);
}

ssize_t pread(int fd, void *buffer, size_t count, off_t offset) {
    wait_latency();
    return next_pread(fd, buffer, count, offset);
}
