// Reading a Pi header from bytes: the user line, the machine-dependent
// information, where the picture data begin, the results and the end of the
// data inside a header; and writing a read header back.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/texts.h"
#include "pi/reader.h"
#include "pi/writer.h"
#include "platform/byte_stream.h"
#include "report/reports.h"
#include "support/fixtures.h"

namespace kelvo::pi {
namespace {

using kelvo::testing::Bytes;
using kelvo::testing::PiFields;
using kelvo::testing::pi_file;
using kelvo::testing::pi_header_bytes;
using enum ReadEnd;
using enum MachineInfoKind;
using kelvo::testing::sjis;
using kelvo::testing::start_point;


// What one read of a header gives a test: the parsed header, how the read ended, and the text a
// user would see. The text is in Shift JIS, so expectations written in UTF-8 go through sjis()
// first.
struct ReadOutcome {
    ReadEnd result = ReadEnd::READ_OK;
    std::optional<int> exit_status;  // set when the read ends the run
    Header header;
    std::string output;  // the diagnostic lines, and the message of an early end
};

// Reads the bytes and shows the findings as the run driver prints them.
ReadOutcome read_bytes(const Bytes& bytes, const std::string& name = "pics/SAMPLE.PI") {
    // The stream is built on a span into this copy, so the vector must outlive the reading.
    const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    platform::ByteStream stream{std::span<const std::uint8_t>(data)};
    ReadOutcome outcome;
    const ReadResult read = read_pi_header(outcome.header, name, stream);
    outcome.result = read.end;
    // Diagnostics come first and the end-of-data message last. An exact comparison of output
    // therefore also checks their order.
    for (const Diagnostic d : read.diagnostics) outcome.output += report::diagnostic_line({}, name, d);
    // Only an early end sets exit_status. A flawed header or a wrong signature leaves it empty,
    // which is why the tests check it apart from the result.
    if (read.end == READ_EARLY_END) {
        outcome.output += cli::texts::UNEXPECTED_EOF;
        outcome.exit_status = 1;
    }
    return outcome;
}

TEST(ReadPiHeader, SplitsTheUserLine) {
    struct Case {
        std::string comment;  // as stored in the file
        // An empty optional means the comment has no user line, while an empty string means there
        // is one with no name, as in "User:\r\nhello".
        std::optional<std::string> user;
        std::string proper;
    };
    // The prefix must stand at the very start, in exactly this case and with its colon. CR LF, LF
    // or CR ends the line, and just one such end is removed: in "User:ME\r\r\nhello" the first CR
    // ends the line and "\r\nhello" is left as the comment. Blanks around the name are kept.
    const std::vector<Case> cases = {
        {"User:ME\r\nhello", "ME", "hello"},
        {"User:ME\nhello", "ME", "hello"},
        {"User:ME\rhello", "ME", "hello"},
        {"User:ME", "ME", ""},
        {"User:ME\r\n", "ME", ""},
        {"User:\r\nhello", "", "hello"},
        {"User:\r\n", "", ""},
        {"User:", "", ""},
        {"User:ME\r\r\nhello", "ME", "\r\nhello"},   // one line end only
        {"User:ME\n\r\nhello", "ME", "\r\nhello"},
        {"User:ME\r\n\r\nhello", "ME", "\r\nhello"},
        {"User:ME\n\nhello", "ME", "\nhello"},
        {"User: TARO \r\nx", " TARO ", "x"},
        {"User:User:X\r\ny", "User:X", "y"},
        {"User:\x88\x9f\x83\x5c\r\nhi", "\x88\x9f\x83\x5c", "hi"},
        {"user:ME\r\nhello", std::nullopt, "user:ME\r\nhello"},
        {"USER:ME\r\nhello", std::nullopt, "USER:ME\r\nhello"},
        {"User ME\r\nhello", std::nullopt, "User ME\r\nhello"},
        {"User", std::nullopt, "User"},
        {" User:ME\r\nhello", std::nullopt, " User:ME\r\nhello"},
        {"hello\r\nUser:ME", std::nullopt, "hello\r\nUser:ME"},
        {"", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("comment \"" + c.comment + "\"");
        PiFields f;
        f.comment = c.comment;
        const ReadOutcome r = read_bytes(pi_file(f));
        ASSERT_FALSE(r.exit_status);
        EXPECT_EQ(r.result, READ_OK);
        EXPECT_EQ(r.output, "");
        EXPECT_EQ(r.header.user_name, c.user);
        EXPECT_EQ(r.header.comment, c.proper);
        // The 7 is the five bytes of "User:" plus a CR LF, whatever line end the file holds.
        // "User:ME\nhello" thus gives 9, although its user line takes only 8 bytes in the file.
        EXPECT_EQ(r.header.user_line_length(), c.user ? c.user->size() + 7 : 0);
        // The offset counts the bytes as stored, not the length the user line would have when
        // written back.
        EXPECT_EQ(r.header.data_offset, static_cast<std::int64_t>(pi_header_bytes(f).size()));
    }
}

TEST(ReadPiHeader, MachineDependentInformation) {
    struct Case {
        std::string what;
        Bytes info;
        MachineInfoKind kind;
        std::int16_t start_x;
        std::int16_t start_y;
    };
    // Only exactly five bytes starting with 01 count as a start point record. The coordinates are
    // nevertheless taken from bytes 1 to 4, high byte first, as soon as five bytes are there,
    // whatever the kind: 02 00 20 00 10 is unknown but gives 32 and 16. Shorter information gives
    // 0 and 0. Values above 32767 turn negative, so 0x8000 reads as -32768. The explicit lengths
    // keep the literals from ending at their first zero byte.
    const std::vector<Case> cases = {
        {"none", "", MACHINE_INFO_NONE, 0, 0},
        {"start point record", start_point(32, 16), MACHINE_INFO_START, 32, 16},
        {"5 bytes starting 02", Bytes("\x02\x00\x20\x00\x10", 5), MACHINE_INFO_UNKNOWN, 32, 16},
        {"5 bytes starting 00", Bytes("\x00\x01\x02\x03\x04", 5), MACHINE_INFO_UNKNOWN, 0x0102,
         0x0304},
        {"6 bytes starting 01", start_point(32, 16) + "\xff", MACHINE_INFO_UNKNOWN, 32, 16},
        {"4 bytes starting 01", Bytes("\x01\x00\x20\x00", 4), MACHINE_INFO_UNKNOWN, 0, 0},
        {"3 bytes", Bytes("\x01\x00\x20", 3), MACHINE_INFO_UNKNOWN, 0, 0},
        {"1 byte", Bytes("\x01", 1), MACHINE_INFO_UNKNOWN, 0, 0},
        {"start point above 32767", start_point(0x8000, 0xFFFF), MACHINE_INFO_START, -32768, -1},
        {"100 bytes", Bytes("\x01\x12\x34\x56\x78", 5) + Bytes(95, 'z'), MACHINE_INFO_UNKNOWN,
         0x1234, 0x5678},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PiFields f;
        f.machine_info = c.info;
        // The two bytes of each size differ, so a swapped byte order or a wrong skip over the
        // information would show in width or height.
        f.width = 0x1234;
        f.height = 0xFEDC;
        const ReadOutcome r = read_bytes(pi_file(f));
        ASSERT_FALSE(r.exit_status);
        EXPECT_EQ(r.result, READ_OK);
        EXPECT_EQ(r.header.machine_info_kind, c.kind);
        EXPECT_EQ(r.header.machine_info_length, c.info.size());
        EXPECT_EQ(Bytes(reinterpret_cast<const char*>(r.header.machine_info.data()), c.info.size()),
                  c.info);
        EXPECT_EQ(r.header.start_x(), c.start_x);
        EXPECT_EQ(r.header.start_y(), c.start_y);
        EXPECT_EQ(r.header.width, 0x1234);
        // The height is held as a signed 16-bit number: 0xFEDC is 65244, which becomes -292.
        EXPECT_EQ(r.header.height, static_cast<std::int16_t>(0xFEDC));
        EXPECT_EQ(r.header.data_offset, static_cast<std::int64_t>(pi_header_bytes(f).size()));
    }
}

TEST(ReadPiHeader, WhereThePictureDataBegin) {
    struct Case {
        std::string what;
        PiFields fields;
        ReadEnd result;
        std::int64_t data_offset;
        // Unlike data_offset, the header size is a signed 16-bit value and wraps for large
        // headers, so the two part ways above 32767.
        std::int16_t header_size;
        std::int16_t palette_length;
    };
    auto fields = [](std::uint8_t mode, std::uint8_t planes, std::uint16_t info_length = 0) {
        PiFields f;
        f.mode = mode;
        f.planes = planes;
        // The filler byte is not 01, so this information cannot be taken for a start point,
        // whatever its length.
        f.machine_info = Bytes(info_length, '\x07');
        return f;
    };
    PiFields with_texts = fields(0x00, 4);
    with_texts.comment = "User:ME\r\nhello";
    with_texts.hidden = "h\x1ah";
    with_texts.machine_info = start_point(1, 2);
    // A header without texts, information or palette takes 18 bytes. Four planes add 16 * 3 = 48
    // palette bytes and eight add 256 * 3 = 768; bit 7 of the mode, or another number of planes,
    // adds none. Information of 1536 bytes or more makes the header flawed but is still skipped in
    // full, so the offset stays right. With 40000 bytes the offset is 40066, while the header size
    // wraps to 40066 - 65536 = -25470.
    const std::vector<Case> cases = {
        {"16 colours", fields(0x00, 4), READ_OK, 66, 66, 48},
        {"256 colours", fields(0x00, 8), READ_OK, 786, 786, 768},
        {"16 colours, bit 7", fields(0x80, 4), READ_OK, 18, 18, 0},
        {"256 colours, bit 7", fields(0x80, 8), READ_OK, 18, 18, 0},
        {"other mode bits", fields(0x7F, 4), READ_OK, 66, 66, 48},
        {"1 plane", fields(0x00, 1), READ_FLAWED, 18, 18, 0},
        {"0 planes", fields(0x00, 0), READ_FLAWED, 18, 18, 0},
        {"texts and a start point", with_texts, READ_OK, 18 + 14 + 3 + 5 + 48,
         18 + 14 + 3 + 5 + 48, 48},
        {"1535 bytes of information", fields(0x00, 4, 1535), READ_OK, 66 + 1535, 66 + 1535, 48},
        {"1536 bytes of information", fields(0x00, 4, 1536), READ_FLAWED, 66 + 1536, 66 + 1536,
         48},
        {"40000 bytes of information", fields(0x00, 4, 40000), READ_FLAWED, 40066,
         static_cast<std::int16_t>(40066 - 65536), 48},
        {"65535 bytes of information", fields(0x00, 8, 65535), READ_FLAWED, 66321, 66321 - 65536,
         768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PiFields f = c.fields;
        f.width = 320;
        f.height = 200;
        const ReadOutcome r = read_bytes(pi_file(f));
        ASSERT_FALSE(r.exit_status);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.header.data_offset, c.data_offset);
        EXPECT_EQ(r.header.header_size(), c.header_size);
        EXPECT_EQ(r.header.palette_length, c.palette_length);
        EXPECT_EQ(r.header.width, 320);
        EXPECT_EQ(r.header.height, 200);
        EXPECT_EQ(r.header.planes, f.planes);
        EXPECT_EQ(r.header.mode_byte, f.mode);
        // The palette is the last part of the header, so its bytes are the palette_length bytes
        // just before data_offset.
        const Bytes file = pi_file(f);
        EXPECT_EQ(Bytes(reinterpret_cast<const char*>(r.header.palette.data()),
                        static_cast<std::size_t>(c.palette_length)),
                  file.substr(static_cast<std::size_t>(c.data_offset) -
                                  static_cast<std::size_t>(c.palette_length),
                              static_cast<std::size_t>(c.palette_length)));
    }
}

TEST(ReadPiHeader, ResultsAndDiagnostics) {
    struct Case {
        std::string what;
        Bytes bytes;
        ReadEnd result;
        std::string output;  // UTF-8
    };
    // Applies one change to default fields, so each case below differs from a clean header only in
    // what it names.
    auto with = [](auto change) {
        PiFields f;
        change(f);
        return pi_file(f);
    };
    // Each length limit has a case on both sides: 4095 and 4096 bytes for the comment, 511 and 512
    // for the hidden one. A zero byte in the comment gives one line per occurrence but leaves the
    // result READ_OK. The lines show the name without its folder and extension, padded with
    // blanks.
    const std::vector<Case> cases = {
        {"a clean header", with([](PiFields&) {}), READ_OK, ""},
        {"lower-case signature", Bytes("pi") + pi_file(PiFields{}).substr(2), READ_NOT_PI,
         "SAMPLE   : Piファイルでない\n"},
        {"signature PI", Bytes("PI") + pi_file(PiFields{}).substr(2), READ_NOT_PI,
         "SAMPLE   : Piファイルでない\n"},
        {"only a wrong signature", Bytes("MA"), READ_NOT_PI, "SAMPLE   : Piファイルでない\n"},
        {"three zero bytes in the comment",
         with([](PiFields& f) { f.comment = Bytes("a\0b\0\0c", 6); }), READ_OK,
         "SAMPLE   : コメントの途中に文字コード 0 が現れた\n"
         "SAMPLE   : コメントの途中に文字コード 0 が現れた\n"
         "SAMPLE   : コメントの途中に文字コード 0 が現れた\n"},
        {"comment of 4095 bytes", with([](PiFields& f) { f.comment = Bytes(4095, 'c'); }), READ_OK,
         ""},
        {"comment of 4096 bytes", with([](PiFields& f) { f.comment = Bytes(4096, 'c'); }),
         READ_FLAWED, "SAMPLE   : コメントが長すぎる\n"},
        {"hidden comment of 511 bytes", with([](PiFields& f) { f.hidden = Bytes(511, 'h'); }),
         READ_OK, ""},
        {"hidden comment of 512 bytes", with([](PiFields& f) { f.hidden = Bytes(512, 'h'); }),
         READ_FLAWED, "SAMPLE   : 隠れコメントが長すぎる\n"},
        {"3 planes", with([](PiFields& f) { f.planes = 3; }), READ_FLAWED,
         "SAMPLE   : 16色,256色以外のPiファイル？\n"},
        {"information of 1536 bytes", with([](PiFields& f) { f.machine_info = Bytes(1536, 'm'); }),
         READ_FLAWED, "SAMPLE   : 機種依存情報がおおすぎる\n"},
        {"two problems", with([](PiFields& f) {
             // Both texts are expected, so the first flaw must not stop the reading before the
             // planes are checked.
             f.hidden = Bytes(600, 'h');
             f.planes = 1;
         }),
         READ_FLAWED, "SAMPLE   : 隠れコメントが長すぎる\nSAMPLE   : 16色,256色以外のPiファイル？\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ReadOutcome r = read_bytes(c.bytes);
        ASSERT_FALSE(r.exit_status);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.output, sjis(c.output));
    }
    // The stored parts of a long comment and a comment with zero bytes.
    PiFields f;
    // An overlong comment is cut to its first 4096 bytes rather than dropped.
    f.comment = Bytes(5000, 'c');
    EXPECT_EQ(read_bytes(pi_file(f)).header.comment, Bytes(4096, 'c'));
    // The 13 bytes include two zero bytes, one in the user name and one in the comment proper.
    // Both are left out of what is stored, giving "ME" and "ab".
    f.comment = Bytes("User:M\0E\r\na\0b", 13);
    const ReadOutcome r = read_bytes(pi_file(f));
    EXPECT_EQ(r.header.user_name, "ME");
    EXPECT_EQ(r.header.comment, "ab");
}

// Every byte of a header is needed: the data ending after any of them ends
// the run with status 1 and the one message, nothing else.
TEST(ReadPiHeader, EndOfDataAnywhereInTheHeader) {
    PiFields small;
    small.comment = "User:ME\r\nhi";
    small.hidden = "h";
    small.ratio_v = 1;
    small.ratio_h = 2;
    small.machine_info = start_point(32, 16);
    PiFields large;
    large.planes = 8;
    large.machine_info = "\x02\x01\x02";
    PiFields bare;
    bare.mode = 0x80;
    // Between them the three headers hold both texts, a start point record, unknown information, a
    // 256-colour palette and no palette, so the cuts fall inside each of these parts.
    const std::vector<PiFields> headers = {small, large, bare};
    const std::string eof_message = sjis("EOFがおかしな位置に現れた\n");
    for (const PiFields& f : headers) {
        const Bytes header = pi_header_bytes(f);
        // The full length is left out of the loop because a complete header with no picture data
        // behind it is a good read, as checked after the loop.
        for (std::size_t length = 0; length < header.size(); ++length) {
            SCOPED_TRACE("header of " + std::to_string(header.size()) + " bytes cut to " +
                         std::to_string(length));
            const ReadOutcome r = read_bytes(header.substr(0, length));
            // An empty optional is unequal to 1, so a read that wrongly succeeds fails here, and
            // the break below then keeps one fault from filling the log.
            EXPECT_EQ(r.exit_status, 1);
            EXPECT_EQ(r.output, eof_message);
            if (!r.exit_status) break;  // one report per header is enough
        }
        const ReadOutcome whole = read_bytes(header);
        EXPECT_FALSE(whole.exit_status);
        EXPECT_EQ(whole.result, READ_OK);
        EXPECT_EQ(whole.header.data_offset, static_cast<std::int64_t>(header.size()));
    }
}

Bytes as_bytes(const std::vector<std::uint8_t>& v) { return Bytes(v.begin(), v.end()); }

// Leaves out data_offset on purpose: writing back can lengthen the user line, so two headers with
// equal fields may differ in it. The caller checks the offset against the encoded size instead. A
// field added to Header must be added here too, or the round trip will not cover it.
void expect_same_fields(const Header& a, const Header& b) {
    EXPECT_EQ(a.mode_byte, b.mode_byte);
    EXPECT_EQ(a.planes, b.planes);
    EXPECT_EQ(a.ratio_v, b.ratio_v);
    EXPECT_EQ(a.ratio_h, b.ratio_h);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.start_x(), b.start_x());
    EXPECT_EQ(a.start_y(), b.start_y());
    EXPECT_EQ(a.machine_info_kind, b.machine_info_kind);
    EXPECT_EQ(a.machine_info_length, b.machine_info_length);
    EXPECT_EQ(a.machine_info, b.machine_info);
    EXPECT_EQ(a.saver, b.saver);
    EXPECT_EQ(a.comment, b.comment);
    EXPECT_EQ(a.hidden_comment, b.hidden_comment);
    EXPECT_EQ(a.user_name, b.user_name);
    EXPECT_EQ(a.palette_length, b.palette_length);
    EXPECT_EQ(a.palette, b.palette);
}

TEST(EncodeHeader, WritesBackWhatWasRead) {
    struct Case {
        std::string what;
        PiFields fields;
        // Differs from the comment in the fields only where the user line ended in something other
        // than CR LF.
        Bytes written_comment;  // the comment as written back
    };
    auto fields = [](std::string comment) {
        PiFields f;
        f.comment = std::move(comment);
        // The literal is split because the d and e of "den" are hexadecimal digits and would
        // otherwise be read as part of the \x1a escape.
        f.hidden = "hid\x1a" "den";
        f.mode = 0x05;
        f.ratio_v = 2;
        f.ratio_h = 1;
        f.saver = "X68K";
        f.machine_info = start_point(640, 32);
        f.width = 0xFFFF;
        f.height = 1;
        return f;
    };
    PiFields full = fields("plain comment\r\nsecond line");
    full.planes = 8;
    PiFields no_palette = fields("");
    no_palette.mode = 0x80;
    // Three bytes are too few for a start point, so this information must survive as raw bytes.
    no_palette.machine_info = Bytes("\x02\x00\x00", 3);
    PiFields zero_saver = fields("x");
    // The saver name is a field of four bytes, and the zeros inside it must come back unchanged. A
    // plain literal would end at the first of them, hence the length.
    zero_saver.saver = Bytes("A\0\0B", 4);
    // The user line is written with CR LF whatever ended it in the file, even if nothing did:
    // "User:ME" becomes "User:ME\r\n". A comment without a user line keeps its own line ends, so
    // the LF in "user:ME\nhello" stays.
    const std::vector<Case> cases = {
        {"CR LF user line", fields("User:ME\r\nhello"), "User:ME\r\nhello"},
        {"empty user name", fields("User:\r\nhello"), "User:\r\nhello"},
        {"lone LF", fields("User:ME\nhello"), "User:ME\r\nhello"},
        {"lone CR", fields("User:ME\rhello"), "User:ME\r\nhello"},
        {"no line end", fields("User:ME"), "User:ME\r\n"},
        {"no user line", fields("user:ME\nhello"), "user:ME\nhello"},
        {"256 colours", full, "plain comment\r\nsecond line"},
        {"no palette, unknown information", no_palette, ""},
        {"zero bytes in the saver name", zero_saver, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes original = pi_header_bytes(c.fields);
        const ReadOutcome first = read_bytes(pi_file(c.fields));
        ASSERT_EQ(first.result, READ_OK);
        const Bytes encoded = as_bytes(encode_header(first.header));

        PiFields expected_fields = c.fields;
        expected_fields.comment = c.written_comment;
        // The comparison is byte for byte with a header built from the same fields, so only the
        // end of the user line may have changed.
        EXPECT_EQ(encoded, pi_header_bytes(expected_fields));
        EXPECT_EQ(encoded.size(), first.header.written_size());
        // The encoded header may grow only by what the comment gained: 1 byte for a lone LF or CR,
        // 2 for a missing line end, 0 otherwise. Picture data placed behind it would move by that
        // amount.
        EXPECT_EQ(static_cast<std::int64_t>(encoded.size()) - first.header.data_offset,
                  static_cast<std::int64_t>(c.written_comment.size() - c.fields.comment.size()));
        EXPECT_EQ(first.header.data_offset, static_cast<std::int64_t>(original.size()));

        // Reading the encoded bytes back shows that the normalised user line splits into the same
        // name and comment as the original did.
        const ReadOutcome second = read_bytes(encoded);
        ASSERT_EQ(second.result, READ_OK);
        expect_same_fields(second.header, first.header);
        EXPECT_EQ(second.header.data_offset, static_cast<std::int64_t>(encoded.size()));
    }
}

}  // namespace
}  // namespace kelvo::pi
