#include "report/json.h"

#include <algorithm>  // min
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>  // move
#include <vector>

#include <nlohmann/json.hpp>

#include "names/chars.h"
#include "text/encoding.h"

namespace kelvo::report {

namespace {

// Keys stay in the order they are put, so that every line reads alike.
using Json = nlohmann::ordered_json;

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

// `key` holds the text as UTF-8; `key`_hex its exact bytes when the text
// could not give them (null otherwise).
void put_text(Json& object, const std::string& key, std::string_view bytes) {
    const text::Decoded decoded = text::from_cp932(bytes);
    object[key] = decoded.utf8;
    object[key + "_hex"] = decoded.exact ? Json(nullptr) : Json(hex_of(bytes));
}

void put_optional_text(Json& object, const std::string& key,
                       const std::optional<std::string>& bytes) {
    if (bytes) {
        put_text(object, key, *bytes);
    } else {
        object[key] = nullptr;
        object[key + "_hex"] = nullptr;
    }
}

// A name that is UTF-8 stays as it is; any other is code page 932.
void put_path(Json& object, const std::string& path) {
    if (names::rule_of(path) == names::TextRule::utf8) {
        object["path"] = path;
        object["path_hex"] = nullptr;
        return;
    }
    put_text(object, "path", path);
}

// The four bytes of a saver name, shown up to a zero byte as the reports
// show them; when that drops bytes, the hex keeps all four.
void put_saver(Json& object, const std::array<char, 5>& saver) {
    const std::string_view all(saver.data(), 4);
    const std::string_view shown = all.substr(0, all.find('\0'));
    put_text(object, "saver", shown);
    if (shown.size() != all.size()) object["saver_hex"] = hex_of(all);
}

// Entries of red, green and blue bytes as "#rrggbb", the bytes as stored.
Json palette_of(std::span<const std::uint8_t> bytes) {
    Json entries = Json::array();
    for (std::size_t i = 0; i + 3 <= bytes.size(); i += 3) {
        std::string colour = "#";
        append_hex(colour, as_chars(bytes.subspan(i, 3)));
        entries.push_back(std::move(colour));
    }
    return entries;
}

Json ratio_of(std::int16_t vertical, std::int16_t horizontal) {
    return Json{{"vertical", vertical}, {"horizontal", horizontal}};
}

Json point_of(long x, long y) { return Json{{"x", x}, {"y", y}}; }

// Corners, both inclusive: the start point and start + size - 1, without the
// 16-bit wrap of the reports.
Json rectangle_of(long left, long top, long width, long height) {
    return Json{{"left", left}, {"top", top}, {"right", left + width - 1},
                {"bottom", top + height - 1}};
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

Json diagnostics_of(const std::vector<pi::Diagnostic>& diagnostics) {
    Json list = Json::array();
    for (const pi::Diagnostic diagnostic : diagnostics) {
        list.push_back(Json{{"code", diagnostic_code(diagnostic)},
                            {"text", text::from_cp932(pi::diagnostic_text(diagnostic)).utf8}});
    }
    return list;
}

Json machine_info_of(const pi::Header& header) {
    const std::size_t length = header.machine_info_length;
    const bool start = header.machine_info_kind == pi::MachineInfoKind::MACHINE_INFO_START;
    const std::span<const std::uint8_t> kept(header.machine_info.data(),
                                             std::min(length, header.machine_info.size()));
    return Json{{"length", length},
                {"kind", kind_code(header.machine_info_kind)},
                {"start", start ? point_of(unsigned_16(header.start_x), unsigned_16(header.start_y))
                                : Json(nullptr)},
                {"hex", length == 0 ? Json(nullptr) : Json(hex_of(as_chars(kept)))}};
}

// The fields of a header read to its end.
void put_header(Json& object, const pi::Header& header) {
    const long width = unsigned_16(header.width);
    const long height = unsigned_16(header.height);
    object["header_size"] = header.data_offset;
    object["data_offset"] = header.data_offset;
    object["width"] = width;
    object["height"] = height;
    object["colors"] = header.planes == 8 ? 256 : 16;
    object["planes"] = header.planes;
    object["dot_ratio"] = ratio_of(header.ratio_v, header.ratio_h);
    put_saver(object, header.saver);
    object["mode"] = header.mode_byte;
    object["rectangle"] =
        rectangle_of(unsigned_16(header.start_x), unsigned_16(header.start_y), width, height);
    object["machine_info"] = machine_info_of(header);
    put_optional_text(object, "user_name", header.user_name);
    put_text(object, "comment", header.comment);
    put_text(object, "hidden_comment", header.hidden_comment);
    const auto palette_bytes = static_cast<std::size_t>(header.palette_length);
    object["palette"] = palette_bytes == 0
                            ? Json(nullptr)
                            : palette_of(std::span(header.palette.data(), palette_bytes));
}

// The same keys, all null, for a header that was not read to its end.
void put_no_header(Json& object) {
    for (const char* key :
         {"header_size", "data_offset", "width", "height", "colors", "planes", "dot_ratio", "saver",
          "saver_hex", "mode", "rectangle", "machine_info", "user_name", "user_name_hex", "comment",
          "comment_hex", "hidden_comment", "hidden_comment_hex", "palette"}) {
        object[key] = nullptr;
    }
}

std::string line_of(const Json& object) { return object.dump() + '\n'; }

}  // namespace

std::string header_json(const std::string& path, const pi::Header& header,
                        const pi::ReadResult& result) {
    Json object;
    object["format"] = "pi";
    put_path(object, path);
    object["read_end"] = read_end_code(result.end);
    object["diagnostics"] = diagnostics_of(result.diagnostics);
    const bool read_whole =
        result.end == pi::ReadEnd::READ_OK || result.end == pi::ReadEnd::READ_FLAWED;
    if (read_whole) {
        put_header(object, header);
    } else {
        put_no_header(object);
    }
    return line_of(object);
}

std::string mag_json(const std::string& path, const formats::MagHeader& mag) {
    // The header keeps the size as end + 1 - start in 16 bits; the corners
    // are the file's unsigned words.
    const long left = unsigned_16(mag.start_x);
    const long top = unsigned_16(mag.start_y);
    const long right = static_cast<std::uint16_t>(mag.start_x + mag.width - 1);
    const long bottom = static_cast<std::uint16_t>(mag.start_y + mag.height - 1);
    const long width = right - left + 1;
    const long height = bottom - top + 1;
    Json object;
    object["format"] = "mag";
    put_path(object, path);
    object["width"] = width;
    object["height"] = height;
    object["colors"] = mag.colors;
    object["dot_ratio"] = ratio_of(mag.ratio_v, mag.ratio_h);
    put_saver(object, mag.saver);
    object["start"] = point_of(left, top);
    object["rectangle"] = rectangle_of(left, top, width, height);
    put_optional_text(object, "user_name", mag.user_name);
    put_text(object, "comment", mag.comment);
    const auto palette_bytes = static_cast<std::size_t>(mag.colors) * 3;
    object["palette"] = palette_of(std::span(mag.palette.data(), palette_bytes));
    return line_of(object);
}

}  // namespace kelvo::report
