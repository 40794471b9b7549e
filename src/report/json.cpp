#include "report/json.h"

#include <algorithm>  // min
#include <array>
#include <charconv>  // to_chars
#include <cstdint>
#include <cstdio>  // snprintf
#include <ctime>   // gmtime_r
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "names/chars.h"
#include "report/reports.h"
#include "text/encoding.h"

namespace kelvo::report {

namespace {

constexpr char HEX_DIGITS[] = "0123456789abcdef";

// A line of a 256-colour header fits, so that the buffer grows only once.
constexpr std::size_t LINE_ROOM = 4096;

// Two lower-case hex digits per byte.
// The room is made once: a line holds hundreds of these bytes (a palette
// entry is six), and appending them one by one costs more than writing them.
void append_hex(std::string& out, std::string_view bytes) {
    const std::size_t at = out.size();
    out.resize(at + 2 * bytes.size());
    char* digit = out.data() + at;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        *digit++ = HEX_DIGITS[byte >> 4];
        *digit++ = HEX_DIGITS[byte & 0x0F];
    }
}

std::string_view as_chars(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// One JSON line, written as it goes. Keys are Kelvo's own ASCII names, so
// they go out as they stand; a comma goes before every member and element
// but the first of its object or array.
class Line {
public:
    explicit Line(std::string& out) : out_(out) {
        out_.clear();
        out_.reserve(LINE_ROOM);
    }

    Line& key(std::string_view name) {
        separate();
        // In one piece: a line has some forty keys.
        const std::size_t at = out_.size();
        out_.resize(at + name.size() + 3);
        char* next = out_.data() + at;
        *next++ = '"';
        next = std::copy(name.begin(), name.end(), next);
        *next++ = '"';
        *next = ':';
        return *this;
    }
    void text(std::string_view utf8) {
        separate();
        append_json_string(out_, utf8);
    }
    void number(long value) {
        separate();
        char digits[24];
        const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        out_.append(digits, static_cast<std::size_t>(end - digits));
    }
    void null() {
        separate();
        out_ += "null";
    }
    // Hex of the bytes, as a string, after `prefix` (ASCII that needs no
    // escaping).
    void hex(std::string_view bytes, std::string_view prefix = {}) {
        separate();
        out_ += '"';
        out_ += prefix;
        append_hex(out_, bytes);
        out_ += '"';
    }
    void open_object() {
        separate();
        out_ += '{';
    }
    void close_object() { out_ += '}'; }
    void open_array() {
        separate();
        out_ += '[';
    }
    void close_array() { out_ += ']'; }
    // Small objects of numbers: {"k0":v0,"k1":v1,...}.
    template <std::size_t N>
    void numbers(const std::array<const char*, N>& keys, const std::array<long, N>& values) {
        open_object();
        for (std::size_t i = 0; i < N; ++i) key(keys[i]).number(values[i]);
        close_object();
    }
    void end_line() { out_ += '\n'; }

private:
    void separate() {
        if (out_.empty()) return;
        const char last = out_.back();
        if (last != '{' && last != '[' && last != ':') out_ += ',';
    }
    std::string& out_;
};

constexpr std::array<const char*, 2> RATIO_KEYS = {"vertical", "horizontal"};
constexpr std::array<const char*, 2> POINT_KEYS = {"x", "y"};
constexpr std::array<const char*, 4> RECTANGLE_KEYS = {"left", "top", "right", "bottom"};

// The fields from "header_size" on, for a Pi file not read to its end.
constexpr std::array<const char*, 19> HEADER_KEYS = {
    "header_size", "data_offset",    "width",         "height",        "colors",
    "planes",      "dot_ratio",      "saver",         "saver_hex",     "mode",
    "rectangle",   "machine_info",   "user_name",     "user_name_hex", "comment",
    "comment_hex", "hidden_comment", "hidden_comment_hex", "palette"};

// The header keeps 16-bit fields in signed integers for the reports, which
// print them signed; as data they are the unsigned numbers of the file.
long unsigned_16(std::int16_t value) { return static_cast<std::uint16_t>(value); }

// "NAME" and "NAME_hex": a text as UTF-8, and its exact bytes when the text
// could not give them (null otherwise).
void header_text(Line& line, const char* key, const char* hex_key, std::string_view bytes) {
    if (names::is_ascii(bytes)) {  // the same in UTF-8: nothing to convert or to copy
        line.key(key).text(bytes);
        line.key(hex_key).null();
        return;
    }
    const text::Decoded decoded = text::from_cp932(bytes);
    line.key(key).text(decoded.utf8);
    if (decoded.exact) {
        line.key(hex_key).null();
    } else {
        line.key(hex_key).hex(bytes);
    }
}

void optional_text(Line& line, const char* key, const char* hex_key,
                   const std::optional<std::string>& bytes) {
    if (bytes) {
        header_text(line, key, hex_key, *bytes);
    } else {
        line.key(key).null();
        line.key(hex_key).null();
    }
}

// A name that is UTF-8 stays as it is; any other is code page 932, and then
// "path_hex" holds its exact bytes whenever "path" does not, so that a
// reader opens "path_hex" when it is there and "path" otherwise.
void path(Line& line, const std::string& name) {
    if (names::rule_of(name) == names::TextRule::utf8) {
        line.key("path").text(name);
        line.key("path_hex").null();
        return;
    }
    const text::Decoded decoded = text::from_cp932(name);
    line.key("path").text(decoded.utf8);
    if (decoded.utf8 == name) {
        line.key("path_hex").null();
    } else {
        line.key("path_hex").hex(name);
    }
}

// The four bytes of a saver name, shown up to a zero byte as the reports
// show them; when that drops bytes, the hex keeps all four.
void saver(Line& line, const std::array<char, 5>& saver) {
    const std::string_view all(saver.data(), 4);
    const std::string_view shown = all.substr(0, all.find('\0'));
    if (shown.size() == all.size()) {
        header_text(line, "saver", "saver_hex", shown);
        return;
    }
    line.key("saver").text(text::from_cp932(shown).utf8);
    line.key("saver_hex").hex(all);
}

// Entries of red, green and blue bytes as "#rrggbb", the bytes as stored.
void palette(Line& line, std::span<const std::uint8_t> bytes) {
    line.key("palette").open_array();
    for (std::size_t i = 0; i + 3 <= bytes.size(); i += 3) line.hex(as_chars(bytes.subspan(i, 3)), "#");
    line.close_array();
}

// Corners, both inclusive: the start point and start + size - 1, without the
// 16-bit wrap of the reports.
void rectangle(Line& line, long left, long top, long width, long height) {
    line.key("rectangle").numbers(RECTANGLE_KEYS,
                                  {left, top, left + width - 1, top + height - 1});
}

const char* kind_code(pi::MachineInfoKind kind) {
    switch (kind) {
        case pi::MachineInfoKind::MACHINE_INFO_NONE:
            return "none";
        case pi::MachineInfoKind::MACHINE_INFO_UNKNOWN:
            return "unknown";
        case pi::MachineInfoKind::MACHINE_INFO_START:
            return "start_point";
    }
    return "";
}

const char* read_end_code(pi::ReadEnd end) {
    switch (end) {
        case pi::ReadEnd::READ_OK:
            return "ok";
        case pi::ReadEnd::READ_NOT_PI:
            return "not_pi";
        case pi::ReadEnd::READ_FLAWED:
            return "flawed";
        case pi::ReadEnd::READ_EARLY_END:
            return "early_end";
    }
    return "";
}

const char* diagnostic_code(pi::Diagnostic diagnostic) {
    switch (diagnostic) {
        case pi::Diagnostic::not_pi:
            return "not_pi";
        case pi::Diagnostic::zero_in_comment:
            return "zero_in_comment";
        case pi::Diagnostic::comment_too_long:
            return "comment_too_long";
        case pi::Diagnostic::hidden_too_long:
            return "hidden_too_long";
        case pi::Diagnostic::odd_planes:
            return "odd_planes";
        case pi::Diagnostic::machine_info_too_long:
            return "machine_info_too_long";
    }
    return "";
}

void diagnostics(Line& line, const std::vector<pi::Diagnostic>& found) {
    line.key("diagnostics").open_array();
    for (const pi::Diagnostic diagnostic : found) {
        line.open_object();
        line.key("code").text(diagnostic_code(diagnostic));
        line.key("text").text(text::from_cp932(diagnostic_text(diagnostic)).utf8);
        line.close_object();
    }
    line.close_array();
}

void machine_info(Line& line, const pi::Header& header) {
    const std::size_t length = header.machine_info_length;
    line.key("machine_info").open_object();
    line.key("length").number(static_cast<long>(length));
    line.key("kind").text(kind_code(header.machine_info_kind));
    if (header.machine_info_kind == pi::MachineInfoKind::MACHINE_INFO_START) {
        line.key("start").numbers(POINT_KEYS,
                                  {unsigned_16(header.start_x()), unsigned_16(header.start_y())});
    } else {
        line.key("start").null();
    }
    if (length == 0) {
        line.key("hex").null();
    } else {
        const std::size_t kept = std::min(length, header.machine_info.size());
        line.key("hex").hex(as_chars(std::span(header.machine_info.data(), kept)));
    }
    line.close_object();
}

// The members of a header read to its end.
void header_fields(Line& line, const pi::Header& header) {
    const long width = unsigned_16(header.width);
    const long height = unsigned_16(header.height);
    line.key("header_size").number(static_cast<long>(header.data_offset));
    line.key("data_offset").number(static_cast<long>(header.data_offset));
    line.key("width").number(width);
    line.key("height").number(height);
    line.key("colors").number(header.planes == 8 ? 256 : 16);
    line.key("planes").number(header.planes);
    line.key("dot_ratio").numbers(RATIO_KEYS, {header.ratio_v, header.ratio_h});
    saver(line, header.saver);
    line.key("mode").number(header.mode_byte);
    rectangle(line, unsigned_16(header.start_x()), unsigned_16(header.start_y()), width, height);
    machine_info(line, header);
    optional_text(line, "user_name", "user_name_hex", header.user_name);
    header_text(line, "comment", "comment_hex", header.comment);
    header_text(line, "hidden_comment", "hidden_comment_hex", header.hidden_comment);
    const auto palette_bytes = static_cast<std::size_t>(header.palette_length);
    if (palette_bytes == 0) {
        line.key("palette").null();
    } else {
        palette(line, std::span(header.palette.data(), palette_bytes));
    }
}

// Which bytes a JSON string cannot hold as they are: the C0 controls, the
// quote and the backslash, DEL, and 0xC2, the lead byte of U+0080 to U+00BF
// (of which the C1 controls, U+0080 to U+009F, are escaped).
constexpr std::array<bool, 256> ESCAPE_CANDIDATES = [] {
    std::array<bool, 256> table{};
    for (int b = 0; b < 0x20; ++b) table[static_cast<std::size_t>(b)] = true;
    table['"'] = table['\\'] = table[0x7F] = table[0xC2] = true;
    return table;
}();

// The escape of one control character (code point below 0xA0), as JSON
// readers know them: the short forms where there is one.
void append_escape(std::string& out, unsigned code) {
    switch (code) {
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        case '\b': out += "\\b"; return;
        case '\f': out += "\\f"; return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        default: break;
    }
    const char escape[] = {'\\', 'u', '0', '0', HEX_DIGITS[(code >> 4) & 0x0F], HEX_DIGITS[code & 0x0F]};
    out.append(escape, sizeof escape);
}

// How a picture's data ended, as the "picture" member names it.
const char* damage_code(formats::Damage damage) {
    switch (damage) {
        case formats::Damage::none:
            return "none";
        case formats::Damage::data_end:
            return "data_end";
        case formats::Damage::section_outside:
            return "section_outside";
        case formats::Damage::copy_outside:
            return "copy_outside";
        case formats::Damage::bad_size:
            return "bad_size";
    }
    return "";
}

const char* section_code(formats::MagSection section) {
    switch (section) {
        case formats::MagSection::none:
            return "data";
        case formats::MagSection::header:
            return "header";
        case formats::MagSection::flag_a:
            return "flag_a";
        case formats::MagSection::flag_b:
            return "flag_b";
        case formats::MagSection::pixels:
            return "pixels";
    }
    return "";
}

// The check's findings. Where a damaged picture stops (its damage, the
// section and the end offset) is null for a whole one.
void picture(Line& line, const formats::PictureResult* found) {
    line.key("picture");
    if (found == nullptr) {
        line.null();
        return;
    }
    line.open_object();
    line.key("status").text(found->whole() ? "whole" : "damaged");
    line.key("rows").number(static_cast<long>(found->rows));
    line.key("data_bytes").number(static_cast<long>(found->data_bytes));
    line.key("trailing_bytes").number(static_cast<long>(found->trailing_bytes));
    if (found->whole()) {
        for (const char* key : {"damage", "section", "end_offset"}) line.key(key).null();
    } else {
        line.key("damage").text(damage_code(found->damage));
        const bool placed = found->damage == formats::Damage::data_end ||
                            found->damage == formats::Damage::section_outside;
        if (placed) {
            line.key("section").text(section_code(found->section));
        } else {
            line.key("section").null();
        }
        if (found->damage == formats::Damage::data_end) {
            line.key("end_offset").number(static_cast<long>(found->end_offset));
        } else {
            line.key("end_offset").null();
        }
    }
    line.close_object();
}

// The member's name in the archive, as "path" shows a file's name.
void place_members(Line& line, const ArchivePlace* place) {
    if (!place) return;
    const std::string& name = place->member;
    const std::string shown =
        names::rule_of(name) == names::TextRule::utf8 ? name : text::from_cp932(name).utf8;
    line.key("member").text(shown);
    if (shown == name) {
        line.key("member_hex").null();
    } else {
        line.key("member_hex").hex(name);
    }
    if (place->size) {
        line.key("size").number(static_cast<long>(*place->size));
    } else {
        line.key("size").null();
    }
    if (place->modified) {
        line.key("mtime").text(rfc3339_utc(*place->modified));
    } else {
        line.key("mtime").null();
    }
}

void header_members(Line& line, const std::string& file, const pi::Header& header,
                    const pi::ReadResult& result, const ArchivePlace* place) {
    line.key("format").text("pi");
    path(line, file);
    place_members(line, place);
    line.key("read_end").text(read_end_code(result.end));
    diagnostics(line, result.diagnostics);
    const bool read_whole =
        result.end == pi::ReadEnd::READ_OK || result.end == pi::ReadEnd::READ_FLAWED;
    if (read_whole) {
        header_fields(line, header);
    } else {
        for (const char* key : HEADER_KEYS) line.key(key).null();
    }
}

void mag_members(Line& line, const std::string& file, const formats::MagHeader& mag,
                 const ArchivePlace* place) {
    // The header keeps the size as end + 1 - start in 16 bits; the corners
    // are the file's unsigned words, and the size follows from them.
    const long left = unsigned_16(mag.start_x);
    const long top = unsigned_16(mag.start_y);
    const long right = static_cast<std::uint16_t>(mag.start_x + mag.width - 1);
    const long bottom = static_cast<std::uint16_t>(mag.start_y + mag.height - 1);
    const long width = right - left + 1;
    const long height = bottom - top + 1;
    line.key("format").text("mag");
    path(line, file);
    place_members(line, place);
    line.key("width").number(width);
    line.key("height").number(height);
    line.key("colors").number(mag.colors);
    line.key("dot_ratio").numbers(RATIO_KEYS, {mag.ratio_v, mag.ratio_h});
    saver(line, mag.saver);
    line.key("start").numbers(POINT_KEYS, {left, top});
    rectangle(line, left, top, width, height);
    optional_text(line, "user_name", "user_name_hex", mag.user_name);
    header_text(line, "comment", "comment_hex", mag.comment);
    const auto palette_bytes = static_cast<std::size_t>(mag.colors) * 3;
    palette(line, std::span(mag.palette.data(), palette_bytes));
}

void end_object(Line& line) {
    line.close_object();
    line.end_line();
}

}  // namespace

std::string rfc3339_utc(const timespec& time) {
    std::tm parts{};
    const std::time_t seconds = time.tv_sec;
    if (!gmtime_r(&seconds, &parts)) return {};
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%09ldZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<long>(time.tv_nsec));
    return text;
}

