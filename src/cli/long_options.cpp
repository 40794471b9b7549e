#include "cli/long_options.h"

#include <charconv>  // from_chars

#include "cli/texts.h"

namespace kelvo::cli {

namespace {

Stop bad_option() { return stop_for(fault::Fault{fault::Kind::bad_option, {}}); }

// "--name=VALUE": the value, when `argument` is that option with one.
std::optional<std::string_view> value_of(std::string_view argument, std::string_view name) {
    if (!argument.starts_with(name) || argument.size() <= name.size() ||
        argument[name.size()] != '=') {
        return std::nullopt;
    }
    return argument.substr(name.size() + 1);
}

// A number of seconds: decimal digits alone, at most MAX_WAIT_SECONDS.
std::optional<unsigned> seconds_of(std::string_view digits) {
    unsigned seconds = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, seconds);
    if (digits.empty() || error != std::errc{} || stop != end || seconds > MAX_WAIT_SECONDS) {
        return std::nullopt;
    }
    return seconds;
}

}  // namespace

std::optional<Stop> parse_long_option(std::string_view argument, LongOptions& options) {
    if (argument == "--help") return help_stop();
    if (argument == "--version") return version_stop();
    if (argument == "--json") {
        options.json = true;
        return std::nullopt;
    }
    if (argument == "--literal") {
        options.literal = true;
        return std::nullopt;
    }
    if (argument == "--recursive") {
        options.recursive = true;
        return std::nullopt;
    }
    if (argument == "--keep-backup") {
        options.keep_backup = true;
        return std::nullopt;
    }
    if (const std::optional<std::string_view> value = value_of(argument, "--wait")) {
        const std::optional<unsigned> seconds = seconds_of(*value);
        if (!seconds) return bad_option();
        options.wait_seconds = *seconds;
        return std::nullopt;
    }
    if (argument == "--check") {
        options.check = true;
        return std::nullopt;
    }
    if (argument == "--overwrite") {
        options.overwrite = true;
        return std::nullopt;
    }
    if (argument == "--square-dots") {
        options.square_dots = true;
        return std::nullopt;
    }
    if (const std::optional<std::string_view> folder = value_of(argument, "--png")) {
        if (folder->empty()) return bad_option();
        options.png_folder = std::string(*folder);
        return std::nullopt;
    }
    if (const std::optional<std::string_view> file = value_of(argument, "--files0-from")) {
        if (file->empty()) return bad_option();
        options.files0_from = std::string(*file);
        return std::nullopt;
    }
    if (const std::optional<std::string_view> file = value_of(argument, "--apply")) {
        if (file->empty()) return bad_option();
        options.apply = std::string(*file);
        return std::nullopt;
    }
    if (argument == "--dry-run") {
        options.dry_run = true;
        return std::nullopt;
    }
    return bad_option();
}

Stop help_stop() {
    Stop stop = usage_stop();
    for (const char* line : texts::LONG_OPTION_LINES) stop.messages.push_back(Message{line, {}, false});
    return stop;
}

}  // namespace kelvo::cli
