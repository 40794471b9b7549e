/* The floor of a listing of names that the shell expanded (kelvo -t *): open,
 * read 4 KiB of and close each file named on the command line.
 *
 *   kelvo_floor_args_read FILE...
 */
#include "read_each.h"

int main(int argc, char **argv) {
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        if (read_each(argv[i]) != 0) status = 1;
    }
    return status;
}
