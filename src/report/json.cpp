#include "report/json.h"

#include <algorithm>  // copy, max, min
#include <array>
#include <charconv>  // to_chars
#include <chrono>
#include <cstdint>
#include <cstring>  // memcpy
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "names/chars.h"
#include "report/codes.h"
#include "text/encoding.h"

namespace kelvo::report {

namespace {

constexpr char HEX_DIGITS[] = "0123456789abcdef";

// A line of a 256-colour header fits, so that the buffer grows only once.
constexpr std::size_t LINE_ROOM = 4096;

// The two digits of every byte, so that a byte costs one look-up.
constexpr std::array<std::array<char, 2>, 256> HEX_PAIRS = [] {
    std::array<std::array<char, 2>, 256> pairs{};
    for (std::size_t byte = 0; byte < pairs.size(); ++byte) {
        pairs[byte] = {HEX_DIGITS[byte >> 4], HEX_DIGITS[byte & 0x0F]};
    }
    return pairs;
}();

std::string_view as_chars(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// What a JSON string cannot hold as it is, escaped; see append_json_string.
template <typename Out>
void write_json_string(Out& out, std::string_view utf8);

// One JSON line, written as it goes. Keys are Kelvo's own ASCII names, so
// they go out as they stand; a comma goes before every member and element
// but the first of its object or array.
//
// The line is written through a cursor into the string's own bytes, which
// are sized to the room at the start and cut to what was written at the
// end: a line of some forty keys and numbers would otherwise pay a string's
// size checks and moves for every piece, which costs more than the pieces.
class Line {
public:
    explicit Line(std::string& out) : out_(out) {
        out_.resize(LINE_ROOM);
        begin_ = next_ = out_.data();
        end_ = begin_ + out_.size();
    }
    ~Line() { out_.resize(written()); }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    Line& key(std::string_view name) {
        separate();
        char* next = room(name.size() + 3);
        *next++ = '"';
        next = std::copy(name.begin(), name.end(), next);
        *next++ = '"';
        *next++ = ':';
        next_ = next;
        return *this;
    }
    void text(std::string_view utf8) {
        separate();
        write_json_string(*this, utf8);
    }
    void number(long value) {
        separate();
        constexpr std::size_t DIGITS = 24;
        char* next = room(DIGITS);
        next_ = std::to_chars(next, next + DIGITS, value).ptr;
    }
    void null() {
        separate();
        append("null", 4);
    }
    // Hex of the bytes, as a string.
    void hex(std::string_view bytes) {
        separate();
        char* next = room(2 * bytes.size() + 2);
        *next++ = '"';
        for (const char c : bytes) {
            const std::array<char, 2>& pair = HEX_PAIRS[static_cast<unsigned char>(c)];
            *next++ = pair[0];
            *next++ = pair[1];
        }
        *next++ = '"';
        next_ = next;
    }
    // "#rrggbb" for every three bytes, the elements of an array: a
    // 256-colour palette has 256 of them, and a listing of such pictures
    // spends much of its time here.
    void colours(std::span<const std::uint8_t> bytes) {
        constexpr std::size_t ENTRY = 9;  // "#rrggbb" with its quotes
        const std::size_t count = bytes.size() / 3;
        if (count == 0) return;
        separate();
        char* next = room(count * (ENTRY + 1));
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) *next++ = ',';
            *next++ = '"';
            *next++ = '#';
            for (std::size_t k = 0; k < 3; ++k) {
                const std::array<char, 2>& pair = HEX_PAIRS[bytes[3 * i + k]];
                *next++ = pair[0];
                *next++ = pair[1];
            }
            *next++ = '"';
        }
        next_ = next;
    }
    void open_object() {
        separate();
        push_back('{');
    }
    void close_object() { push_back('}'); }
    void open_array() {
        separate();
        push_back('[');
    }
    void close_array() { push_back(']'); }
    // Small objects of numbers: {"k0":v0,"k1":v1,...}.
    template <std::size_t N>
    void numbers(const std::array<const char*, N>& keys, const std::array<long, N>& values) {
        open_object();
        for (std::size_t i = 0; i < N; ++i) key(keys[i]).number(values[i]);
        close_object();
    }
    void end_line() { push_back('\n'); }

