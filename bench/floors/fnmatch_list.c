/* The floor of matching a pattern against a folder's names: glibc's fnmatch
 * with FNM_CASEFOLD over every name in the folder, printing the matches.
 *
 *   kelvo_floor_fnmatch PATTERN [DIR]     (default: the current folder)
 */
#define _GNU_SOURCE /* FNM_CASEFOLD */
#include <dirent.h>
#include <fnmatch.h>
#include <stdio.h>

int main(int argc, char **argv) {
    if (argc < 2) {
        fputs("usage: kelvo_floor_fnmatch PATTERN [DIR]\n", stderr);
        return 2;
    }
    const char *dir = argc > 2 ? argv[2] : ".";
    DIR *d = opendir(dir);
    if (d == NULL) {
        perror(dir);
        return 1;
    }
    struct dirent *entry;
    while ((entry = readdir(d)) != NULL) {
        if (entry->d_name[0] == '.') continue;
        if (fnmatch(argv[1], entry->d_name, FNM_CASEFOLD) == 0) puts(entry->d_name);
    }
    closedir(d);
    return 0;
}
