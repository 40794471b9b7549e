/* The floor of a listing that Kelvo expands itself (kelvo -t '*'): list the
 * folder, sort the names, and open, read 4 KiB of and close each file.
 *
 *   kelvo_floor_list_read [DIR]     (default: the current folder)
 */
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "read_each.h"

static int by_name(const void *a, const void *b) {
    return strcmp(*(char *const *)a, *(char *const *)b);
}

int main(int argc, char **argv) {
    const char *dir = argc > 1 ? argv[1] : ".";
    if (chdir(dir) != 0) {
        perror(dir);
        return 1;
    }
    DIR *d = opendir(".");
    if (d == NULL) {
        perror(dir);
        return 1;
    }
    size_t count = 0, room = 1024;
    char **names = malloc(room * sizeof *names);
    struct dirent *entry;
    while (names != NULL && (entry = readdir(d)) != NULL) {
        if (entry->d_name[0] == '.') continue; /* ".", ".." and hidden files */
        if (count == room) {
            room *= 2;
            char **more = realloc(names, room * sizeof *names);
            if (more == NULL) break;
            names = more;
        }
        if ((names[count] = strdup(entry->d_name)) == NULL) break;
        ++count;
    }
    if (names == NULL || entry != NULL) {
        fputs("out of memory\n", stderr);
        return 1;
    }
    closedir(d);
    qsort(names, count, sizeof *names, by_name);
    int status = 0;
    for (size_t i = 0; i < count; ++i) {
        if (read_each(names[i]) != 0) status = 1;
    }
    return status;
}
