#include "report/json.h"

#include <algorithm>  // min
#include <array>
#include <cstddef>  // ptrdiff_t
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "names/chars.h"
#include "report/reports.h"
#include "text/encoding.h"

namespace kelvo::report {

namespace {

// Keys stay in the order they are put, so that every line reads alike.
using Json = nlohmann::ordered_json;

// The members of a Pi object, in the order they are written.
enum class PiField : std::size_t {
    format, path, path_hex, read_end, diagnostics,
    // Known only for a header read to its end; null otherwise.
    header_size, data_offset, width, height, colors, planes, dot_ratio, saver, saver_hex, mode,
    rectangle, machine_info, user_name, user_name_hex, comment, comment_hex, hidden_comment,
    hidden_comment_hex, palette,
};
constexpr std::array<const char*, 24> PI_KEYS = {
    "format",      "path",      "path_hex",  "read_end",      "diagnostics",   "header_size",
    "data_offset", "width",     "height",    "colors",        "planes",        "dot_ratio",
    "saver",       "saver_hex", "mode",      "rectangle",     "machine_info",  "user_name",
    "user_name_hex", "comment", "comment_hex", "hidden_comment", "hidden_comment_hex", "palette"};

enum class MagField : std::size_t {
    format, path, path_hex, width, height, colors, dot_ratio, saver, saver_hex, start, rectangle,
    user_name, user_name_hex, comment, comment_hex, palette,
};
constexpr std::array<const char*, 16> MAG_KEYS = {
    "format", "path",      "path_hex",  "width",     "height",        "colors",
    "dot_ratio", "saver",  "saver_hex", "start",     "rectangle",     "user_name",
    "user_name_hex", "comment", "comment_hex", "palette"};

// Members of the smaller objects, in order.
constexpr std::array<const char*, 2> RATIO_KEYS = {"vertical", "horizontal"};
constexpr std::array<const char*, 2> POINT_KEYS = {"x", "y"};
constexpr std::array<const char*, 4> RECTANGLE_KEYS = {"left", "top", "right", "bottom"};
constexpr std::array<const char*, 4> MACHINE_INFO_KEYS = {"length", "kind", "start", "hex"};
constexpr std::array<const char*, 2> DIAGNOSTIC_KEYS = {"code", "text"};
enum class InfoField : std::size_t { length, kind, start, hex };

template <std::size_t N>
Json object_of(const std::array<const char*, N>& keys) {
    Json object = Json::object();
    for (const char* key : keys) object[key] = nullptr;
    return object;
}

Json& member(Json& object, std::size_t index) {
    // An ordered object keeps its members in a vector, in order.
    auto& members = object.get_ref<Json::object_t&>();
    return (members.begin() + static_cast<std::ptrdiff_t>(index))->second;
}

template <typename Field>
Json& member(Json& object, Field field) {
    return member(object, static_cast<std::size_t>(field));
}

// Values are overwritten in place: a string keeps its buffer, an object its
// members, so that the next file costs no new nodes.
void set_text(Json& node, std::string_view text) {
    if (node.is_string()) {
        node.get_ref<std::string&>().assign(text);
    } else {
        node = std::string(text);
    }
}

// Makes `node` an object of `keys` unless it is one, and gives its members
// the numbers in order.
template <std::size_t N>
void set_numbers(Json& node, const std::array<const char*, N>& keys,
                 std::initializer_list<long> numbers) {
    if (!node.is_object()) node = object_of(keys);
    std::size_t i = 0;
    for (const long number : numbers) member(node, i++) = number;
}

// The header keeps 16-bit fields in signed integers for the reports, which
// print them signed; as data they are the unsigned numbers of the file.
long unsigned_16(std::int16_t value) { return static_cast<std::uint16_t>(value); }

// Two lower-case hex digits per byte.
void append_hex(std::string& out, std::string_view bytes) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        out += DIGITS[byte >> 4];
        out += DIGITS[byte & 0x0F];
    }
}

std::string hex_of(std::string_view bytes) {
    std::string hex;
    hex.reserve(bytes.size() * 2);
    append_hex(hex, bytes);
    return hex;
}

