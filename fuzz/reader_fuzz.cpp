// Reads arbitrary bytes as a Pi header, builds all three reports from the
// result, and checks that a header read without problems comes back the same
// after it is encoded and read again, as a save followed by a listing would.
#include <cstdint>
#include <cstdio>   // fprintf
#include <cstdlib>  // abort
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "names/chars.h"
#include "pi/header.h"
#include "pi/reader.h"
#include "pi/writer.h"
#include "platform/byte_stream.h"
#include "report/reports.h"

namespace {

using namespace kelvo;

struct Reports {
    std::string line;
    std::string comment;
    std::string detail;
    bool operator==(const Reports&) const = default;
};

// Both sides a user may see: Shift-JIS bytes, and UTF-8 with colours.
const text::Style SHIFT_JIS{};
const text::Style UTF8{text::Encoding::utf8, true};

Reports reports_of(const pi::Header& header, const text::Style& style = SHIFT_JIS) {
    return {report::header_line(style, header), report::comment_line(style, header),
            report::header_detail(style, header, report::FILE_LABEL)};
}

// How the read ended, and every diagnostic reported as a line.
pi::ReadEnd read(pi::Header& header, std::span<const std::uint8_t> bytes) {
    platform::ByteStream input(bytes);
    const pi::ReadResult result = pi::read_pi_header(header, "FUZZ.PI", input);
    for (const pi::Diagnostic d : result.diagnostics) {
        static_cast<void>(report::diagnostic_line(SHIFT_JIS, header.file_name, d));
    }
    return result.end;
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "reader_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using enum pi::ReadEnd;
    pi::Header header;
    const pi::ReadEnd result = read(header, {data, size});
    if (result == READ_EARLY_END || result == READ_NOT_PI) return 0;
    // Every header read whole is reported, flawed ones too; in UTF-8 every
    // byte of a header must come out as valid UTF-8.
    static_cast<void>(reports_of(header));
    const Reports utf8 = reports_of(header, UTF8);
    for (const std::string* text : {&utf8.line, &utf8.comment, &utf8.detail}) {
        if (!names::is_valid_utf8(*text)) fail("a UTF-8 report is no valid UTF-8");
    }
    if (static_cast<std::uint64_t>(header.data_offset) > size) fail("data begin behind the end");
    if (result != READ_OK) return 0;

    // Only headers read without problems are ever saved.
    const std::vector<std::uint8_t> encoded = pi::encode_header(header);
    if (encoded.size() != header.written_size()) fail("written_size differs from the encoding");
    pi::Header again;
    const pi::ReadEnd second = read(again, encoded);
    if (second == READ_EARLY_END) fail("the encoded header ends early");
    if (second == READ_NOT_PI) fail("the encoded header is no Pi header");
    if (static_cast<std::size_t>(again.data_offset) != encoded.size()) {
        fail("the encoded header reads back with another length");
    }
    // Zero bytes of a comment are left out on reading, so the header size
    // may shrink; everything else must read back the same.
    header.data_offset = again.data_offset;
    if (reports_of(header) != reports_of(again)) fail("the reports differ after a round trip");
    // The user line is always written with CR LF, so it may grow by up to two
    // bytes and push a comment that just fitted to the reader's limit; no
    // other part of a header can grow.
    const std::size_t whole_comment = header.user_line_length() + header.comment.size();
    if (second != READ_OK && whole_comment < pi::COMMENT_CAPACITY) {
        fail("the encoded header has a problem the original had not");
    }
    return 0;
}
