#include "platform/release.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace kelvo::platform {

std::optional<File> hold_if_large(const std::string& path, std::uint64_t large, int folder) {
    // Mostly the file is small, which its status says without opening it.
    return hold_if_large(path, status_at(folder, path, Links::not_followed), large, folder);
}

std::optional<File> hold_if_large(const std::string& path, const std::optional<FileStatus>& named,
                                  std::uint64_t large, int folder) {
    const auto worth_holding = [large](const std::optional<FileStatus>& status) {
        return status && status->regular() && status->links == 1 && status->size >= large;
    };
    if (!worth_holding(named)) return std::nullopt;
    const int fd =
        ::openat(folder, path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    File file{fd};
    if (!worth_holding(file.status())) return std::nullopt;
    return file;
}

void release_in_background(File held) {
    // Two forks: the first child ends at once and is waited for here, so
    // that the one that frees the blocks is nobody's child to wait for. It
    // keeps no other descriptor, so that a reader of this run's output sees
    // its end when the run ends, and calls only what is safe after fork.
    // The children start with every signal blocked, so that none of this
    // run's handlers (which remove its unfinished files) runs in them.
    const int fd = held.fd();
    if (fd <= 0) return;
    sigset_t all;
    sigset_t before;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t child = ::fork();
    if (child != 0) ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (child < 0) return;  // `held` closes here
    if (child == 0) {
        if (::fork() == 0) {
            ::close_range(0, static_cast<unsigned>(fd) - 1, 0);
            ::close_range(static_cast<unsigned>(fd) + 1, ~0u, 0);
            ::close(fd);
        }
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace kelvo::platform
