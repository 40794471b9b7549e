#include "report/reports.h"

#include <algorithm>  // min
#include <charconv>   // to_chars
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>  // move

#include "names/names.h"
#include "report/codes.h"
#include "report/texts.h"

namespace kelvo::report {

namespace {

using text::fixed;
using text::format;
using text::header_text;
using text::name;

// A detailed block of a 16-colour header with short texts fits, so that it
// is built without growing.
constexpr std::size_t BLOCK_ROOM = 1024;

// Any plane count but 8 counts as 16 colours, odd ones included, so a row has a number to show
// even then.
long color_count(const pi::Header& header) { return header.planes == 8 ? 256 : 16; }

// Sums of the rectangle are 16-bit, as the header's numbers are.
long end_of(std::int16_t start, std::int16_t size) {
    // The end is inclusive: start 0 and size 640 give 639, and size 0 gives start - 1. The cast
    // wraps a sum that leaves the range, so start 32767 with size 2 gives -32768.
    return static_cast<std::int16_t>(start + size - 1);
}

void append_decimal(std::string& out, long value) {
    char digits[24];
    // to_chars writes no terminating zero, so the length comes from its end pointer. A 64-bit long
    // needs at most 20 characters with its sign, so the buffer cannot run out.
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, static_cast<std::size_t>(end - digits));
}

// "(x0,y0)-(x1,y1)", ASCII on either side.
std::string rectangle(const pi::Header& header) {
    std::string text = "(";
    append_decimal(text, header.start_x());
    text += ',';
    append_decimal(text, header.start_y());
    text += ")-(";
    append_decimal(text, end_of(header.start_x(), header.width));
    text += ',';
    append_decimal(text, end_of(header.start_y(), header.height));
    text += ')';
    return text;
}

// A comment table shows the comment's first line: up to a line feed, at most
// 50 bytes. A CR before the line feed stays where the bytes go out as they
// are; a UTF-8 terminal gets no CR before the row's own line feed.
std::string first_line(const text::Style& style, const std::string& comment) {
    // Without a line feed find gives npos, the largest size_t, so the minimum becomes 50; substr
    // then stops at the end of a shorter comment.
    const std::size_t end = std::min<std::size_t>(comment.find('\n'), 50);
    std::string line = comment.substr(0, end);
    // For "ab\r\ncd" end is 3, the line is "ab\r" and comment[3] is the line feed, so a UTF-8
    // terminal gets "ab". The size test must come before comment[end], because a comment without a
    // line feed may be shorter than 50 bytes.
    const bool cr_of_crlf = !line.empty() && line.back() == '\r' && end < comment.size() &&
                            comment[end] == '\n';
    if (style.encoding == text::Encoding::utf8 && cr_of_crlf) line.pop_back();
    return line;
}

// The two blanks before a palette entry, in the entry's colour (a 24-bit
// background, then back to normal) when the terminal wants colour.
void append_entry_lead(std::string& out, const text::Style& style, const std::uint8_t* rgb) {
    // Both branches take two visible columns, so the dump has the same layout with and without
    // colour.
    if (!style.colour) {
        out += "  ";
        return;
    }
    constexpr char ESC = 0x1B;
    out += ESC;
    out += "[48;2;";
    for (int i = 0; i < 3; ++i) {
        append_decimal(out, rgb[i]);
        out += i < 2 ? ';' : 'm';
    }
    out += "  ";
    out += ESC;
    out += "[0m";
}

// Lower-case hex as printf's %x and %02x make it, of one byte.
void append_hex(std::string& out, unsigned value, bool two_digits) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    // An entry number of 15 prints as "f" and 16 as "10", while a colour byte of 5 prints as "05".
    if (two_digits || value > 0x0F) out += DIGITS[(value >> 4) & 0x0F];
    out += DIGITS[value & 0x0F];
}

// Four entries to a line, each "  n:RR GG BB" in hexadecimal. A MAG block
// starts a new line after its last entry as after every fourth, so that it
// ends with a line of twelve blanks; a Pi block does not.
enum class LastLine { ended, continued };

