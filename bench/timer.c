/* Runs one or more commands one after the other and prints, on one line, the
 * wall time they took together in seconds, the largest peak resident set size
 * among them in KiB, and the status of the first that failed (0 when none
 * did; 128 + N for a command killed by signal N). The benchmark times Kelvo
 * and its floors with it, so that both pay the same cost of being started.
 *
 *   kelvo_bench_timer OUTPUT COMMAND [ARG...] [-- COMMAND [ARG...]]...
 *
 * The commands' standard output goes to the file OUTPUT (/dev/null to drop
 * it; with several commands it holds what they all printed); their standard
 * input is /dev/null. A command that fails stops the sequence.
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double seconds_now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* Runs argv[0] with its arguments; returns its status as the shell gives it. */
static int run(char **argv, int output, long *peak_kib) {
    pid_t pid = fork();
    if (pid < 0) {
        perror("fork");
        return 127;
    }
    if (pid == 0) {
        int input = open("/dev/null", O_RDONLY);
        if (input < 0 || dup2(input, 0) < 0 || dup2(output, 1) < 0) _exit(127);
        execvp(argv[0], argv);
        perror(argv[0]);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (wait4(pid, &status, 0, &usage) < 0) {
        perror("wait4");
        return 127;
    }
    if (usage.ru_maxrss > *peak_kib) *peak_kib = usage.ru_maxrss;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fputs("usage: kelvo_bench_timer OUTPUT COMMAND [ARG...] [-- COMMAND [ARG...]]...\n", stderr);
        return 2;
    }
    int output = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (output < 0) {
        perror(argv[1]);
        return 2;
    }
    long peak_kib = 0;
    int status = 0;
    const double start = seconds_now();
    for (int i = 2; i < argc && status == 0;) {
        int end = i;
        while (end < argc && strcmp(argv[end], "--") != 0) ++end;
        argv[end < argc ? end : argc] = NULL; /* argv[argc] is NULL already */
        if (end > i) status = run(argv + i, output, &peak_kib);
        i = end + 1;
    }
    const double elapsed = seconds_now() - start;
    printf("%.6f %ld %d\n", elapsed, peak_kib, status);
    return 0;
}
