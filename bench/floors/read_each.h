/* What the listing floors do per file: open it, read up to 4 KiB, close it;
 * read_each also prints one line with its name and the bytes read. */
#ifndef KELVO_BENCH_READ_EACH_H
#define KELVO_BENCH_READ_EACH_H

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

enum { HEAD_SIZE = 4096 };

/* The bytes read into BUFFER (HEAD_SIZE bytes) when the file was opened,
 * read and closed; -1 (and a message) otherwise. */
static inline ssize_t read_head_into(const char *name, char *buffer) {
    int fd = open(name, O_RDONLY);
    if (fd < 0) {
        perror(name);
        return -1;
    }
    ssize_t n = read(fd, buffer, HEAD_SIZE);
    if (close(fd) != 0 || n < 0) {
        perror(name);
        return -1;
    }
    return n;
}

static inline ssize_t read_head(const char *name) {
    static char buffer[HEAD_SIZE];
    return read_head_into(name, buffer);
}

/* 0 when the file was opened, read and closed; -1 otherwise. */
static inline int read_each(const char *name) {
    ssize_t n = read_head(name);
    if (n < 0) return -1;
    printf("%s %zd\n", name, n);
    return 0;
}

#endif
