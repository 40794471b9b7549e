#include "cli/long_options.h"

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
