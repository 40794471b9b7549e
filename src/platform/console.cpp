#include "platform/console.h"

#include <cstdarg>  // va_list
#include <cstdio>   // vsnprintf, fwrite, fgets, fflush

namespace kelvo::platform {

void out(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

namespace {

[[gnu::format(printf, 1, 0)]] std::string vformat(const char* fmt, va_list args) {
    std::string result(256, '\0');
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(result.data(), result.size(), fmt, args);
    if (n < 0) {
        va_end(again);
        return {};
    }
    if (static_cast<std::size_t>(n) >= result.size()) {
        result.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(result.data(), result.size(), fmt, again);
    }
    va_end(again);
    result.resize(static_cast<std::size_t>(n));
    return result;
}

}  // namespace

std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string result = vformat(fmt, args);
    va_end(args);
    return result;
}

void print(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string result = vformat(fmt, args);
    va_end(args);
    out(result);
}

void flush_output() { std::fflush(stdout); }

std::optional<std::string> read_console_line(std::size_t max_bytes) {
    std::string line(max_bytes + 1, '\0');
    if (std::fgets(line.data(), static_cast<int>(line.size()), stdin) == nullptr) {
        return std::nullopt;
    }
    line.resize(std::char_traits<char>::length(line.c_str()));
    return line;
}

}  // namespace kelvo::platform
