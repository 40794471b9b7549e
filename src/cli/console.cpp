#include "cli/console.h"

#include <algorithm>  // max
#include <utility>    // move
#include <vector>

namespace kelvo::cli {

std::string message_bytes(const text::Style& style, const Message& message,
                          const std::string& program) {
    std::vector<text::Arg> args;
    args.reserve(message.names.size() + 1);
    if (message.names_program) args.push_back(text::name(program));
    for (const std::string& name : message.names) args.push_back(text::name(name));
    if (message.own_text != nullptr) args.push_back(text::fixed(message.own_text));
    return text::format(style, message.text, args);
}

void Console::err(std::string_view bytes) {
    erase_progress();
    static_cast<void>(output.flush());  // a failure stays in output.error()
    platform::err(bytes);
}

void Console::erase_progress() {
    if (const std::string erase = progress.erase(); !erase.empty()) platform::err(erase);
}

// Standard output goes out first, so that a terminal that shows both has
// its rows above the display.
void Console::step(std::string_view name, std::size_t done) {
    if (!progress.on()) return;
    if (const std::optional<std::string> line = progress.step(style, name, done)) {
        static_cast<void>(output.flush());  // a failure stays in output.error()
        platform::err(*line);
    }
}

void Console::close() {
    erase_progress();
    show_held_rows();
}

void Console::show_summary() {
    if (talks && summary != SummaryKind::none) err(summary_line(style, summary, tally));
}

void Console::show_bytes(std::string_view bytes) {
    if (messages_to_stderr) {
        err(bytes);
    } else {
        out(bytes);
    }
}

void Console::out_text(std::string_view sjis) { out(text::render(style, text::Text{sjis})); }

void Console::heading(Heading make) {
    if (hold_rows) {
        held_heading_ = make;
    } else {
        out(make(style, 0));  // a plain run's width
    }
}

void Console::row(report::Row row) {
    if (hold_rows) {
        held_rows_.push_back(std::move(row));
    } else {
        out_row(row, row.column);
    }
}

// The row in its pieces, so that no line is put together first.
void Console::out_row(const report::Row& row, std::size_t column) {
    static constexpr std::string_view BLANKS = "                                ";
    out(row.name);
    for (std::size_t left = column > row.width ? column - row.width : 0; left > 0;) {
        const std::size_t part = std::min(left, BLANKS.size());
        out(BLANKS.substr(0, part));
        left -= part;
    }
    out(row.rest);
}

void Console::show_held_rows() {
    std::size_t column = 0;
    for (const report::Row& row : held_rows_) column = std::max({column, row.column, row.width});
    if (held_heading_ != nullptr) out(held_heading_(style, column));
    for (const report::Row& row : held_rows_) out_row(row, column);
    held_heading_ = nullptr;
    held_rows_.clear();
}

void Console::show_text(std::string_view sjis) {
    show_bytes(text::render(style, text::Text{sjis}));
}

void Console::show_message(const Message& message) { show_bytes(bytes_of(message)); }

// A run that ends well ends with what was asked for (the usage text, the
// version): a report, for standard output, unless that carries JSON alone.
void Console::show(const Stop& stop) {
    for (const Message& message : stop.messages) {
        if (stop.status == 0 && !json_only) {
            out(bytes_of(message));
        } else {
            show_message(message);
        }
    }
}

void show_diagnostics(Console& console, const std::string& name,
                      std::span<const pi::Diagnostic> diagnostics) {
    for (const pi::Diagnostic diagnostic : diagnostics) {
        if (console.messages_to_stderr) {
            console.err(report::diagnostic_message(console.style, name, diagnostic));
        } else {
            console.out(report::diagnostic_line(console.style, name, diagnostic));
        }
    }
}

}  // namespace kelvo::cli
