// What the user sees of one run: the style of the user's side (Shift-JIS
// bytes, or UTF-8 for a UTF-8 terminal), where messages go, the program's
// name, and standard output. run() sets it up once, before anything is
// shown, and hands it down.
#pragma once

#include <string>
#include <string_view>
#include <utility>  // move

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "cli/exits.h"
#include "cli/progress.h"
#include "pi/reader.h"
#include "platform/console.h"
#include "report/reports.h"
#include "text/format.h"

namespace kelvo::cli {

// A message in the style, the program's name filled in as `program`.
std::string message_bytes(const text::Style& style, const Message& message,
                          const std::string& program);

struct Console {
    Console(std::string program, platform::StandardOutput standard_output)
        : program_name(std::move(program)), output(standard_output) {}

    text::Style style;
    // Standard output carries the reports and standard error every message
    // about the files and the run: --json, the UTF-8 side and a collection.
    bool messages_to_stderr = false;
    // --json: standard output carries nothing but JSON lines.
    bool json_only = false;
    // A collection's table waits for the run's end, so that its name column
    // fits the longest path in it.
    bool hold_rows = false;
    // What the run has done so far, for its summary and its progress display.
    Tally tally;
    SummaryKind summary = SummaryKind::none;
    // Standard error is a terminal and the run is not --quiet.
    bool talks = false;
    Progress progress;
    std::string program_name;  // the path by which the program was started
    platform::StandardOutput output;

    void out(std::string_view bytes) {
        if (progress.on()) erase_progress();
        output.write(bytes);
    }
    // A file is about to be taken up: the progress display, where it is on.
    // `done` files were taken up before it (by default the tally's).
    void step(std::string_view name) { step(name, tally.files); }
    void step(std::string_view name, std::size_t done);
    // The end of a run on the console: the display gone, what is held shown;
    // the summary comes behind the run's last messages.
    void close();
    void show_summary();
    // One of Kelvo's fixed Shift-JIS texts (no conversions in it), as a
    // report on standard output, or as a message.
    void out_text(std::string_view sjis);
    void show_text(std::string_view sjis);
    // A table's heading, of the width its name column gets.
    using Heading = std::string (*)(const text::Style&, std::size_t column);
    void heading(Heading make);
    // A row of a table, shown now or held for the end of the run.
    void row(report::Row row);
    // Shows the table held so far, if any.
    void show_held_rows();
    void show_message(const Message& message);
    // Bytes for standard error, behind everything standard output has had
    // so far, so that the two streams read in order where they meet.
    void err(std::string_view bytes);
    void show(const Stop& stop);
    std::string bytes_of(const Message& message) const {
        return message_bytes(style, message, program_name);
    }

private:
    void show_bytes(std::string_view bytes);
    void erase_progress();
    // A fixed text as the user's side shows it, in the user's language.
    std::string shown_text(std::string_view sjis) const;
    void hold_row(const report::Row& row);
    static void append_row(std::string& out, std::string_view name, std::size_t width,
                           std::string_view rest, std::size_t column);

    // A held row: its name and the rest of its line stand one behind the
    // other in a block of held_blocks_, the rows' bytes in their order, so
    // that a table of many rows takes a few large blocks rather than two
    // strings a row, and no block is copied as the table grows.
    struct HeldRow {
        std::uint32_t name_size;
        std::uint32_t width;
        std::uint32_t rest_size;
    };
    Heading held_heading_ = nullptr;
    std::size_t held_column_ = 0;
    std::vector<std::string> held_blocks_;
    std::vector<HeldRow> held_rows_;
    std::string line_;  // a row shown at once, put together here
};

// A header's diagnostics: lines of the report in a plain Shift-JIS run,
// messages that name the file by its path where messages have a stream of
// their own.
void show_diagnostics(Console& console, const std::string& name,
                      std::span<const pi::Diagnostic> diagnostics);

}  // namespace kelvo::cli
