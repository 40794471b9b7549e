/*
 * Wraps the process's standard streams, environment and locale. The result of the descriptor check
 * at startup goes into StandardOutput, whose writes pass through stdio's buffer or, for write_now,
 * straight to descriptor 1. Both paths share one sticky errno, so a failure on either stops the
 * other.
 */
#include "platform/console.h"

#include <cerrno>   // errno
#include <cstdlib>  // getenv
#include <clocale>  // setlocale
#include <cstdio>   // fwrite, fgets, fflush
#include <string_view>

#include <langinfo.h>  // nl_langinfo

#include <fcntl.h>   // open, fcntl
#include <unistd.h>  // dup2, close, isatty, write

namespace kelvo::platform {

namespace {

// Puts /dev/null on `fd` when it is not open; returns whether it was closed.
bool fill_if_closed(int fd, int flags) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) return false;
    const int null = ::open("/dev/null", flags);
    // open takes the lowest free number, so it may land on fd itself; closing it then would undo
    // the fill.
    if (null >= 0 && null != fd) {
        ::dup2(null, fd);
        ::close(null);
    }
    return true;
}
}  // namespace

StandardStreams secure_standard_streams() {
    fill_if_closed(0, O_RDONLY);
    StandardStreams streams;
    streams.stdout_closed = fill_if_closed(1, O_WRONLY);
    fill_if_closed(2, O_WRONLY);
    return streams;
}

void StandardOutput::write(std::string_view bytes) {
    if (error_ != 0 || bytes.empty()) return;
    // Descriptor 1 may now be /dev/null, which would swallow the bytes and report success.
    if (closed_) {
        error_ = EBADF;
        return;
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) error_ = errno;
}

SystemResult<> StandardOutput::flush() {
    if (error_ == 0 && std::fflush(stdout) != 0) error_ = errno;
    if (error_ != 0) return SystemError{error_};
    return {};
}

SystemResult<> StandardOutput::write_now(std::string_view bytes) {
    // Buffered bytes go first, or these would overtake them.
    if (SystemResult<> flushed = flush(); !flushed) return flushed;
    if (closed_) error_ = EBADF;
    while (error_ == 0 && !bytes.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        // A write of 0 counts as EIO, since retrying it could loop forever.
        if (written <= 0) {
            error_ = written < 0 ? errno : EIO;
        } else {
            // If 4 of 10 bytes were taken, the next round offers the other 6.
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
    }
    if (error_ != 0) return SystemError{error_};
    return {};
}

bool StandardOutput::is_terminal() const { return !closed_ && ::isatty(1) == 1; }

void err(std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), stderr); }

bool stderr_is_terminal() { return ::isatty(2) == 1; }

bool locale_is_utf8() {
    const char* before = std::setlocale(LC_CTYPE, nullptr);
    // Copied because the next setlocale call may overwrite the string.
    const std::string kept = before != nullptr ? before : "C";
    if (std::setlocale(LC_CTYPE, "") == nullptr) return false;
    const std::string_view codeset = ::nl_langinfo(CODESET);
    // Compared before the locale is restored, which may invalidate the codeset string.
    const bool utf8 = codeset == "UTF-8";
    std::setlocale(LC_CTYPE, kept.c_str());
    return utf8;
}

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::optional<std::string> read_console_line(std::size_t max_bytes) {
    std::string line(max_bytes + 1, '\0');
    // With max_bytes 3, "abcde" and a line feed give "abc", then "de" with the line feed.
    if (std::fgets(line.data(), static_cast<int>(line.size()), stdin) == nullptr) {
        return std::nullopt;
    }
    // Cuts the unused zero bytes off the buffer; a line feed that was read stays.
    line.resize(std::char_traits<char>::length(line.c_str()));
    return line;
}

}  // namespace kelvo::platform
