#include "cli/long_options.h"

#include <charconv>  // from_chars

#include "cli/texts.h"

namespace kelvo::cli {

namespace {

Stop bad_option() { return stop_for(BadOption{}); }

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

// The options that only switch something on.
struct Switch {
    std::string_view name;
    bool LongOptions::*field;
};
constexpr Switch SWITCHES[] = {
    {"--json", &LongOptions::json},
    {"--literal", &LongOptions::literal},
    {"--recursive", &LongOptions::recursive},
    {"--keep-backup", &LongOptions::keep_backup},
    {"--check", &LongOptions::check},
    {"--overwrite", &LongOptions::overwrite},
    {"--square-dots", &LongOptions::square_dots},
    {"--dry-run", &LongOptions::dry_run},
    {"--strict", &LongOptions::strict},
};

// The options that name a file or a folder ("--name=NAME", never empty).
struct Named {
    std::string_view name;
    std::optional<std::string> LongOptions::*field;
};
constexpr Named NAMED[] = {
    {"--files0-from", &LongOptions::files0_from},
    {"--png", &LongOptions::png_folder},
    {"--gallery", &LongOptions::gallery_folder},
    {"--apply", &LongOptions::apply},
};

}  // namespace

std::optional<Stop> parse_long_option(std::string_view argument, LongOptions& options) {
    if (argument == "--help") return help_stop();
    if (argument == "--version") return version_stop();
    for (const Switch& option : SWITCHES) {
        if (argument == option.name) {
            options.*option.field = true;
            return std::nullopt;
        }
    }
    for (const Named& option : NAMED) {
        if (const std::optional<std::string_view> value = value_of(argument, option.name)) {
            if (value->empty()) return bad_option();
            options.*option.field = std::string(*value);
            return std::nullopt;
        }
    }
    if (const std::optional<std::string_view> value = value_of(argument, "--wait")) {
        const std::optional<unsigned> seconds = seconds_of(*value);
        if (!seconds) return bad_option();
        options.wait_seconds = *seconds;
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
