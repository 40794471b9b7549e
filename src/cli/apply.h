// --apply=FILE: new header values for many files from a catalogue of JSON
// lines. The whole catalogue is read and checked first, every file it names
// included; a catalogue with any problem changes no file. Then each file is
// saved as an edit saves it, and gets one JSON result line.
#pragma once

#include <optional>

#include "cli/console.h"
#include "cli/exits.h"
#include "cli/long_options.h"
#include "cli/options.h"

namespace kelvo::cli {

// Runs --apply (or refuses --dry-run without it) and says how the run ends:
// status 1 after any problem of the catalogue or any file that failed to
// save. `other_work`: the command line also names files, asks for --json,
// an edit or "-r", none of which go with a catalogue.
std::optional<Stop> apply_catalogue(Console& console, const LongOptions& options,
                                    const RunSettings& settings, bool other_work);

}  // namespace kelvo::cli