std::string_view as_chars(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A text as UTF-8, and in `hex` its exact bytes when the text could not
// give them (null otherwise).
void set_header_text(Json& text, Json& hex, std::string_view bytes) {
    const text::Decoded decoded = text::from_cp932(bytes);
    set_text(text, decoded.utf8);
    if (decoded.exact) {
        hex = nullptr;
    } else {
        set_text(hex, hex_of(bytes));
    }
}

void set_optional_text(Json& text, Json& hex, const std::optional<std::string>& bytes) {
    if (bytes) {
        set_header_text(text, hex, *bytes);
    } else {
        text = nullptr;
        hex = nullptr;
    }
}

// A name that is UTF-8 stays as it is; any other is code page 932.
void set_path(Json& text, Json& hex, const std::string& path) {
    if (names::rule_of(path) == names::TextRule::utf8) {
        set_text(text, path);
        hex = nullptr;
        return;
    }
    set_header_text(text, hex, path);
}

// The four bytes of a saver name, shown up to a zero byte as the reports
// show them; when that drops bytes, the hex keeps all four.
void set_saver(Json& text, Json& hex, const std::array<char, 5>& saver) {
    const std::string_view all(saver.data(), 4);
    const std::string_view shown = all.substr(0, all.find('\0'));
    set_header_text(text, hex, shown);
    if (shown.size() != all.size()) set_text(hex, hex_of(all));
}

// Entries of red, green and blue bytes as "#rrggbb", the bytes as stored.
void set_palette(Json& node, std::span<const std::uint8_t> bytes) {
    if (!node.is_array()) node = Json::array();
    auto& entries = node.get_ref<Json::array_t&>();
    entries.resize(bytes.size() / 3);
    std::string colour;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        colour.clear();
        colour += '#';
        append_hex(colour, as_chars(bytes.subspan(i * 3, 3)));
        set_text(entries[i], colour);
    }
}

// Corners, both inclusive: the start point and start + size - 1, without the
// 16-bit wrap of the reports.
void set_rectangle(Json& node, long left, long top, long width, long height) {
    set_numbers(node, RECTANGLE_KEYS, {left, top, left + width - 1, top + height - 1});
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

void set_diagnostics(Json& node, const std::vector<pi::Diagnostic>& diagnostics) {
    auto& list = node.get_ref<Json::array_t&>();
    list.resize(diagnostics.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!list[i].is_object()) list[i] = object_of(DIAGNOSTIC_KEYS);
        set_text(member(list[i], 0), diagnostic_code(diagnostics[i]));
        set_text(member(list[i], 1), text::from_cp932(diagnostic_text(diagnostics[i])).utf8);
    }
}

void set_machine_info(Json& node, const pi::Header& header) {
    if (!node.is_object()) node = object_of(MACHINE_INFO_KEYS);
    const std::size_t length = header.machine_info_length;
    member(node, InfoField::length) = length;
    set_text(member(node, InfoField::kind), kind_code(header.machine_info_kind));
    Json& start = member(node, InfoField::start);
    if (header.machine_info_kind == pi::MachineInfoKind::MACHINE_INFO_START) {
        set_numbers(start, POINT_KEYS, {unsigned_16(header.start_x()), unsigned_16(header.start_y())});
    } else {
        start = nullptr;
    }
    Json& hex = member(node, InfoField::hex);
    if (length == 0) {
        hex = nullptr;
    } else {
        const std::size_t kept = std::min(length, header.machine_info.size());
        set_text(hex, hex_of(as_chars(std::span(header.machine_info.data(), kept))));
    }
}

