#include "platform/descriptors.h"

#include <array>

#include <dirent.h>        // getdents64
#include <fcntl.h>         // open, fcntl
#include <sys/resource.h>  // getrlimit
#include <unistd.h>        // close

namespace kelvo::platform {

namespace {

// How many descriptors are open now: the entries of /proc/self/fd (less
// the one that lists them), or, without /proc, those below 1024 that are.
std::size_t descriptors_open() {
    const int fd = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        std::size_t open = 0;
        for (int i = 0; i < 1024; ++i) {
            if (::fcntl(i, F_GETFD) != -1) ++open;
        }
        return open;
    }
    std::size_t entries = 0;
    std::array<char, 4096> block;
    for (ssize_t got; (got = ::getdents64(fd, block.data(), block.size())) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(block.data() + at);
            at += entry->d_reclen;
            if (entry->d_name[0] != '.') ++entries;
        }
    }
    ::close(fd);
    return entries > 0 ? entries - 1 : 0;
}

}  // namespace

std::optional<std::size_t> descriptors_left() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return std::nullopt;
    }
    const std::size_t open = descriptors_open();
    const auto allowed = static_cast<std::size_t>(limit.rlim_cur);
    return allowed > open ? allowed - open : 0;
}

}  // namespace kelvo::platform
