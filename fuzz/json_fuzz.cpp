// Writes the --json line of arbitrary bytes read as a Pi file under an
// arbitrary name, and parses it back with nlohmann/json: every line is one
// valid JSON object ending in a line feed, holds no raw control character,
// gives back the name's exact bytes (from "path_hex" when present, else
// "path") and each header text as converted, with its "_hex" exactly when
// the conversion lost bytes.
#include <cstdint>
#include <cstdio>   // fprintf
#include <cstdlib>  // abort
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pi/header.h"
#include "pi/reader.h"
#include "platform/byte_stream.h"
#include "report/json.h"
#include "text/encoding.h"

namespace {

using namespace kelvo;
using nlohmann::json;

[[noreturn]] void fail(const char* what, const std::string& line) {
    std::fprintf(stderr, "json_fuzz: %s\n%s", what, line.c_str());
    std::abort();
}

std::string from_hex(const std::string& digits) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

// Nothing a terminal would obey reaches the line as it is: no C0 control,
// no DEL, no C1 control (U+0080 to U+009F, 0xC2 0x80 to 0xC2 0x9F).
bool holds_raw_control(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if (byte < 0x20 && !(byte == '\n' && i + 1 == line.size())) return true;
        if (byte == 0x7F) return true;
        if (byte == 0xC2 && i + 1 < line.size()) {
            const auto next = static_cast<unsigned char>(line[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

// The name under `key` as a reader opens it: its exact bytes when the
// "_hex" sibling is there, else the text itself.
std::string exact_bytes(const json& object, const std::string& key) {
    const json& hex = object.at(key + "_hex");
    return hex.is_null() ? object.at(key).get<std::string>() : from_hex(hex.get<std::string>());
}

// A header text is its conversion; "_hex" holds its exact bytes exactly
// when the conversion lost some.
void check_text(const json& object, const std::string& key, std::string_view bytes,
                const std::string& line) {
    const text::Decoded decoded = text::from_cp932(bytes);
    if (object.at(key) != decoded.utf8) fail("a text differs", line);
    const json& hex = object.at(key + "_hex");
    if (hex.is_null() != decoded.exact) fail("a text's _hex is there when it should not be", line);
    if (!hex.is_null() && from_hex(hex.get<std::string>()) != bytes) {
        fail("a text's exact bytes differ", line);
    }
}

}  // namespace

// The first byte gives the length of the name (up to 63 bytes, taken from
// the input behind it); the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t name_length = std::min<std::size_t>(data[0] % 64, size - 1);
    const std::string name(reinterpret_cast<const char*>(data + 1), name_length);
    const std::span<const std::uint8_t> file(data + 1 + name_length, size - 1 - name_length);

    pi::Header header;
    platform::ByteStream input(file);
    const pi::ReadResult result = pi::read_pi_header(header, name, input);
    report::JsonWriter writer;
    const std::string line = writer.header_line(name, std::nullopt, header, result);

    if (line.empty() || line.back() != '\n') fail("the line does not end in a line feed", line);
    if (holds_raw_control(line)) fail("a control character is not escaped", line);
    json object;
    try {
        object = json::parse(line);
    } catch (const json::exception& e) {
        fail(e.what(), line);
    }
    if (!object.is_object()) fail("the line is no object", line);
    if (exact_bytes(object, "path") != name) fail("path and path_hex do not give the name", line);
    const bool read_whole =
        result.end == pi::ReadEnd::READ_OK || result.end == pi::ReadEnd::READ_FLAWED;
    if (object.at("diagnostics").size() != result.diagnostics.size()) {
        fail("the diagnostics differ", line);
    }
    if (!read_whole) {
        if (!object.at("comment").is_null()) fail("a header not read whole has a comment", line);
        return 0;
    }
    check_text(object, "comment", header.comment, line);
    check_text(object, "hidden_comment", header.hidden_comment, line);
    if (header.user_name) check_text(object, "user_name", *header.user_name, line);
    return 0;
}
