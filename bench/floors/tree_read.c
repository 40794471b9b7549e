/* The floor of a listing of a folder tree (kelvo --recursive -t DIR, and
 * --recursive --json DIR): walk the tree with fts, each folder's entries
 * sorted by name, links not followed, each entry's type taken from the
 * folder's listing (d_type: FTS_NOSTAT, no status of any file asked for),
 * names that begin with a dot passed over (folders with all they hold), and
 * open, read 4 KiB of and close every file whose name ends in ".pi" in any
 * letter case. Without REFERENCE it prints a line per file; with it, after
 * each file the next record of REFERENCE (a file of exactly the bytes
 * Kelvo's report writes; a record ends with a line feed), as
 * kelvo_floor_list_write does.
 *
 *   kelvo_floor_tree_read DIR [REFERENCE]
 */
#include <fts.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include "read_each.h"
#include "reference.h"

static int by_name(const FTSENT **a, const FTSENT **b) {
    return strcmp((*a)->fts_name, (*b)->fts_name);
}

static int is_pi(const char *name, size_t length) {
    return length > 3 && strcasecmp(name + length - 3, ".pi") == 0;
}

int main(int argc, char **argv) {
    if (argc != 2 && argc != 3) return 2;
    size_t size = 0, at = 0;
    const char *bytes = NULL;
    if (argc == 3 && (bytes = map_file(argv[2], &size)) == NULL) return 1;
    char *paths[] = {argv[1], NULL};
    FTS *fts = fts_open(paths, FTS_PHYSICAL | FTS_NOSTAT | FTS_COMFOLLOW | FTS_NOCHDIR, by_name);
    if (fts == NULL) return 1;
    int status = 0;
    for (FTSENT *e = fts_read(fts); e != NULL; e = fts_read(fts)) {
        const int hidden = e->fts_level > 0 && e->fts_name[0] == '.';
        const int file = e->fts_info == FTS_NSOK ||
                         (e->fts_info == FTS_F && S_ISREG(e->fts_statp->st_mode));
        if (e->fts_info == FTS_D && hidden) {
            fts_set(fts, e, FTS_SKIP);
        } else if (file && !hidden && is_pi(e->fts_name, e->fts_namelen)) {
            if (bytes == NULL) {
                if (read_each(e->fts_path) != 0) status = 1;
                continue;
            }
            if (read_head(e->fts_path) < 0) status = 1;
            const char *end = memchr(bytes + at, '\n', size - at);
            const size_t next = end == NULL ? size : (size_t)(end - bytes) + 1;
            fwrite(bytes + at, 1, next - at, stdout);
            at = next;
        }
    }
    fts_close(fts);
    if (bytes != NULL) fwrite(bytes + at, 1, size - at, stdout);
    return fflush(stdout) == 0 ? status : 1;
}