// The members of a header read to its end.
void set_header(Json& object, const pi::Header& header) {
    using F = PiField;
    const auto at = [&object](PiField field) -> Json& { return member(object, field); };
    const long width = unsigned_16(header.width);
    const long height = unsigned_16(header.height);
    at(F::header_size) = header.data_offset;
    at(F::data_offset) = header.data_offset;
    at(F::width) = width;
    at(F::height) = height;
    at(F::colors) = header.planes == 8 ? 256 : 16;
    at(F::planes) = header.planes;
    set_numbers(at(F::dot_ratio), RATIO_KEYS, {header.ratio_v, header.ratio_h});
    set_saver(at(F::saver), at(F::saver_hex), header.saver);
    at(F::mode) = header.mode_byte;
    set_rectangle(at(F::rectangle), unsigned_16(header.start_x()), unsigned_16(header.start_y()), width,
                  height);
    set_machine_info(at(F::machine_info), header);
    set_optional_text(at(F::user_name), at(F::user_name_hex), header.user_name);
    set_header_text(at(F::comment), at(F::comment_hex), header.comment);
    set_header_text(at(F::hidden_comment), at(F::hidden_comment_hex), header.hidden_comment);
    const auto palette_bytes = static_cast<std::size_t>(header.palette_length);
    if (palette_bytes == 0) {
        at(F::palette) = nullptr;
    } else {
        set_palette(at(F::palette), std::span(header.palette.data(), palette_bytes));
    }
}

void clear_header(Json& object) {
    const auto first = static_cast<std::size_t>(PiField::header_size);
    for (std::size_t i = first; i < PI_KEYS.size(); ++i) member(object, i) = nullptr;
}

std::string line_of(const Json& object) {
    std::string line = object.dump();
    line += '\n';  // mostly within the capacity the dump left
    return line;
}

}  // namespace

struct JsonWriter::Documents {
    Json pi = object_of(PI_KEYS);
    Json mag = object_of(MAG_KEYS);
};

JsonWriter::JsonWriter() : documents_(std::make_unique<Documents>()) {
    Json& pi = documents_->pi;
    member(pi, PiField::format) = "pi";
    member(pi, PiField::diagnostics) = Json::array();
    member(documents_->mag, MagField::format) = "mag";
}

JsonWriter::~JsonWriter() = default;

std::string JsonWriter::header_line(const std::string& path, const pi::Header& header,
                                    const pi::ReadResult& result) {
    Json& object = documents_->pi;
    set_path(member(object, PiField::path), member(object, PiField::path_hex), path);
    set_text(member(object, PiField::read_end), read_end_code(result.end));
    set_diagnostics(member(object, PiField::diagnostics), result.diagnostics);
    const bool read_whole =
        result.end == pi::ReadEnd::READ_OK || result.end == pi::ReadEnd::READ_FLAWED;
    if (read_whole) {
        set_header(object, header);
    } else {
        clear_header(object);
    }
    return line_of(object);
}

std::string JsonWriter::mag_line(const std::string& path, const formats::MagHeader& mag) {
    using F = MagField;
    Json& object = documents_->mag;
    const auto at = [&object](MagField field) -> Json& { return member(object, field); };
    // The header keeps the size as end + 1 - start in 16 bits; the corners
    // are the file's unsigned words, and the size follows from them.
    const long left = unsigned_16(mag.start_x);
    const long top = unsigned_16(mag.start_y);
    const long right = static_cast<std::uint16_t>(mag.start_x + mag.width - 1);
    const long bottom = static_cast<std::uint16_t>(mag.start_y + mag.height - 1);
    const long width = right - left + 1;
    const long height = bottom - top + 1;
    set_path(at(F::path), at(F::path_hex), path);
    at(F::width) = width;
    at(F::height) = height;
    at(F::colors) = mag.colors;
    set_numbers(at(F::dot_ratio), RATIO_KEYS, {mag.ratio_v, mag.ratio_h});
    set_saver(at(F::saver), at(F::saver_hex), mag.saver);
    set_numbers(at(F::start), POINT_KEYS, {left, top});
    set_rectangle(at(F::rectangle), left, top, width, height);
    set_optional_text(at(F::user_name), at(F::user_name_hex), mag.user_name);
    set_header_text(at(F::comment), at(F::comment_hex), mag.comment);
    const auto palette_bytes = static_cast<std::size_t>(mag.colors) * 3;
    set_palette(at(F::palette), std::span(mag.palette.data(), palette_bytes));
    return line_of(object);
}

}  // namespace kelvo::report
