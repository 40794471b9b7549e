/* The floor of a listing of a folder tree (kelvo --recursive -t DIR): walk
 * the tree with fts, each folder's entries sorted by name, links not
 * followed, names that begin with a dot passed over (folders with all they
 * hold), and open, read 4 KiB of and close every regular file whose name
 * ends in ".pi" in any letter case.
 *
 *   kelvo_floor_tree_read DIR
 */
#include <fts.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include "read_each.h"

static int by_name(const FTSENT **a, const FTSENT **b) {
    return strcmp((*a)->fts_name, (*b)->fts_name);
}

static int is_pi(const char *name, size_t length) {
    return length > 3 && strcasecmp(name + length - 3, ".pi") == 0;
}

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    char *paths[] = {argv[1], NULL};
    FTS *fts = fts_open(paths, FTS_PHYSICAL | FTS_COMFOLLOW | FTS_NOCHDIR, by_name);
    if (fts == NULL) return 1;
    int status = 0;
    for (FTSENT *e = fts_read(fts); e != NULL; e = fts_read(fts)) {
        const int hidden = e->fts_level > 0 && e->fts_name[0] == '.';
        if (e->fts_info == FTS_D && hidden) {
            fts_set(fts, e, FTS_SKIP);
        } else if (e->fts_info == FTS_F && !hidden && S_ISREG(e->fts_statp->st_mode) &&
                   is_pi(e->fts_name, e->fts_namelen) && read_each(e->fts_path) != 0) {
            status = 1;
        }
    }
    fts_close(fts);
    return status;
}