void append_json_string(std::string& out, std::string_view utf8) {
    out += '"';
    std::size_t copied = 0;  // bytes before this went out already
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (!ESCAPE_CANDIDATES[byte]) continue;
        unsigned code = byte;
        std::size_t length = 1;
        if (byte == 0xC2) {
            const auto next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0U;
            if (next < 0x80 || next > 0x9F) continue;  // U+00A0 and on, as it is
            code = next;
            length = 2;
        }
        out.append(utf8.data() + copied, i - copied);
        append_escape(out, code);
        i += length - 1;
        copied = i + 1;
    }
    out.append(utf8.data() + copied, utf8.size() - copied);
    out += '"';
}

const std::string& JsonWriter::header_line(const std::string& file, const pi::Header& header,
                                           const pi::ReadResult& result,
                                           const ArchivePlace* place) {
    Line line(line_);
    line.open_object();
    header_members(line, file, header, result, place);
    end_object(line);
    return line_;
}

const std::string& JsonWriter::mag_line(const std::string& file, const formats::MagHeader& mag) {
    Line line(line_);
    line.open_object();
    mag_members(line, file, mag, nullptr);
    end_object(line);
    return line_;
}

const std::string& JsonWriter::checked_header_line(const std::string& file,
                                                   const pi::Header& header,
                                                   const pi::ReadResult& result,
                                                   const formats::PictureResult* found,
                                                   const ArchivePlace* place) {
    Line line(line_);
    line.open_object();
    header_members(line, file, header, result, place);
    picture(line, found);
    end_object(line);
    return line_;
}

const std::string& JsonWriter::checked_mag_line(const std::string& file,
                                                const formats::MagHeader& mag,
                                                const formats::PictureResult* found,
                                                const ArchivePlace* place) {
    Line line(line_);
    line.open_object();
    mag_members(line, file, mag, place);
    picture(line, found);
    end_object(line);
    return line_;
}

const std::string& JsonWriter::result_line(const std::string& file, std::string_view result,
                                           const std::vector<pi::Field>& changed,
                                           const std::optional<std::string>& message) {
    Line line(line_);
    line.open_object();
    path(line, file);
    line.key("result").text(result);
    line.key("changed").open_array();
    for (const pi::Field field : changed) line.text(pi::field_name(field));
    line.close_array();
    if (message) {
        line.key("message").text(*message);
    } else {
        line.key("message").null();
    }
    line.close_object();
    line.end_line();
    return line_;
}

}  // namespace kelvo::report
