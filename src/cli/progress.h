// What a long run tells a user at a terminal: a one-line progress display
// on standard error while it works, and a summary line when it is done.
// Neither ever reaches a pipe or a file, and --quiet drops both.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "text/format.h"

namespace kelvo::cli {

// What a run's summary counts.
enum class SummaryKind { none, listing, check, png, edit, apply, dry_run };

struct Tally {
    std::size_t files = 0;     // files taken up
    std::size_t failed = 0;    // files that failed (could not be opened or read)
    std::size_t unreadable_folders = 0;
    std::size_t missing = 0;   // names that led to no file
    std::size_t whole = 0;     // --check, --png: pictures decoded whole
    std::size_t damaged = 0;   // ... and pictures that are not
    std::size_t written = 0;   // --png: PNG files written
    std::size_t saved = 0;     // an edit or --apply: files saved (or to be saved)
    std::size_t unchanged = 0; // --apply: lines that asked for no change
    std::size_t skipped = 0;   // --apply: lines that could not be applied

    // An --apply result line's result, counted.
    void count_result(std::string_view result);
};

// "2,024": a count with a comma between each group of three digits.
std::string grouped(std::size_t count);

// The summary line of a run, line feed included ("2,024 checked: 2,017
// whole, 7 damaged, 1 folder unreadable").
// In the style's language.
std::string summary_line(const text::Style& style, SummaryKind kind, const Tally& tally);

// The progress display: off unless standard error is a terminal and the
// run is not --quiet; then shown once the run has worked for a second, and
// redrawn at most ten times a second. Costs one test per file when off.
class Progress {
public:
    using Clock = std::chrono::steady_clock;

    void start(bool on, std::optional<std::size_t> total);
    bool on() const { return on_; }
    // A file is about to be taken up; `name` says which folder the run is in.
    // Returns the line to draw now (carriage return first), or nothing.
    std::optional<std::string> step(const text::Style& style, std::string_view name,
                                    std::size_t done);
    // The bytes that erase the line, if one is shown.
    std::string erase();

private:
    std::string line(const text::Style& style, std::string_view name, std::size_t done,
                     double seconds) const;

    bool on_ = false;
    bool shown_ = false;
    std::optional<std::size_t> total_;
    Clock::time_point started_;
    Clock::time_point drawn_;
};

}  // namespace kelvo::cli
