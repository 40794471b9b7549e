/* The floor of a listing of names separated by zero bytes (kelvo -t
 * --files0-from=LIST): read the names one at a time, and open, read 4 KiB
 * of and close each named file.
 *
 *   kelvo_floor_files0_read LIST
 */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>

#include "read_each.h"

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    FILE *list = fopen(argv[1], "r");
    if (list == NULL) return 1;
    char *name = NULL;
    size_t room = 0;
    int status = 0;
    while (getdelim(&name, &room, '\0', list) > 0) {
        if (read_each(name) != 0) status = 1;
    }
    free(name);
    fclose(list);
    return status;
}