    // As a string's, for write_json_string.
    void append(const char* bytes, std::size_t count) {
        if (count == 0) return;  // `bytes` may then point nowhere
        std::memcpy(room(count), bytes, count);
        next_ += count;
    }
    void push_back(char c) { *room(1) = c; ++next_; }

private:
    std::size_t written() const { return static_cast<std::size_t>(next_ - begin_); }
    // The cursor, with at least `count` bytes of room behind it.
    char* room(std::size_t count) {
        if (static_cast<std::size_t>(end_ - next_) < count) [[unlikely]] {
            grow(count);
        }
        return next_;
    }
    // Only a line with long texts, or a palette of 256 colours beside them,
    // outgrows the room it starts with.
    [[gnu::noinline]] void grow(std::size_t count) {
        const std::size_t at = written();
        out_.resize(std::max(2 * out_.size(), at + count));
        begin_ = out_.data();
        next_ = begin_ + at;
        end_ = begin_ + out_.size();
    }
    void separate() {
        if (next_ == begin_) return;
        const char last = next_[-1];
        if (last != '{' && last != '[' && last != ':') push_back(',');
    }

    std::string& out_;
    char* begin_ = nullptr;  // out_'s bytes, from where the line begins
    char* next_ = nullptr;
    char* end_ = nullptr;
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
    line.colours(bytes);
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

void diagnostics(Line& line, const std::vector<pi::Diagnostic>& found) {
    line.key("diagnostics").open_array();
    for (const pi::Diagnostic diagnostic : found) {
        line.open_object();
        const DiagnosticRow& row = row_of(diagnostic);
        line.key("code").text(row.code);
        line.key("text").text(text::from_cp932(row.text).utf8);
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
template <typename Out>
void append_escape(Out& out, unsigned code) {
    const auto two = [&out](char letter) {
        const char escape[] = {'\\', letter};
        out.append(escape, sizeof escape);
    };
    switch (code) {
        case '"': return two('"');
        case '\\': return two('\\');
        case '\b': return two('b');
        case '\f': return two('f');
        case '\n': return two('n');
        case '\r': return two('r');
        case '\t': return two('t');
        default: break;
    }
    const char escape[] = {'\\', 'u', '0', '0', HEX_DIGITS[(code >> 4) & 0x0F], HEX_DIGITS[code & 0x0F]};
    out.append(escape, sizeof escape);
}

// The check's findings. Where a damaged picture stops (its damage, the
// section and the end offset) is null for a whole one.
void picture(Line& line, const formats::PictureResult* found) {
    line.key("picture");
    if (found == nullptr) {
        line.null();
        return;
    }
    const DamageRow& damage = row_of(found->damage);
    line.open_object();
    line.key("status").text(damage.status);
    line.key("rows").number(static_cast<long>(found->rows));
    line.key("data_bytes").number(static_cast<long>(found->data_bytes));
    line.key("trailing_bytes").number(static_cast<long>(found->trailing_bytes));
    if (damage.code == nullptr) {
        line.key("damage").null();
    } else {
        line.key("damage").text(damage.code);
    }
    if (damage.shows_section) {
        line.key("section").text(row_of(found->section).code);
    } else {
        line.key("section").null();
    }
    if (damage.shows_offset) {
        line.key("end_offset").number(static_cast<long>(found->end_offset));
    } else {
        line.key("end_offset").null();
    }
    line.close_object();
}

// "size" in bytes and "mtime", the modification time; null where the file
// system did not say.
void file_facts(Line& line, const std::optional<platform::FileStatus>& status) {
    if (!status) {
        line.key("size").null();
        line.key("mtime").null();
        return;
    }
    line.key("size").number(static_cast<long>(status->size));
    if (const std::optional<Rfc3339> mtime = rfc3339_utc(status->modified)) {
        line.key("mtime").text(mtime->view());
    } else {
        line.key("mtime").null();
    }
}

// "size" and "mtime" of an archive's member, as the archive gives them.
void member_facts(Line& line, const ArchivePlace& place) {
    if (place.size) {
        line.key("size").number(static_cast<long>(*place.size));
    } else {
        line.key("size").null();
    }
    const std::optional<Rfc3339> mtime =
        place.modified ? rfc3339_utc(*place.modified) : std::nullopt;
    if (mtime) {
        line.key("mtime").text(mtime->view());
    } else {
        line.key("mtime").null();
    }
}

// Behind "path": the member's name in the archive, as "path" shows a file's
// name, and the member's facts; or the file's own.
void facts(Line& line, const std::optional<platform::FileStatus>& status,
           const ArchivePlace* place) {
    if (!place) return file_facts(line, status);
    const std::string& name = place->member;
    const std::string shown =
        names::rule_of(name) == names::TextRule::utf8 ? name : text::from_cp932(name).utf8;
    line.key("member").text(shown);
    if (shown == name) {
        line.key("member_hex").null();
    } else {
        line.key("member_hex").hex(name);
    }
    member_facts(line, *place);
}

void header_members(Line& line, const std::string& file,
                    const std::optional<platform::FileStatus>& status, const pi::Header& header,
                    const pi::ReadResult& result, const ArchivePlace* place) {
    line.key("format").text("pi");
    path(line, file);
    facts(line, status, place);
    const ReadEndRow& end = row_of(result.end);
    line.key("read_end").text(end.code);
    diagnostics(line, result.diagnostics);
    if (end.header_read) {
        header_fields(line, header);
    } else {
        for (const char* key : HEADER_KEYS) line.key(key).null();
    }
}

void mag_members(Line& line, const std::string& file,
                 const std::optional<platform::FileStatus>& status, const formats::MagHeader& mag,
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
    facts(line, status, place);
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

std::optional<Rfc3339> rfc3339_utc(const timespec& time) {
    using namespace std::chrono;
    const sys_seconds when{seconds{time.tv_sec}};
    const sys_days day = floor<days>(when);
    const year_month_day date{day};
    const hh_mm_ss clock{when - day};
    const int year = static_cast<int>(date.year());
    if (year < 0 || year > 9999 || time.tv_nsec < 0 || time.tv_nsec > 999'999'999) {
        return std::nullopt;
    }
    // Each field: its value, its width in digits and the character behind it.
    struct Field {
        long value;
        int width;
        char behind;
    };
    const Field fields[] = {
        {year, 4, '-'},
        {static_cast<long>(static_cast<unsigned>(date.month())), 2, '-'},
        {static_cast<long>(static_cast<unsigned>(date.day())), 2, 'T'},
        {static_cast<long>(clock.hours().count()), 2, ':'},
        {static_cast<long>(clock.minutes().count()), 2, ':'},
        {static_cast<long>(clock.seconds().count()), 2, '.'},
        {static_cast<long>(time.tv_nsec), 9, 'Z'},
    };
    Rfc3339 shown{};
    char* next = shown.text.data();
    for (const Field& field : fields) {
        long rest = field.value;
        for (int i = field.width - 1; i >= 0; --i) {
            next[i] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        }
        next += field.width;
        *next++ = field.behind;
    }
    return shown;
}

namespace {

template <typename Out>
void write_json_string(Out& out, std::string_view utf8) {
    out.push_back('"');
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
    out.push_back('"');
}

}  // namespace

void append_json_string(std::string& out, std::string_view utf8) { write_json_string(out, utf8); }

const std::string& JsonWriter::header_line(const std::string& file,
                                           const std::optional<platform::FileStatus>& status,
                                           const pi::Header& header,
                                           const pi::ReadResult& result,
                                           const ArchivePlace* place) {
    Line line(line_);
    line.open_object();
    header_members(line, file, status, header, result, place);
    end_object(line);
    return line_;
}

const std::string& JsonWriter::mag_line(const std::string& file,
                                        const std::optional<platform::FileStatus>& status,
                                        const formats::MagHeader& mag) {
    Line line(line_);
    line.open_object();
    mag_members(line, file, status, mag, nullptr);
    end_object(line);
    return line_;
}

const std::string& JsonWriter::checked_header_line(
    const std::string& file, const std::optional<platform::FileStatus>& status,
    const pi::Header& header, const pi::ReadResult& result, const formats::PictureResult* found,
    const ArchivePlace* place) {
    Line line(line_);
    line.open_object();
    header_members(line, file, status, header, result, place);
    picture(line, found);
    end_object(line);
    return line_;
}

const std::string& JsonWriter::checked_mag_line(const std::string& file,
                                                const std::optional<platform::FileStatus>& status,
                                                const formats::MagHeader& mag,
                                                const formats::PictureResult* found,
                                                const ArchivePlace* place) {
    Line line(line_);
    line.open_object();
    mag_members(line, file, status, mag, place);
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
