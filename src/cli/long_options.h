// The long options ("--name" or "--name=VALUE"), read beside the short ones.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/exits.h"

namespace kelvo::cli {

struct LongOptions {
    bool json = false;       // --json: one JSON line per header
    bool literal = false;    // --literal: every file argument is the exact name of one file
    bool recursive = false;  // --recursive: a folder stands for the Pi files beneath it
    // --files0-from=FILE: literal names separated by NUL bytes ("-": standard input).
    std::optional<std::string> files0_from;
    // --apply=FILE: new header values from a catalogue of JSON lines ("-":
    // standard input); --dry-run: checked and reported, nothing written.
    std::optional<std::string> apply;
    bool dry_run = false;
};

// Reads one argument that begins with "--". Returns how the run ends
// instead, where it does: the usage and long option list (--help), the
// version (--version), or the option error for one Kelvo does not know.
std::optional<Stop> parse_long_option(std::string_view argument, LongOptions& options);

// The text of --help behind the usage: one line per long option and
// environment variable.
Stop help_stop();

}  // namespace kelvo::cli
