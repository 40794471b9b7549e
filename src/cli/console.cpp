#include "cli/console.h"

#include <algorithm>  // max
#include <cstdint>    // UINT32_MAX
#include <new>        // bad_alloc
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
        hold_row(row);
        return;
    }
    line_.clear();
    append_row(line_, row.name, row.width, row.rest, row.column);
    out(line_);
}

namespace {

// Held rows go out in blocks of about this size, not a write a row.
constexpr std::size_t HELD_BLOCK = 64 * 1024;

// Held rows are kept in blocks of this size (a longer row gets one of its own).
constexpr std::size_t HELD_STORE = 1024 * 1024;

// A size that a held row keeps in 32 bits: a name or a line longer than
// 4 GiB cannot be held at all.
std::uint32_t held_size(std::size_t size) {
    if (size > UINT32_MAX) throw std::bad_alloc();
    return static_cast<std::uint32_t>(size);
}

}  // namespace

void Console::hold_row(const report::Row& row) {
    held_column_ = std::max({held_column_, row.column, row.width});
    const HeldRow held{held_size(row.name.size()), held_size(row.width),
                       held_size(row.rest.size())};
    const std::size_t size = row.name.size() + row.rest.size();
    if (held_blocks_.empty() ||
        held_blocks_.back().capacity() - held_blocks_.back().size() < size) {
        held_blocks_.emplace_back().reserve(std::max(HELD_STORE, size));
    }
    held_blocks_.back().append(row.name).append(row.rest);
    held_rows_.push_back(held);
}

// The name, blanks from its `width` to `column` (none for a longer name), and
// the rest of the line.
void Console::append_row(std::string& out, std::string_view name, std::size_t width,
                         std::string_view rest, std::size_t column) {
    static constexpr std::string_view BLANKS = "                                ";
    out.append(name);
    for (std::size_t left = column > width ? column - width : 0; left > 0;) {
        const std::size_t part = std::min(left, BLANKS.size());
        out.append(BLANKS.substr(0, part));
        left -= part;
    }
    out.append(rest);
}

void Console::show_held_rows() {
    if (held_heading_ != nullptr) out(held_heading_(style, held_column_));
    std::string block;
    block.reserve(HELD_BLOCK);
    auto store = held_blocks_.begin();
    std::string_view bytes;
    for (const HeldRow& row : held_rows_) {
        // The rows fill the blocks in their order, none across two: a row
        // that the rest of a block does not hold begins the next one.
        const std::size_t size = std::size_t{row.name_size} + row.rest_size;
        if (bytes.size() < size) bytes = *store++;
        append_row(block, bytes.substr(0, row.name_size), row.width,
                   bytes.substr(row.name_size, row.rest_size), held_column_);
        bytes.remove_prefix(row.name_size + row.rest_size);
        if (block.size() >= HELD_BLOCK) {
            out(block);
            block.clear();
        }
    }
    if (!block.empty()) out(block);
    held_heading_ = nullptr;
    held_column_ = 0;
    held_blocks_ = std::vector<std::string>();
    held_rows_ = std::vector<HeldRow>();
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
