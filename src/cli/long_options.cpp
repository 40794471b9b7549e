#include "cli/long_options.h"

#include <algorithm>  // min
#include <charconv>   // from_chars
#include <numeric>    // iota

#include "cli/texts.h"

namespace kelvo::cli {

namespace {

// A number: decimal digits alone, from `least` to `most`; "-0" is 0, as
// every reader of numbers takes it.
std::optional<unsigned> number_of(std::string_view digits, unsigned least, unsigned most) {
    if (digits.size() > 1 && digits.front() == '-' &&
        digits.find_first_not_of('0', 1) == std::string_view::npos) {
        digits.remove_prefix(1);
    }
    unsigned number = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, number);
    if (digits.empty() || error != std::errc{} || stop != end || number < least ||
        number > most) {
        return std::nullopt;
    }
    return number;
}

// The options that end the run with a text of their own.
struct Ender {
    std::string_view name;
    Stop (*stop)();
};
constexpr Ender ENDERS[] = {
    {"--help", help_stop},
    {"--version", version_stop},
};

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
    {"--quiet", &LongOptions::quiet},
    {"--no-archives", &LongOptions::no_archives},
};

// Stores the value of an option that names a file or a folder.
template <std::optional<std::string> LongOptions::*field>
bool store_name(std::string_view value, LongOptions& options) {
    options.*field = std::string(value);
    return true;
}

bool store_wait(std::string_view value, LongOptions& options) {
    const std::optional<unsigned> seconds = number_of(value, 0, MAX_WAIT_SECONDS);
    if (seconds) options.wait_seconds = *seconds;
    return seconds.has_value();
}

bool store_jobs(std::string_view value, LongOptions& options) {
    options.jobs = number_of(value, 1, MAX_JOBS);
    return options.jobs.has_value();
}

// The options that take a value, never empty: `store` keeps it, or says it
// is no good; `wanted` then says what the option takes (empty for a name,
// where any text will do).
struct Valued {
    std::string_view name;
    const char* value_word;  // as --help shows it
    bool (*store)(std::string_view value, LongOptions& options);
    const char* wanted;
};
constexpr Valued VALUED[] = {
    {"--files0-from", "FILE", store_name<&LongOptions::files0_from>, ""},
    {"--png", "DIR", store_name<&LongOptions::png_folder>, ""},
    {"--gallery", "DIR", store_name<&LongOptions::gallery_folder>, ""},
    {"--apply", "FILE", store_name<&LongOptions::apply>, ""},
    {"--wait", "SECONDS", store_wait, texts::WAIT_SECONDS_WANTED},
    {"--jobs", "N", store_jobs, texts::JOBS_WANTED},
};

template <typename Row, std::size_t N>
const Row* find_option(const Row (&table)[N], std::string_view name) {
    for (const Row& row : table) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

// Every long option's name, for the nearest to one Kelvo does not know.
std::vector<std::string_view> all_names() {
    std::vector<std::string_view> names;
    for (const Ender& option : ENDERS) names.push_back(option.name);
    for (const Switch& option : SWITCHES) names.push_back(option.name);
    for (const Valued& option : VALUED) names.push_back(option.name);
    return names;
}

std::string lower_ascii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// How many letters must be put in, left out, changed or swapped with their
// neighbour to make one text of the other.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    std::iota(d[0].begin(), d[0].end(), std::size_t{0});
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

// Two edits at most: a slip of the fingers, not another word.
constexpr std::size_t NEAR_EDITS = 2;

// The option the user most likely meant: the one that the name begins,
// where it begins only one; else the closest within NEAR_EDITS, letter case
// aside.
std::optional<std::string_view> nearest_option(std::string_view given) {
    const std::string wanted = lower_ascii(given);
    const std::vector<std::string_view> names = all_names();
    std::optional<std::string_view> begun;
    std::size_t begun_count = 0;
    for (const std::string_view name : names) {
        if (wanted.size() > 2 && name.starts_with(wanted)) {
            begun = name;
            ++begun_count;
        }
    }
    if (begun_count == 1) return begun;
    std::optional<std::string_view> nearest;
    std::size_t best = NEAR_EDITS + 1;
    for (const std::string_view name : names) {
        const std::size_t distance = edit_distance(wanted, name);
        if (distance < best) {
            best = distance;
            nearest = name;
        }
    }
    return nearest;
}

Stop unknown_option(std::string_view name) {
    const std::optional<std::string_view> near = nearest_option(name);
    return stop_for(UnknownLongOption{std::string(name),
                                      near ? std::optional<std::string>(*near) : std::nullopt});
}

Stop value_not_taken(const Argument& argument) {
    const std::string given = std::string(argument.text) + "=" + std::string(*argument.value);
    return stop_for(LongOptionWithValue{std::string(argument.text), given});
}

std::optional<Stop> read_valued(const Valued& option, const Argument& argument,
                                LongOptions& options) {
    if (!argument.value || argument.value->empty()) {
        return stop_for(LongOptionWithoutValue{std::string(option.name), option.value_word});
    }
    if (option.store(*argument.value, options)) return std::nullopt;
    return stop_for(
        LongOptionBadValue{std::string(option.name), std::string(*argument.value), option.wanted});
}

// "--name=VALUE", "--name VALUE" or "--name", from argv[i] on; `i` moves
// past the value where the next argument is one.
Argument long_argument(int& i, int argc, char** argv) {
    const std::string_view text = argv[i];
    Argument argument{ArgumentKind::long_option, text, std::nullopt, i};
    if (const std::size_t equals = text.find('='); equals != std::string_view::npos) {
        argument.text = text.substr(0, equals);
        argument.value = text.substr(equals + 1);
    } else if (find_option(VALUED, text) != nullptr && i + 1 < argc) {
        argument.value = std::string_view(argv[++i]);
    }
    return argument;
}

ArgumentKind kind_of(std::string_view text) {
    if (text.starts_with('-')) return ArgumentKind::short_option;
    if (text.starts_with('"')) return ArgumentKind::quoted_comment;
    if (text.starts_with('=')) return ArgumentKind::rest_comment;
    return ArgumentKind::file_name;
}

}  // namespace

std::vector<Argument> split_arguments(int argc, char** argv) {
    std::vector<Argument> arguments;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view text = argv[i];
        if (options_ended) {
            arguments.push_back(Argument{ArgumentKind::file_name, text, std::nullopt, i});
        } else if (text == "--") {
            options_ended = true;
        } else if (text.starts_with("--")) {
            arguments.push_back(long_argument(i, argc, argv));
        } else {
            arguments.push_back(Argument{kind_of(text), text, std::nullopt, i});
            if (arguments.back().kind == ArgumentKind::rest_comment) break;
        }
    }
    return arguments;
}

std::optional<Stop> parse_long_option(const Argument& argument, LongOptions& options) {
    const std::string_view name = argument.text;
    if (const Ender* option = find_option(ENDERS, name)) {
        if (argument.value) return value_not_taken(argument);
        return option->stop();
    }
    if (const Switch* option = find_option(SWITCHES, name)) {
        if (argument.value) return value_not_taken(argument);
        options.*option->field = true;
        return std::nullopt;
    }
    if (const Valued* option = find_option(VALUED, name)) return read_valued(*option, argument, options);
    return unknown_option(name);
}

Stop help_stop() {
    Stop stop = usage_stop();
    for (const char* line : texts::LONG_OPTION_LINES) stop.messages.push_back(Message{line, {}, false});
    return stop;
}

}  // namespace kelvo::cli