// `palette` must hold at least 3 * `entries` bytes, 48 for 16 colours. The heading is twelve
// characters wide, like the indent of the later lines, so the first entry of each line starts in
// the same column.
void append_palette_dump(std::string& out, const text::Style& style,
                         std::span<const std::uint8_t> palette, int entries, LastLine last) {
    out += "    n:R G B ";
    for (int i = 0; i < entries; ++i) {
        const std::uint8_t* entry = &palette[static_cast<std::size_t>(i) * 3];
        append_entry_lead(out, style, entry);
        append_hex(out, static_cast<unsigned>(i), false);
        out += ':';
        append_hex(out, entry[0], true);
        out += ' ';
        append_hex(out, entry[1], true);
        out += ' ';
        append_hex(out, entry[2], true);
        const bool line_full = i % 4 == 3;
        const bool is_last = i == entries - 1;
        // With 16 entries the breaks come after 3, 7 and 11; after 15 only `continued` adds one,
        // and the final line feed then ends that blank line.
        if (line_full && (!is_last || last == LastLine::continued)) out += "\n            ";
    }
    out += '\n';
}

const char* machine_info_text(pi::MachineInfoKind kind) {
    switch (kind) {
        case pi::MachineInfoKind::MACHINE_INFO_NONE:
            return texts::MACHINE_INFO_NONE;
        case pi::MachineInfoKind::MACHINE_INFO_UNKNOWN:
            return texts::MACHINE_INFO_UNKNOWN;
        case pi::MachineInfoKind::MACHINE_INFO_START:
            return texts::MACHINE_INFO_START;
    }
    return "";
}

// The string stops at the first zero, so one of the five bytes must be zero and a saver has at
// most four characters.
std::string saver_of(const std::array<char, 5>& saver) { return std::string(saver.data()); }

// The width of the name column of the two tables in a plain run.
constexpr std::size_t NAME_COLUMN = 8;

// A heading with its first column (the name's) widened to `column`: its
// title padded with blanks, its rule drawn on with dashes.
std::string widened(const std::string& heading, std::size_t column) {
    if (column <= NAME_COLUMN) return heading;
    std::string out;
    std::size_t start = 0;
    while (start < heading.size()) {
        std::size_t end = heading.find('\n', start);
        end = end == std::string::npos ? heading.size() : end + 1;
        const std::string_view line(heading.data() + start, end - start);
        const std::size_t split = std::min(NAME_COLUMN, line.size());
        out += line.substr(0, split);
        out.append(column - NAME_COLUMN, line.starts_with('-') ? '-' : ' ');
        out += line.substr(split);
        start = end;
    }
    return out;
}

}  // namespace

const char* const FILE_LABEL = texts::FILE_LABEL;

std::string joined(const Row& row, std::size_t column) {
    std::string line = row.name;
    if (row.width < column) line.append(column - row.width, ' ');
    return line + row.rest;
}

std::string joined(const Row& row) { return joined(row, row.column); }

Row named_row(const text::Style& style, std::string_view file_name, std::size_t column,
              std::string rest) {
    text::Shown shown = text::shown_text(style, text::Text{file_name, text::Kind::name});
    return Row{std::move(shown.text), shown.width, column, std::move(rest)};
}

std::string brief_heading(const text::Style& style, std::size_t column) {
    return widened(format(style, texts::BRIEF_HEADING, {}), column);
}

std::string comments_heading(const text::Style& style, std::size_t column) {
    return widened(format(style, texts::COMMENTS_HEADING, {}), column);
}

Row header_row(const text::Style& style, const pi::Header& header, std::string_view shown_name) {
    const std::string saver = saver_of(header.saver);
    return named_row(style, shown_name, NAME_COLUMN,
                     format(style, " %3d %4d*%-4d %2d:%-2d %-4s %4d (%d,%d)-(%d,%d)\n",
                            {color_count(header), header.width, header.height, header.ratio_v,
                             header.ratio_h, header_text(saver),
                             static_cast<std::int16_t>(header.machine_info_length),
                             header.start_x(), header.start_y(),
                             end_of(header.start_x(), header.width),
                             end_of(header.start_y(), header.height)}));
}

