/* The floor of the apply row: a new comment for each named Pi file, saved
 * safely, the plainest way. For each name of the list (one a line) it reads
 * the whole file, writes "Pi", the user line as it was, the new comment and
 * everything from the comment's end byte on to NAME.$$$, syncs that file to
 * disk and renames it over the image. No lock, no backup, no check that the
 * file is still the one read: only the safe save itself.
 *
 *   kelvo_floor_safe_save LIST COMMENT
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int save_one(const char *name, const char *comment) {
    char temporary[4096];
    unsigned char buffer[1 << 16];
    int in = open(name, O_RDONLY);
    if (in < 0) return 1;
    ssize_t size = read(in, buffer, sizeof buffer);
    close(in);
    if (size < 2) return 1;
    const unsigned char *end = memchr(buffer + 2, 0x1A, (size_t)size - 2);
    if (end == NULL) return 1;
    /* The user line, "User:" to its CR LF, stays. */
    size_t kept = 2;
    if (memcmp(buffer + 2, "User:", 5) == 0) {
        const unsigned char *line_end = memchr(buffer + 2, '\n', (size_t)(end - buffer) - 2);
        if (line_end != NULL) kept = (size_t)(line_end - buffer) + 1;
    }
    snprintf(temporary, sizeof temporary, "%.*s.$$$", (int)(strrchr(name, '.') - name), name);
    int out = open(temporary, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (out < 0) return 1;
    const size_t comment_length = strlen(comment);
    const size_t tail = (size_t)size - (size_t)(end - buffer);
    if (write(out, buffer, kept) != (ssize_t)kept ||
        write(out, comment, comment_length) != (ssize_t)comment_length ||
        write(out, end, tail) != (ssize_t)tail || fsync(out) != 0) {
        close(out);
        unlink(temporary);
        return 1;
    }
    close(out);
    return rename(temporary, name) == 0 ? 0 : 1;
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: kelvo_floor_safe_save LIST COMMENT\n");
        return 2;
    }
    FILE *list = fopen(argv[1], "r");
    if (list == NULL) return 1;
    char name[4096];
    int failed = 0;
    while (fgets(name, sizeof name, list) != NULL) {
        name[strcspn(name, "\n")] = '\0';
        if (name[0] != '\0') failed |= save_one(name, argv[2]);
    }
    fclose(list);
    return failed;
}
