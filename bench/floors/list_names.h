/* The listing floors' folder listing: the names of a folder that do not
 * begin with '.', sorted byte by byte, with that folder made the current
 * one so that the names open as they stand. */
#ifndef KELVO_BENCH_LIST_NAMES_H
#define KELVO_BENCH_LIST_NAMES_H

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int by_name(const void *a, const void *b) {
    return strcmp(*(char *const *)a, *(char *const *)b);
}

/* The sorted names (into *count), or NULL after a message. */
static char **list_names(const char *dir, size_t *count) {
    if (chdir(dir) != 0) {
        perror(dir);
        return NULL;
    }
    DIR *d = opendir(".");
    if (d == NULL) {
        perror(".");
        return NULL;
    }
    size_t room = 1024;
    char **names = malloc(room * sizeof *names);
    struct dirent *entry;
    *count = 0;
    while (names != NULL && (entry = readdir(d)) != NULL) {
        if (entry->d_name[0] == '.') continue; /* ".", ".." and hidden files */
        if (*count == room) {
            room *= 2;
            char **more = realloc(names, room * sizeof *names);
            if (more == NULL) break;
            names = more;
        }
        if ((names[*count] = strdup(entry->d_name)) == NULL) break;
        ++*count;
    }
    closedir(d);
    if (names == NULL || entry != NULL) {
        fputs("out of memory\n", stderr);
        return NULL;
    }
    qsort(names, *count, sizeof *names, by_name);
    return names;
}

#endif
