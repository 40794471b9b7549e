/* The floors that write Kelvo's own output after each file read it from a
 * reference file, mapped whole, so that taking its bytes costs no copy. */
#ifndef KELVO_BENCH_REFERENCE_H
#define KELVO_BENCH_REFERENCE_H

#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

/* The file's bytes and their count in SIZE; NULL (and a message) where it
 * cannot be had or is empty. */
static inline const char *map_file(const char *path, size_t *size) {
    int fd = open(path, O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_size == 0) {
        perror(path);
        return NULL;
    }
    *size = (size_t)st.st_size;
    void *bytes = mmap(NULL, *size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (bytes == MAP_FAILED) {
        perror(path);
        return NULL;
    }
    return bytes;
}

#endif
