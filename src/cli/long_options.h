// The long options ("--name", "--name=VALUE" or "--name VALUE"), read beside
// the short ones, and the command line split into its arguments.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/exits.h"

namespace kelvo::cli {

// How long a run waits for another Kelvo that uses an image, unless
// --wait=SECONDS says otherwise.
inline constexpr unsigned DEFAULT_WAIT_SECONDS = 60;
// The longest wait --wait takes: a day.
inline constexpr unsigned MAX_WAIT_SECONDS = 86400;
// The most threads --jobs takes (and the most a run uses by default), so
// that the pictures in flight fit platform::MAX_FILES_IN_FLIGHT.
inline constexpr unsigned MAX_JOBS = 64;

struct LongOptions {
    bool json = false;       // --json: one JSON line per header
    bool literal = false;    // --literal: every file argument is the exact name of one file
    bool recursive = false;  // --recursive: a folder stands for the Pi files beneath it
    // --files0-from=FILE: literal names separated by NUL bytes ("-": standard input).
    std::optional<std::string> files0_from;
    bool keep_backup = false;  // --keep-backup: an existing ".BAK" stays as it is
    unsigned wait_seconds = DEFAULT_WAIT_SECONDS;  // --wait=SECONDS (0: do not wait)
    bool check = false;  // --check: decode every picture, say whether it is whole
    // --png=DIR: write every picture as DIR/NAME.png (and check it).
    std::optional<std::string> png_folder;
    // --gallery=DIR: a page of every picture, with its files, in DIR.
    std::optional<std::string> gallery_folder;
    bool overwrite = false;    // --overwrite: --png replaces a PNG file that is there
    bool square_dots = false;  // --square-dots: --png makes the dots square
    // --jobs=N: --check, --png and --gallery decode on N threads (none given: one per
    // CPU the run may use).
    std::optional<unsigned> jobs;
    // --apply=FILE: new header values from a catalogue of JSON lines ("-":
    // standard input); --dry-run: checked and reported, nothing written.
    std::optional<std::string> apply;
    bool dry_run = false;
    // --strict: any problem of a catalogue refuses the whole run, instead of
    // skipping the line that has it.
    bool strict = false;
    bool quiet = false;  // --quiet: no progress display and no summary
    // --no-archives: archives are files like any other, not folders of pictures.
    bool no_archives = false;
};

// --literal, --files0-from or --recursive: the run goes through a
// collection, whose every line names its file by its path.
inline bool in_collection(const LongOptions& options) {
    return options.literal || options.recursive || options.files0_from.has_value();
}

// --check, --png or --gallery: the run looks at pictures instead of
// listing headers.
inline bool pictures_asked(const LongOptions& options) {
    return options.check || options.png_folder.has_value() || options.gallery_folder.has_value();
}

// Archives are walked as folders: names are taken as they are given
// (--literal, --files0-from, --recursive), unless --no-archives says not.
inline bool archives_walked(const LongOptions& options) {
    return !options.no_archives &&
           (options.literal || options.recursive || options.files0_from.has_value());
}

// What one argument of the command line is.
enum class ArgumentKind {
    long_option,     // "--name", "--name=VALUE", or "--name VALUE" for one that takes a value
    short_option,    // "-x..."
    quoted_comment,  // '"text'
    rest_comment,    // "=text": the comment is the rest of the command line
    file_name,
};

struct Argument {
    ArgumentKind kind = ArgumentKind::file_name;
    // The argument as given; for a long option its name alone ("--png").
    std::string_view text;
    // A long option's value: behind its "=", or the next argument where the
    // option takes a value and has no "=" (nothing when there is none).
    std::optional<std::string_view> value;
    int index = 0;  // its place in argv
};

// The command line split once, so that every pass over it agrees on what
// each argument is. A long option that takes a value and has no "=" takes
// the next argument as its value, whatever it looks like; "--" ends the
// options, so that every argument behind it is a file name; an argument that
// begins with "=" is the last one (its comment takes the rest).
std::vector<Argument> split_arguments(int argc, char** argv);

// Reads one long option. Returns how the run ends instead, where it does:
// the usage and long option list (--help), the version (--version), or the
// error of an option Kelvo does not know (naming the nearest one it knows),
// of a value that is missing, not wanted or no good.
std::optional<Stop> parse_long_option(const Argument& argument, LongOptions& options);

// The text of --help behind the usage: one line per long option and
// environment variable.
Stop help_stop();

}  // namespace kelvo::cli
