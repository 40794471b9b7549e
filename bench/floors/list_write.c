/* The floor of a report that writes given bytes per file (kelvo --json '*',
 * kelvo -l '*'): list the folder, sort the names, open, read 4 KiB of and
 * close each file, and after each file write the next record of REFERENCE
 * (a file of exactly the bytes the report writes) to standard output. A
 * record ends with a line feed (line) or with an empty line (block).
 *
 *   kelvo_floor_list_write REFERENCE line|block [DIR]
 */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "list_names.h"
#include "reference.h"
#include "read_each.h"

/* Where the record that starts at `from` ends (behind its terminator). */
static size_t record_end(const char *bytes, size_t size, size_t from, int block) {
    for (size_t i = from; i < size; ++i) {
        if (bytes[i] != '\n') continue;
        if (!block || (i + 1 < size && bytes[i + 1] == '\n')) return i + 1 + (size_t)block;
    }
    return size;
}

int main(int argc, char **argv) {
    if (argc < 3 || (strcmp(argv[2], "line") != 0 && strcmp(argv[2], "block") != 0)) {
        fputs("usage: kelvo_floor_list_write REFERENCE line|block [DIR]\n", stderr);
        return 2;
    }
    size_t size;
    const char *bytes = map_file(argv[1], &size);
    if (bytes == NULL) return 1;
    const int block = strcmp(argv[2], "block") == 0;
    size_t count;
    char **names = list_names(argc > 3 ? argv[3] : ".", &count);
    if (names == NULL) return 1;
    int status = 0;
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        if (read_head(names[i]) < 0) status = 1;
        const size_t end = record_end(bytes, size, at, block);
        fwrite(bytes + at, 1, end - at, stdout);
        at = end;
    }
    fwrite(bytes + at, 1, size - at, stdout); /* nothing, when every file had its record */
    return fflush(stdout) == 0 ? status : 1;
}
