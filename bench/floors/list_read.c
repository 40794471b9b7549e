/* The floor of a listing that Kelvo expands itself (kelvo -t '*'): list the
 * folder, sort the names, and open, read 4 KiB of and close each file.
 *
 *   kelvo_floor_list_read [DIR]     (default: the current folder)
 */
#include <stdio.h>
#include <unistd.h>

#include "list_names.h"
#include "read_each.h"

int main(int argc, char **argv) {
    size_t count;
    char **names = list_names(argc > 1 ? argv[1] : ".", &count);
    if (names == NULL) return 1;
    int status = 0;
    for (size_t i = 0; i < count; ++i) {
        if (read_each(names[i]) != 0) status = 1;
    }
    return status;
}
