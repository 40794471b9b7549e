/* The floor of a listing on slow storage: list the folder, sort the names,
 * and open, read 4 KiB of and close each file on THREADS threads (each takes
 * the next file not yet taken), then print a line per file in the names'
 * order, as the serial floor does.
 *
 *   kelvo_floor_list_threads THREADS [DIR]     (default: the current folder)
 */
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>

#include "list_names.h"
#include "read_each.h"

struct work {
    char **names;
    size_t count;
    ssize_t *read; /* per file: the bytes read, or -1 */
    atomic_size_t next;
};

static void *read_files(void *arg) {
    struct work *work = arg;
    char buffer[HEAD_SIZE];
    for (size_t i; (i = atomic_fetch_add(&work->next, 1)) < work->count;) {
        work->read[i] = read_head_into(work->names[i], buffer);
    }
    return NULL;
}

int main(int argc, char **argv) {
    int threads = argc > 1 ? atoi(argv[1]) : 0;
    if (threads < 1 || threads > 1024) {
        fputs("usage: kelvo_floor_list_threads THREADS [DIR]\n", stderr);
        return 2;
    }
    struct work work;
    work.names = list_names(argc > 2 ? argv[2] : ".", &work.count);
    if (work.names == NULL) return 1;
    work.read = malloc((work.count + 1) * sizeof *work.read);
    pthread_t *ids = malloc((size_t)threads * sizeof *ids);
    if (work.read == NULL || ids == NULL) return 1;
    atomic_init(&work.next, 0);
    for (int t = 0; t < threads; ++t) {
        if (pthread_create(&ids[t], NULL, read_files, &work) != 0) return 1;
    }
    for (int t = 0; t < threads; ++t) pthread_join(ids[t], NULL);
    int status = 0;
    for (size_t i = 0; i < work.count; ++i) {
        if (work.read[i] < 0) {
            status = 1;
        } else {
            printf("%s %zd\n", work.names[i], work.read[i]);
        }
    }
    return status;
}
