/*
 * Starts the program under test in a child process, feeds it input and watches its output. Both
 * output streams go to one file, which is read afresh on each look, so output can be checked while
 * the run goes on. A BackgroundRun carries the process id and the write end of the input pipe;
 * each becomes -1 once used up. wait_for collects the exit status and is called once, last.
 */
#include "support/process.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kelvo::testing {

namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

double now_seconds() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

BackgroundRun start_kelvo(const std::string& binary, const std::string& directory,
                          const std::vector<std::string>& args, const std::string& output_path,
                          const BackgroundOptions& options) {
    // Close-on-exec keeps this descriptor out of the new program; the copies made by dup2 do not
    // inherit the flag and stay open.
    const int out = ::open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) fail(output_path);
    int in[2] = {-1, -1};
    if (options.input_pipe) {
        if (::pipe2(in, O_CLOEXEC) != 0) fail("pipe");
    } else {
        in[0] = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (in[0] < 0) fail("/dev/null");
    }
    std::vector<std::string> storage = {"kelvo"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : storage) argv.push_back(arg.data());
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0) fail("fork");
    // The child leaves only through execv or _exit, so it never unwinds into the caller's code.
    // Codes 120, 122 and 127 tell a failed chdir, change of user and exec apart.
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        // As a shell starts a command in the foreground.
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(signal, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // A relative binary path is looked up from this directory, but output_path was opened from
        // the caller's.
        if (::chdir(directory.c_str()) != 0) ::_exit(120);
        if (options.as_user) {
            // The groups must change before the user: once setuid has given up root, the other two
            // calls would be refused.
            if (::setgroups(0, nullptr) != 0 || ::setgid(*options.as_user) != 0 ||
                ::setuid(*options.as_user) != 0) {
                ::_exit(122);
            }
        }
        for (const auto& [name, value] : options.env) ::setenv(name.c_str(), value.c_str(), 1);
        ::execv(binary.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out);
    ::close(in[0]);
    return BackgroundRun{pid, in[1], output_path};
}

void answer(BackgroundRun& run, const std::string& text) {
    if (run.input < 0) return;
    const struct sigaction ignore = [] {
        struct sigaction a {};
        a.sa_handler = SIG_IGN;
        return a;
    }();
    struct sigaction old {};
    ::sigaction(SIGPIPE, &ignore, &old);  // a run that is gone takes no answer
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(run.input, text.data() + done, text.size() - done);
        // A write may take only part of the text, so the loop goes on from done; errors other than
        // an interruption end it quietly.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::sigaction(SIGPIPE, &old, nullptr);
    ::close(run.input);
    run.input = -1;
}

int wait_for(BackgroundRun& run) {
    // A run that reads to the end of its input would otherwise wait for more, and this call would
    // wait for the run.
    if (run.input >= 0) {
        ::close(run.input);
        run.input = -1;
    }
    int status = 0;
    while (::waitpid(run.pid, &status, 0) < 0) {
        if (errno != EINTR) fail("waitpid");
    }
    run.pid = -1;
    // Death by a signal is given as a shell gives it: signal 9 becomes 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string output_of(const BackgroundRun& run) {
    std::ifstream in(run.output_path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool wait_for_output(const BackgroundRun& run, const std::string& text, double seconds) {
    const double until = now_seconds() + seconds;
    for (;;) {
        if (output_of(run).find(text) != std::string::npos) return true;
        // A run that has ended writes nothing more.
        siginfo_t info{};
        // WNOWAIT leaves the ended child to be collected by wait_for. While it still runs, waitid
        // also returns 0, but si_pid stays 0.
        if (run.pid > 0 &&
            ::waitid(P_PID, static_cast<id_t>(run.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid != 0) {
            // The text may have been written between the first look and the end of the run, so the
            // file is read once more.
            return output_of(run).find(text) != std::string::npos;
        }
        if (now_seconds() > until) return false;
        ::usleep(1000);
    }
}

}  // namespace kelvo::testing
