// The long options ("--name" or "--name=VALUE"), read beside the short ones.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/exits.h"

namespace kelvo::cli {

// How long a run waits for another Kelvo that uses an image, unless
// --wait=SECONDS says otherwise.
inline constexpr unsigned DEFAULT_WAIT_SECONDS = 60;
// The longest wait --wait takes: a day.
inline constexpr unsigned MAX_WAIT_SECONDS = 86400;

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
    // --apply=FILE: new header values from a catalogue of JSON lines ("-":
    // standard input); --dry-run: checked and reported, nothing written.
    std::optional<std::string> apply;
    bool dry_run = false;
    // --strict: any problem of a catalogue refuses the whole run, instead of
    // skipping the line that has it.
    bool strict = false;
};

// --check, --png or --gallery: the run looks at pictures instead of
// listing headers.
inline bool pictures_asked(const LongOptions& options) {
    return options.check || options.png_folder.has_value() || options.gallery_folder.has_value();
}

// Reads one argument that begins with "--". Returns how the run ends
// instead, where it does: the usage and long option list (--help), the
// version (--version), or the option error for one Kelvo does not know.
std::optional<Stop> parse_long_option(std::string_view argument, LongOptions& options);

// The text of --help behind the usage: one line per long option and
// environment variable.
Stop help_stop();

}  // namespace kelvo::cli