Row comment_row(const text::Style& style, const pi::Header& header, std::string_view shown_name) {
    const std::string user = header.user_name.value_or("");
    const std::string line = first_line(style, header.comment);
    return named_row(style, shown_name, NAME_COLUMN,
                     format(style, " %-18s %s\n", {header_text(user), header_text(line)}));
}

std::string header_line(const text::Style& style, const pi::Header& header) {
    return joined(header_row(style, header, names::bare_name(header.file_name)));
}

std::string comment_line(const text::Style& style, const pi::Header& header) {
    return joined(comment_row(style, header, names::bare_name(header.file_name)));
}

std::string header_detail(const text::Style& style, const pi::Header& header, const char* label) {
    using text::format_to;
    const std::string saver = saver_of(header.saver);
    const std::string rect = rectangle(header);
    std::string block;
    block.reserve(BLOCK_ROOM);
    format_to(block, style, texts::DETAIL_TITLE,
              {fixed(label), name(header.file_name), header.header_size()});
    format_to(block, style, texts::DETAIL_SIZE,
              {header.width, header.height, color_count(header), header.ratio_v, header.ratio_h,
               header_text(saver)});
    format_to(block, style, texts::DETAIL_MACHINE,
              {fixed(rect), fixed(machine_info_text(header.machine_info_kind)),
               static_cast<std::int16_t>(header.machine_info_length)});
    // Only a 4-plane palette is listed entry by entry. With another plane count a single line says
    // that a palette is present, and a header without one gets the default palette's text.
    if (header.has_palette() && header.planes == 4) {
        append_palette_dump(block, style, header.palette, 16, LastLine::ended);
    } else {
        const char* palette = header.has_palette() ? texts::PALETTE_PRESENT : texts::DEFAULT_PALETTE;
        format_to(block, style, "    %s\n", {fixed(palette)});
    }
    if (header.user_name) format_to(block, style, texts::DETAIL_USER, {header_text(*header.user_name)});
    // A user name with an empty comment still prints the comment line, with nothing in it; the
    // no-comment text is for headers that have neither.
    if (!header.comment.empty() || header.user_name) {
        format_to(block, style, texts::DETAIL_COMMENT, {header_text(header.comment)});
    } else {
        format_to(block, style, texts::DETAIL_NO_COMMENT, {});
    }
    if (!header.hidden_comment.empty()) {
        format_to(block, style, texts::DETAIL_HIDDEN, {header_text(header.hidden_comment)});
    }
    block += '\n';
    return block;
}

const char* diagnostic_text(pi::Diagnostic diagnostic) { return row_of(diagnostic).text; }

std::string diagnostic_line(const text::Style& style, const std::string& file_name,
                            pi::Diagnostic diagnostic) {
    const std::string bare = names::bare_name(file_name);
    return format(style, "%-8s : %s\n", {name(bare), fixed(diagnostic_text(diagnostic))});
}

std::string diagnostic_message(const text::Style& style, const std::string& file_name,
                               pi::Diagnostic diagnostic) {
    return format(style, "%s : %s\n", {name(file_name), fixed(diagnostic_text(diagnostic))});
}

std::string mag_info(const text::Style& style, const std::string& file_name,
                     const formats::MagHeader& mag) {
    using text::format_to;
    std::string block;
    block.reserve(BLOCK_ROOM);
    format_to(block, style, "%s %s\n", {fixed(texts::FILE_LABEL), name(file_name)});
    format_to(block, style, texts::MAG_RATIO, {mag.ratio_v, mag.ratio_h});
    format_to(block, style, texts::MAG_SIZE, {mag.width, mag.height});
    format_to(block, style, texts::MAG_BASE, {mag.start_x, mag.start_y});
    format_to(block, style, "  %s\n",
              {fixed(mag.colors == 16 ? texts::MAG_COLORS_16 : texts::MAG_COLORS_256)});
    // The cap keeps the dump to 256 entries, 768 palette bytes, whatever larger count the header
    // holds.
    append_palette_dump(block, style, mag.palette, std::min<int>(mag.colors, 256),
                        LastLine::continued);
    format_to(block, style, "%s\n\n", {header_text(mag.comment)});
    return block;
}

}  // namespace kelvo::report
