// --check and --png through the built binary: the line of every file
// (whole, or damaged and where) in Shift-JIS and UTF-8, the exit status, the
// "picture" member of --json, MAG files found every way, and PNG files whose
// pixels, read back with libpng, are the decoded dots; an existing PNG file
// is kept unless asked, and no temporary name stays behind.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/stat.h>  // mkdir, chmod
#include <unistd.h>    // symlink
#include <zlib.h>      // compress2, for the sizes a PNG's rows can have

#include <algorithm>  // min_element, max_element
#include <map>
#include <sstream>
#include <tuple>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/picture_decoding.h"
#include "support/picture_encoder.h"
#include "support/png_reading.h"

namespace kelvo::testing {
namespace {

using json = nlohmann::json;
using Args = std::vector<std::string>;

// Given to run_kelvo for a run that must speak UTF-8. Runs without it are compared with sjis(...)
// text, so leaving it out changes the expected bytes, and in the diagnostic tests also the stream
// a message lands on. Tests that need more settings copy it and change the copy.
const RunOptions UTF8{.env = {{"KELVO_ENCODING", "utf-8"}}};

// Dots that change from row to row, so that a cut stops inside the picture.
Dots noise(std::uint32_t width, std::uint32_t height, std::uint16_t colors) {
    // The modulo keeps each value below `colors`, so a dot never names a colour the picture lacks.
    // With 16 colours, dot (1,1) is (7 + 3 + 0) % 16 = 10 and dot (2,1) is (14 + 3 + 15) % 16 = 0.
    // No randomness is involved, so a failing test fails the same way again.
    return make_dots(width, height, colors, [colors](std::uint32_t x, std::uint32_t y) {
        return static_cast<std::uint8_t>((x * 7 + y * y * 3 + (x ^ y) * 5) % colors);
    });
}

// A Pi picture whose data stop halfway.
Bytes cut_pi(const Dots& dots) {
    // The header stays complete and still claims the full height; only the data are halved. The
    // damage is therefore found while decoding, not while reading the header, and the size of the
    // returned file is the offset at which the data run out.
    PiFields fields = pi_fields_for(dots);
    const Bytes data = encode_pi(dots, 0).data;
    fields.data = data.substr(0, data.size() / 2);
    return pi_file(fields);
}

// The check's line: the name as found in 12 columns, then what was found.
std::string line_of(const std::string& name, const std::string& finding) {
    // The size is tested first because resize would also cut a name longer than 12 bytes. "T.MAG"
    // gets seven spaces, while a longer path would go through unchanged. The width is counted in
    // bytes.
    std::string padded = name;
    if (padded.size() < 12) padded.resize(12, ' ');
    return padded + " : " + finding + "\n";
}

// What the check says of an undamaged picture: the height stands on both sides of the slash, as in
// 40/40. Tests also compare a finding with whole(1) to tell which exit status to expect.
std::string whole(std::uint32_t height) {
    return "完全です      " + std::to_string(height) + "/" + std::to_string(height) + "行";
}

// The first half of a damaged picture's finding. It ends in two spaces because the caller appends
// the reason directly behind it. A damaged line can still show full rows, as 1/1 does for a MAG
// file whose header claims too many pixel bytes.
std::string rows(std::uint32_t decoded, std::uint32_t height) {
    return "壊れています  " + std::to_string(decoded) + "/" + std::to_string(height) + "行  ";
}

// Overwrites four bytes in place, lowest byte first: 300 (0x12C) becomes 2C 01 00 00. The bytes
// must already exist, since nothing is extended here, and bits of `value` above the lowest 32 are
// dropped.
void put_long_le(Bytes& bytes, std::size_t at, std::size_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A MAG file of one row of 8 dots (two units, one flag byte) with the
// sections given; `pixel_size` is the size its header claims for the pixel
// data (by default the bytes given).
struct HandMag {
    // One bit per pair of units, highest bit first. A set bit makes the decoder fetch a byte from
    // flag B; a clear one leaves both units to be read from the pixel data. That is why a zero
    // byte here goes with an empty flag B.
    Bytes flag_a;
    Bytes flag_b;
    // Two bytes for each unit that is not copied, so a row of two such units needs four, as in
    // "ABCD".
    Bytes pixels;
    // Set only to make the header disagree with the bytes present, such as a claim of 100 where
    // four follow.
    std::optional<std::size_t> pixel_size;
};

// Where the header block of a MAG file of these fields starts: behind the
// signature, machine name, user name field, blank, comment and 0x1A.
std::size_t mag_block(const MagFields& fields) { return 33 + fields.comment.size(); }

// Builds the file from mag_file's header and then repoints that header at the sections given.
// Sections are laid down in the order flag A, flag B, pixels, with nothing between them, and the
// offset sums below depend on that order.
Bytes hand_mag(const HandMag& hand) {
    MagFields fields;
    // Edges are inclusive, so 0 to 7 is eight dots and a bottom edge of 0 is one row.
    fields.end_x = 7;
    fields.end_y = 0;
    Bytes file = mag_file(fields);
    // Takes 11 bytes, the length of that text, off the end of what mag_file builds, so that the
    // sections can start there. If mag_file ended its files in another way, this would cut into
    // the header or leave stray bytes ahead of flag A.
    file.resize(file.size() - std::string("MAG-PICTURE").size());
    const std::size_t block = mag_block(fields);
    // Offsets in the header count from the header block, not from the start of the file, hence the
    // subtraction.
    const std::size_t a_at = file.size() - block;
    // The fields patched here are, from block + 12 on: flag A's offset, flag B's offset, flag B's
    // size, the pixels' offset and the pixels' size. With one byte in each flag section, flag B
    // lies at a_at + 1 and the pixels at a_at + 2. Flag A has no size of its own in this list.
    put_long_le(file, block + 12, a_at);
    put_long_le(file, block + 16, a_at + hand.flag_a.size());
    put_long_le(file, block + 20, hand.flag_b.size());
    put_long_le(file, block + 24, a_at + hand.flag_a.size() + hand.flag_b.size());
    put_long_le(file, block + 28, hand.pixel_size.value_or(hand.pixels.size()));
    return file + hand.flag_a + hand.flag_b + hand.pixels;
}

// The offset of the end of a hand-made MAG file's sections.
std::size_t hand_mag_end(const HandMag& hand) { return hand_mag(hand).size(); }

// ASSERT_EQ works here because the function returns void, but it leaves only this helper. When
// mkdir fails, the test is marked as failed and still goes on. Parents must be made first, as
// mkdir creates one level.
void make_folder(const TempDir& dir, const std::string& name) {
    ASSERT_EQ(::mkdir((dir / name).c_str(), 0755), 0) << name;
}

// Expects one complete JSON object per line. The newline at the end adds no empty object, and
// empty output gives an empty vector. A line that is not JSON makes json::parse throw, which fails
// the test that asked.
std::vector<json> json_lines(const Bytes& out) {
    std::vector<json> objects;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) objects.push_back(json::parse(line));
    return objects;
}

// ------------------------------------------------------------------ check

TEST(Check, ADamagedFileInAFolderAndTheStatus) {
    TempDir dir;
    const Dots dots = noise(64, 40, 16);
    const Bytes cut = cut_pi(dots);
    dir.write("CUT.PI", cut);
    dir.write("GOOD.PI", pi_picture_file({}, dots));
    // The same bytes are decoded inside the test to learn how many rows survive the cut, so the
    // expected line needs no fixed row count. The two assertions below make sure the cut really
    // falls inside the picture, neither before the first row nor after the last.
    const Decoded decoded = decode_pi_bytes(cut);
    ASSERT_GT(decoded.result.rows, 0u);
    ASSERT_LT(decoded.result.rows, 40u);
    const std::string expected =
        line_of("CUT.PI", rows(decoded.result.rows, 40) + "データがオフセット " +
                              std::to_string(cut.size()) + " で終わる") +
        line_of("GOOD.PI", whole(40));

    const RunResult sjis_run = run_kelvo(dir.path(), {"--check", "*"});
    EXPECT_EQ(sjis_run.out, sjis(expected));
    // One damaged file is enough for status 1, although GOOD.PI in the same run is whole.
    EXPECT_EQ(sjis_run.status, 1);
    const RunResult utf8_run = run_kelvo(dir.path(), {"--check", "*"}, UTF8);
    EXPECT_EQ(utf8_run.out, expected);
    EXPECT_EQ(utf8_run.status, 1);

    // The name is given in lower case and without its extension, and still finds GOOD.PI; the
    // output carries the name as it is on the disk. With the damaged file out of the run the
    // status is 0.
    const RunResult good = run_kelvo(dir.path(), {"--check", "good"}, UTF8);
    EXPECT_EQ(good.out, line_of("GOOD.PI", whole(40)));
    EXPECT_EQ(good.status, 0);
    // Nothing was written beside the pictures.
    EXPECT_EQ(dir.snapshot().size(), 2u);
}

TEST(Check, EveryTruncationOfASmallPictureIsDamaged) {
    TempDir dir;
    const Dots dots = noise(9, 5, 16);
    const Bytes file = pi_picture_file({}, dots);
    // The size of the header alone, which divides the cuts into those that end inside the header
    // and those that end in the data.
    const std::size_t header = pi_header_bytes(pi_fields_for(dots)).size();
    // The picture needs every byte up to its last code; the two padding
    // bytes behind it may go.
    for (std::size_t size = 0; size + 2 < file.size(); ++size) {
        SCOPED_TRACE(size);
        // Each pass replaces the same T.PI with a prefix of the file. As the loop runs while size
        // + 2 < file.size(), a file of 60 bytes would be tried at sizes 0 to 57.
        dir.write("T.PI", file.substr(0, size));
        const RunResult r = run_kelvo(dir.path(), {"--check", "T"}, UTF8);
        EXPECT_EQ(r.status, 1);
        // A cut inside the header gives another kind of message, so only the status is checked
        // there. From the end of the header on, the offset reported must equal the size of the
        // prefix, because offsets count from the start of the file and not from the start of the
        // data.
        if (size >= header) {
            EXPECT_NE(r.out.find("壊れています"), Bytes::npos) << r.out;
            EXPECT_NE(r.out.find("データがオフセット " + std::to_string(size) + " で終わる"),
                      Bytes::npos)
                << r.out;
        }
    }
}

TEST(Check, WhereAMagPictureStops) {
    struct Case {
        std::string what;
        HandMag mag;
        std::string finding;  // after the name
    };
    // With both flag sections empty, flag A's place is where the four pixel bytes begin. The
    // offset expected for it is therefore the end of the file less 4.
    const HandMag no_flag_a{"", "", "ABCD"};
    // The set top bit of 0x80 asks for a flag B byte that is not there. Flag B would begin and end
    // directly ahead of "ABCD", again 4 before the end of the file.
    const HandMag no_flag_b{"\x80", "", "ABCD"};
    // No flag is set, so two units of two bytes are wanted, but "AB" fills only the first. The
    // pixels run out at the end of the file and the single row does not count as decoded.
    const HandMag short_pixels{Bytes(1, '\0'), "", "AB"};
    // The last two cases fail without running out of bytes. A claimed pixel size of 100 reaches
    // beyond the file, yet the four bytes present decode the row, hence 1/1 and still damaged. In
    // the other, flag B's 0x10 tells the very first unit to copy from its left, where nothing has
    // been decoded.
    const std::vector<Case> cases = {
        {"whole", {Bytes(1, '\0'), "", "ABCD"}, whole(1)},
        {"flag A ends", no_flag_a,
         rows(0, 1) + "フラグAがオフセット " + std::to_string(hand_mag_end(no_flag_a) - 4) +
             " で終わる"},
        {"flag B ends", no_flag_b,
         rows(0, 1) + "フラグBがオフセット " + std::to_string(hand_mag_end(no_flag_b) - 4) +
             " で終わる"},
        {"pixels end", short_pixels,
         rows(0, 1) + "ピクセルがオフセット " + std::to_string(hand_mag_end(short_pixels)) +
             " で終わる"},
        {"pixels outside the file", {Bytes(1, '\0'), "", "ABCD", 100},
         rows(1, 1) + "ピクセルがファイルの外にある"},
        {"a copy from before the first unit", {"\x80", "\x10", "AB"},
         rows(0, 1) + "復号ずみの範囲の外から写している"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("T.MAG", hand_mag(c.mag));
        const RunResult r = run_kelvo(dir.path(), {"--check", "--literal", "T.MAG"}, UTF8);
        EXPECT_EQ(r.out, line_of("T.MAG", c.finding));
        // Of the cases listed only the first has whole(1) as its finding, so the others must all
        // end in status 1.
        EXPECT_EQ(r.status, c.finding == whole(1) ? 0 : 1);
    }

    // A left edge of 16 behind a right edge of 8 leaves no width to decode. The finding then has
    // no row count, which is why the line is written out here and not built with rows().
    MagFields reversed;
    reversed.start_x = 16;
    reversed.end_x = 8;
    dir.write("T.MAG", mag_file(reversed));
    const RunResult r = run_kelvo(dir.path(), {"--check", "--literal", "T.MAG"}, UTF8);
    EXPECT_EQ(r.out, line_of("T.MAG", "壊れています  右端か下端が左端か上端より前にある"));
    EXPECT_EQ(r.status, 1);
}

TEST(Check, AFileThatIsNoPiFileGetsItsDiagnostic) {
    TempDir dir;
    dir.write("JUNK.PI", "not a picture");
    // The lambda is called on the spot, so that the fields can be changed before pi_file turns
    // them into the file's bytes.
    dir.write("ODD.PI", [] {
        PiFields fields;
        fields.planes = 3;
        return pi_file(fields);
    }());
    // Ten bytes are too few for a complete header, so reading stops before there is anything to
    // decode.
    dir.write("SHORT.PI", pi_header_bytes({}).substr(0, 10));
    // On the UTF-8 side the line of a picture that cannot be decoded
    // carries the damaged line's word; the default side keeps its
    // diagnostic lines.
    const RunResult r = run_kelvo(dir.path(), {"--check", "junk", "odd"}, UTF8);
    EXPECT_EQ(r.out, line_of("JUNK.PI", "壊れています  Piファイルでない") +
                         line_of("ODD.PI", "壊れています  16色,256色以外のPiファイル？"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
    const RunResult plain = run_kelvo(dir.path(), {"--check", "junk", "odd"});
    // These lines follow the other layout: the name stands without its extension in a narrower
    // column, and there is no word for damage. line_of cannot build them, so they are spelled out.
    EXPECT_EQ(plain.out, sjis("JUNK     : Piファイルでない\nODD      : 16色,256色以外のPiファイル？\n"));
    EXPECT_EQ(plain.status, 1);
    // A header that ends early ends the run, as in a listing; a collection
    // goes on past it.
    const RunResult early = run_kelvo(dir.path(), {"--check", "short", "junk"});
    // Only the message appears and JUNK.PI gets no line, which shows that the run stopped at the
    // first name.
    EXPECT_EQ(early.out, sjis("EOFがおかしな位置に現れた\n"));
    EXPECT_EQ(early.status, 1);
    const RunResult literal =
        run_kelvo(dir.path(), {"--check", "--literal", "SHORT.PI", "JUNK.PI"}, UTF8);
    EXPECT_EQ(literal.out, line_of("SHORT.PI", "壊れています  EOFがおかしな位置に現れた") +
                               line_of("JUNK.PI", "壊れています  Piファイルでない"));
    // In a collection the early end is told twice: in the file's own line on standard output, and
    // with the name in front on standard error. JUNK.PI appears on standard output alone.
    EXPECT_EQ(literal.err, "SHORT.PI : EOFがおかしな位置に現れた\n");
    EXPECT_EQ(literal.status, 1);
}

TEST(Check, RefusedWithAnEditOrAPaletteExport) {
    TempDir dir;
    dir.write("A.PI", pi_picture_file({}, noise(8, 4, 16)));
    const Bytes before = dir.read("A.PI");
    // Each set pairs --check or --png with something that changes a header or exports a palette.
    // The order varies on purpose: --check comes first in some and behind the other option or the
    // name in others, and the refusal must be the same.
    for (const Args& args : {Args{"--check", "-uX", "A"}, Args{"--check", "-r", "A"},
                             Args{"--png=.", "-n2,1", "A"}, Args{"-lmA", "--check", "A"},
                             Args{"--check", "A", "=new comment"}}) {
        SCOPED_TRACE(args[1]);
        const RunResult r = run_kelvo(dir.path(), args, UTF8);
        EXPECT_EQ(r.err, "kelvo: --check と --png は、ヘッダの変更や -r といっしょには使えません\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 1);
    }
    // The refusal has to come before any work: the picture keeps its bytes and no PNG or palette
    // file appears beside it.
    EXPECT_EQ(dir.read("A.PI"), before);
    EXPECT_EQ(dir.snapshot().size(), 1u);
}

// ------------------------------------------------------------------- json

TEST(CheckJson, EveryObjectHasAPictureMember) {
    TempDir dir;
    const Dots dots = noise(20, 10, 256);
    PiFields fields = pi_fields_for(dots);
    // The 5 asks for five extra bytes behind the picture's data. They must be reported as
    // trailing_bytes and left out of data_bytes, which is why the expected value is the size less
    // 5.
    fields.data = encode_pi(dots, 5).data;
    dir.write("A.PI", pi_file(fields));
    const Bytes cut = cut_pi(dots);
    dir.write("B.PI", cut);
    dir.write("C.PI", "junk");
    const Decoded damaged = decode_pi_bytes(cut);

    const RunResult r = run_kelvo(dir.path(), {"--json", "--check", "*"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    const std::vector<json> objects = json_lines(r.out);
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0]["picture"],
              json::parse(R"({"status":"whole","rows":10,"data_bytes":)" +
                          std::to_string(fields.data.size() - 5) +
                          R"(,"trailing_bytes":5,"damage":null,"section":null,"end_offset":null})"));
    // For the cut file, data_bytes is whatever lies behind the header, while end_offset is counted
    // from the start of the file and so equals the whole size. The two differ by exactly the
    // header's length.
    const std::size_t data_bytes = cut.size() - pi_header_bytes(pi_fields_for(dots)).size();
    EXPECT_EQ(objects[1]["picture"],
              json::parse(R"({"status":"damaged","rows":)" + std::to_string(damaged.result.rows) +
                          R"(,"data_bytes":)" + std::to_string(data_bytes) +
                          R"(,"trailing_bytes":0,"damage":"data_end","section":"data","end_offset":)" +
                          std::to_string(cut.size()) + "}"));
    EXPECT_EQ(objects[2]["read_end"], "not_pi");
    // C.PI never got as far as a picture, so its member is null, not an object with a damaged
    // status. The member itself is still present.
    EXPECT_TRUE(objects[2]["picture"].is_null());
    // Every other member is the listing's.
    const RunResult listing = run_kelvo(dir.path(), {"--json", "A"});
    // at(0) throws if the listing printed nothing, where [0] on an empty vector would be
    // undefined. The "picture" member is then erased from the checked object so that everything
    // left can be compared in one step.
    json listed = json_lines(listing.out).at(0);
    json checked = objects[0];
    checked.erase("picture");
    EXPECT_EQ(checked, listed);
}

TEST(CheckJson, MagObjects) {
    TempDir dir;
    const Dots dots = noise(24, 6, 16);
    const MagPicture mag = mag_picture_file({}, dots);
    dir.write("M.MAG", mag.file);
    // A claim of 100 pixel bytes where only four are stored, so that the section reaches outside
    // the file.
    dir.write("BAD.MAG", hand_mag({Bytes(1, '\0'), "", "ABCD", 100}));
    const RunResult r = run_kelvo(dir.path(), {"--json", "--check", "-lm*"});
    EXPECT_EQ(r.status, 1);
    const std::vector<json> objects = json_lines(r.out);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0]["path"], "BAD.MAG");
    EXPECT_EQ(objects[0]["format"], "mag");
    EXPECT_EQ(objects[0]["picture"]["status"], "damaged");
    EXPECT_EQ(objects[0]["picture"]["damage"], "section_outside");
    EXPECT_EQ(objects[0]["picture"]["section"], "pixels");
    // There is an end offset only where data ran out. A section that lies outside the file is told
    // by its name alone.
    EXPECT_TRUE(objects[0]["picture"]["end_offset"].is_null());
    EXPECT_EQ(objects[1]["path"], "M.MAG");
    EXPECT_EQ(objects[1]["picture"]["status"], "whole");
    EXPECT_EQ(objects[1]["picture"]["rows"], 6);
    EXPECT_EQ(objects[1]["width"], 24);
}

// -------------------------------------------------------------------- mag

TEST(CheckMag, FoundEveryWay) {
    TempDir dir;
    const Dots dots = noise(16, 3, 16);
    MagFields fields;
    dir.write("PIC.MAG", mag_picture_file(fields, dots).file);
    dir.write("PIC.PI", pi_picture_file({}, dots));
    // A MAG file under another name is told by its signature.
    dir.write("other.dat", mag_picture_file(fields, dots).file);
    make_folder(dir, "tree");
    dir.write("tree/IN.mag", mag_picture_file(fields, dots).file);
    dir.write("tree/IN.PI", pi_picture_file({}, dots));
    dir.write("tree/NOTE.TXT", "not a picture");
    // The list's names are each ended by a NUL. They are joined from Bytes and single characters
    // because one string literal with NULs inside would be cut at the first of them.
    dir.write("list", Bytes("other.dat") + '\0' + "PIC.PI" + '\0');

    struct Case {
        Args args;
        std::string out;
    };
    // PIC exists as both a MAG and a Pi file, so the first two cases show that -lm picks the one
    // and a plain name the other. The named files come out in the order given. In the tree IN.PI
    // precedes IN.mag, as 'P' sorts before 'm', and NOTE.TXT is passed over without a word.
    const std::vector<Case> cases = {
        {{"--check", "-lmpic"}, line_of("PIC.MAG", whole(3))},
        {{"--check", "pic"}, line_of("PIC.PI", whole(3))},
        {{"--check", "--literal", "other.dat", "PIC.MAG"},
         line_of("other.dat", whole(3)) + line_of("PIC.MAG", whole(3))},
        {{"--check", "--files0-from=list"},
         line_of("other.dat", whole(3)) + line_of("PIC.PI", whole(3))},
        {{"--check", "--recursive", "tree"},
         line_of("tree/IN.PI", whole(3)) + line_of("tree/IN.mag", whole(3))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        const RunResult r = run_kelvo(dir.path(), c.args, UTF8);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, 0);
    }
    // A listing of the tree still takes Pi files alone.
    const RunResult listing = run_kelvo(dir.path(), {"--json", "--recursive", "tree"});
    // The tree holds one Pi and one MAG file, so a single object means the MAG file was left out
    // when --check is not given.
    EXPECT_EQ(json_lines(listing.out).size(), 1u);
}

// -------------------------------------------------------------------- png

TEST(PngExport, PixelsReadBackAreTheDecodedDots) {
    TempDir dir;
    make_folder(dir, "out");
    // An odd width: at two dots to a byte, a row of 37 ends in the middle of its last byte, which
    // would show a mistake in packing or padding.
    const Dots dots16 = noise(37, 23, 16);
    PiFields fields16 = pi_fields_for(dots16);
    // Written in Shift-JIS with CR LF. The PNG must give it back in UTF-8 with a bare LF, as
    // checked near the end.
    fields16.comment = sjis("花の絵\r\n二行目");
    dir.write("P16.PI", pi_picture_file(fields16, dots16));
    const Dots dots256 = noise(30, 12, 256);
    dir.write("P256.PI", pi_picture_file(pi_fields_for(dots256), dots256));
    MagFields mag;
    // The left edge is not on a multiple of 8, while 3 + 29 = 32 puts the right one on such a
    // boundary. Dots in front of the picture's own left edge must not get into the PNG.
    mag.start_x = 3;
    dir.write("M.MAG", mag_picture_file(mag, noise(29, 9, 16)).file);

    const RunResult r =
        run_kelvo(dir.path(), {"--png=out", "--literal", "P16.PI", "P256.PI", "M.MAG"}, UTF8);
    EXPECT_EQ(r.out, line_of("P16.PI", whole(23)) + line_of("P256.PI", whole(12)) +
                         line_of("M.MAG", whole(9)));
    EXPECT_EQ(r.status, 0);
    // Maps each Pi image to its PNG. The MAG file is compared separately below because it needs
    // the other decoder.
    for (const auto& [image, png] :
         {std::pair{"P16.PI", "out/P16.png"}, {"P256.PI", "out/P256.png"}}) {
        SCOPED_TRACE(image);
        expect_dots_in_colours(decode_pi_bytes(dir.read(image)), read_png(dir / png));
    }
    expect_dots_in_colours(decode_mag_bytes(dir.read("M.MAG")), read_png(dir / "out/M.png"));
    EXPECT_EQ(read_png(dir / "out/P16.png").comment, "花の絵\n二行目");
    // Only the PNG files were made, and nothing beside the pictures.
    EXPECT_EQ(dir.snapshot().size(), 3u + 1u + 3u);
}

TEST(PngExport, DamagedPictureIsWrittenAsFarAsItDecodes) {
    TempDir dir;
    const Dots dots = noise(40, 30, 16);
    const Bytes cut = cut_pi(dots);
    dir.write("CUT.PI", cut);
    const Decoded decoded = decode_pi_bytes(cut);
    const RunResult r = run_kelvo(dir.path(), {"--png=.", "cut"}, UTF8);
    EXPECT_EQ(r.out, line_of("CUT.PI", rows(decoded.result.rows, 30) + "データがオフセット " +
                                           std::to_string(cut.size()) + " で終わる"));
    EXPECT_EQ(r.status, 1);
    // The PNG is written although the status is 1. The comparison takes the partial decoding, so
    // it covers the rows that were reached as well as how the rest is shown.
    expect_dots_in_colours(decoded, read_png(dir / "CUT.png"));
}

// A Pi picture of these dots whose header gives them the shape v:h.
Bytes shaped_picture(const Dots& dots, std::uint8_t v, std::uint8_t h) {
    // Only the two ratio fields differ from a normal picture. The dots are the same whatever the
    // shape, so tests can compare the files made from them.
    PiFields fields = pi_fields_for(dots);
    fields.ratio_v = v;
    fields.ratio_h = h;
    return pi_picture_file(fields, dots);
}

TEST(PngExport, SquareDotsGiveThePictureItsShape) {
    TempDir dir;
    const Dots dots = noise(16, 10, 16);
    dir.write("TALL.PI", shaped_picture(dots, 2, 1));
    ASSERT_EQ(run_kelvo(dir.path(), {"--png=.", "tall"}).status, 0);
    const ReadPng shaped = read_png(dir / "TALL.png");
    EXPECT_EQ(shaped.height, 10u);
    // Without --square-dots the rows stay as they are and the 2:1 shape is only recorded: two dots
    // per unit across against one down means a dot twice as tall as it is wide.
    EXPECT_EQ(shaped.ppu_x, 2u);
    EXPECT_EQ(shaped.ppu_y, 1u);
    // --overwrite is needed since the run before has already made TALL.png; without it this run
    // would be refused.
    ASSERT_EQ(run_kelvo(dir.path(), {"--png=.", "--square-dots", "--overwrite", "tall"}).status, 0);
    const ReadPng square = read_png(dir / "TALL.png");
    EXPECT_EQ(square.width, 16u);
    EXPECT_EQ(square.height, 20u);
    // The last argument tells the comparison that each decoded row stands twice in the PNG. The 10
    // rows become 20 and the width stays 16.
    expect_dots_in_colours(decode_pi_bytes(dir.read("TALL.PI")), square, 2);
}

TEST(PngExport, AnExistingFileIsKeptUnlessAsked) {
    TempDir dir;
    make_folder(dir, "out");
    dir.write("A.PI", pi_picture_file({}, noise(8, 4, 16)));
    dir.write("B.PI", pi_picture_file({}, noise(8, 4, 16)));
    // Not a PNG at all, so any write to it would show when it is read back.
    dir.write("out/A.png", "mine");
    const RunResult kept = run_kelvo(dir.path(), {"--png=out", "a"}, UTF8);
    EXPECT_EQ(kept.err, "out/A.png があるので書きません (--overwrite で置き換えます)\n");
    EXPECT_EQ(kept.out, "");
    EXPECT_EQ(kept.status, 1);
    EXPECT_EQ(dir.read("out/A.png"), "mine");
    // In a default run the same message comes on standard output in Shift-JIS, where the UTF-8 run
    // used standard error.
    EXPECT_EQ(run_kelvo(dir.path(), {"--png=out", "a"}).out,
              sjis("out/A.png があるので書きません (--overwrite で置き換えます)\n"));
    // A collection goes on to the next file.
    const RunResult next = run_kelvo(dir.path(), {"--png=out", "--literal", "A.PI", "B.PI"}, UTF8);
    EXPECT_EQ(next.err, "out/A.png があるので書きません (--overwrite で置き換えます)\n");
    EXPECT_EQ(next.out, line_of("B.PI", whole(4)));
    // B.PI succeeded, but the file refused before it still decides the status of the whole run.
    EXPECT_EQ(next.status, 1);
    EXPECT_TRUE(read_png(dir / "out/B.png").ok);

    const RunResult replaced = run_kelvo(dir.path(), {"--png=out", "--overwrite", "a"}, UTF8);
    EXPECT_EQ(replaced.out, line_of("A.PI", whole(4)));
    EXPECT_EQ(replaced.status, 0);
    EXPECT_TRUE(read_png(dir / "out/A.png").ok);
    // Two pictures, the folder and two PNG files, so replacing A.png left no temporary file
    // either.
    EXPECT_EQ(dir.snapshot().size(), 2u + 1u + 2u);
}

// Another Kelvo that writes the same PNG holds its temporary file: the run
// leaves both alone and says so, and a collection goes on to the next file.
TEST(PngExport, AFileAnotherKelvoIsWritingIsLeftToIt) {
    TempDir dir;
    make_folder(dir, "out");
    dir.write("A.PI", pi_picture_file({}, noise(8, 4, 16)));
    dir.write("B.PI", pi_picture_file({}, noise(8, 4, 16)));
    // The temporary name is the PNG's stem with .$$$ in the same folder, so this is exactly the
    // name that exporting A.PI would use.
    dir.write("out/A.$$$", "theirs");
    // The lock, not the file's existence, marks the name as in use: NoTemporaryNameStaysBehind
    // puts down the same kind of file without a lock and has it cleared away. The lock must
    // outlive every run in this test, so it is held until the end of the scope.
    const HeldLock lock(dir / "out/A.$$$");
    const std::string message = "out/A.$$$ は別の Kelvo が書き込み中です\n";
    const RunResult alone = run_kelvo(dir.path(), {"--png=out", "a"}, UTF8);
    EXPECT_EQ(alone.err, message);
    EXPECT_EQ(alone.out, "");
    EXPECT_EQ(alone.status, 1);
    EXPECT_EQ(run_kelvo(dir.path(), {"--png=out", "a"}).out, sjis(message));
    const RunResult next = run_kelvo(dir.path(), {"--png=out", "--literal", "A.PI", "B.PI"}, UTF8);
    EXPECT_EQ(next.err, message);
    EXPECT_EQ(next.out, line_of("B.PI", whole(4)));
    EXPECT_EQ(next.status, 1);
    EXPECT_EQ(dir.read("out/A.$$$"), "theirs");
    EXPECT_FALSE(dir.exists("out/A.png"));
    EXPECT_TRUE(read_png(dir / "out/B.png").ok);
}

// Two pictures of one name from two folders get a PNG each, the later one
// with a number behind its stem, whatever the number of jobs; one picture
// given twice is still written once.
TEST(PngExport, TwoImagesOfOneNameGetAPngEach) {
    TempDir dir;
    make_folder(dir, "a");
    make_folder(dir, "b");
    make_folder(dir, "c");
    // The widths 8, 9 and 10 serve as marks, so that the PNG files can be traced back to the
    // picture each was made from.
    dir.write("a/P.PI", pi_picture_file({}, noise(8, 4, 16)));
    dir.write("b/P.PI", pi_picture_file({}, noise(9, 4, 16)));
    dir.write("c/P.PI", pi_picture_file({}, noise(10, 4, 16)));
    for (const std::string jobs : {"--jobs=1", "--jobs=4"}) {
        SCOPED_TRACE(jobs);
        // Clears the PNG files of the pass before. Otherwise the second number of jobs would meet
        // names that are taken and be refused.
        ASSERT_EQ(run_program({"rm", "-rf", "out"}, dir.path()).status, 0);
        const RunResult r =
            run_kelvo(dir.path(), {"--png=out", jobs, "--recursive", "a", "b", "c"}, UTF8);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, line_of("a/P.PI", whole(4)) + line_of("b/P.PI", whole(4)) +
                             line_of("c/P.PI", whole(4)));
        // The numbers follow the order of the folders on the command line, and the plain name goes
        // to the first. With four jobs the pictures may finish in another order, so names must not
        // depend on which is done first.
        EXPECT_EQ(read_png(dir / "out/P.png").width, 8u);
        EXPECT_EQ(read_png(dir / "out/P~2.png").width, 9u);
        EXPECT_EQ(read_png(dir / "out/P~3.png").width, 10u);
    }
    const RunResult twice =
        run_kelvo(dir.path(), {"--png=twice", "--literal", "a/P.PI", "a/P.PI"}, UTF8);
    // One path given twice is no clash of two pictures, so it gets no ~2 name. The second is
    // refused with a message and the status is 1.
    EXPECT_EQ(twice.err, "a/P.PI と a/P.PI はどちらも twice/P.png に書くので、あとのほうは書きません\n");
    EXPECT_EQ(twice.status, 1);
    EXPECT_FALSE(dir.exists("twice/P~2.png"));
}

TEST(PngExport, NoTemporaryNameStaysBehind) {
    TempDir dir;
    make_folder(dir, "out");
    const Dots dots = noise(200, 100, 256);
    dir.write("BIG.PI", pi_picture_file(pi_fields_for(dots), dots));
    // One left by a run that was killed is cleared away.
    dir.write("out/BIG.$$$", "left behind");
    ASSERT_EQ(run_kelvo(dir.path(), {"--png=out", "big"}).status, 0);
    EXPECT_FALSE(dir.exists("out/BIG.$$$"));
    EXPECT_TRUE(read_png(dir / "out/BIG.png").ok);

    // A PNG file that cannot be written whole is not written at all.
    TempDir other;
    other.write("BIG.PI", dir.read("BIG.PI"));
    RunOptions limited = UTF8;
    // With files limited to 100 bytes, writing the PNG of a 200 x 100 picture has to fail partway.
    limited.file_size_limit = 100;
    const RunResult r = run_kelvo(other.path(), {"--png=.", "big"}, limited);
    EXPECT_EQ(r.err, "./BIG.png に書き込めません\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 1);
    // Only BIG.PI is left: neither a shortened PNG nor the temporary file survives the failed
    // write.
    EXPECT_EQ(other.snapshot().size(), 1u);
}

}  // namespace
}  // namespace kelvo::testing

namespace kelvo::testing {
namespace {

// ------------------------------------------------------------- png trees

// The names under a folder of the snapshot, without the folder's prefix.
std::vector<std::string> names_under(const TempDir& dir, const std::string& folder) {
    // The snapshot is a map ordered by name, so the result is sorted by bytes, which the expected
    // lists rely on. Folders below `folder` are listed as well, but not `folder` itself. The slash
    // in the test keeps "outer/x" from counting as part of "out".
    std::vector<std::string> names;
    for (const auto& [name, bytes] : dir.snapshot()) {
        if (name.starts_with(folder + "/")) names.push_back(name.substr(folder.size() + 1));
    }
    return names;
}

TEST(PngTree, EveryPictureKeepsItsPlaceBelowTheFolderGiven) {
    TempDir dir;
    // Parents stand before their children, because make_folder creates one level at a time.
    for (const char* folder : {"coll", "coll/sub", "coll/sub/deep", "coll/x"}) make_folder(dir, folder);
    const Dots dots = noise(12, 5, 16);
    dir.write("coll/TOP.PI", pi_picture_file({}, dots));
    dir.write("coll/sub/A.PI", pi_picture_file({}, dots));
    dir.write("coll/sub/A.MAG", mag_picture_file({}, dots).file);
    dir.write("coll/sub/deep/B.PI", pi_picture_file({}, dots));
    dir.write("coll/sub/deep/B.pi", pi_picture_file({}, dots));
    dir.write("coll/x/C.PI", pi_picture_file({}, dots));
    dir.write("coll/x/C.TXT", "not a picture, and not taken");
    const RunResult r = run_kelvo(dir.path(), {"--png=out", "--recursive", "coll"}, UTF8);
    EXPECT_EQ(r.status, 0) << r.out;
    // Where two pictures of one folder share a stem, both keep their extension: A.MAG.png beside
    // A.PI.png, and B.PI.png beside B.pi.png, which differ only in case. C.png stays plain because
    // C.TXT is no picture and causes no clash.
    EXPECT_EQ(names_under(dir, "out"),
              (std::vector<std::string>{"TOP.png", "sub", "sub/A.MAG.png", "sub/A.PI.png", "sub/deep",
                                        "sub/deep/B.PI.png", "sub/deep/B.pi.png", "x", "x/C.png"}));
    expect_dots_in_colours(decode_mag_bytes(dir.read("coll/sub/A.MAG")), read_png(dir / "out/sub/A.MAG.png"));
    expect_dots_in_colours(decode_pi_bytes(dir.read("coll/sub/A.PI")), read_png(dir / "out/sub/A.PI.png"));

    // Two names of one folder given one by one: the later keeps its extension.
    const RunResult literal =
        run_kelvo(dir.path(), {"--png=lit", "--literal", "coll/sub/A.PI", "coll/sub/A.MAG"}, UTF8);
    EXPECT_EQ(literal.status, 0) << literal.out;
    // With names given singly the first has already taken A.png when the second comes, so only the
    // later one shows its extension. In the tree above both did.
    EXPECT_EQ(names_under(dir, "lit"), (std::vector<std::string>{"A.MAG.png", "A.png"}));
}

TEST(PngTree, TheFolderIsMadeOnceOrReportedOnce) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    dir.write("A.PI", pi_picture_file({}, noise(8, 4, 16)));
    dir.write("B.PI", pi_picture_file({}, noise(8, 4, 16)));
    dir.write("FILE", "a file");
    // "new" does not exist yet. The first picture causes it to be made and the second has to
    // accept it as it is.
    const RunResult made = run_kelvo(dir.path(), {"--png=new", "a", "b"}, UTF8);
    EXPECT_EQ(made.out, line_of("A.PI", whole(4)) + line_of("B.PI", whole(4)));
    EXPECT_EQ(made.status, 0);
    EXPECT_EQ(names_under(dir, "new"), (std::vector<std::string>{"A.png", "B.png"}));

    struct Case {
        std::string folder;
        std::string message;
    };
    // Only the last part of the path is created, so "missing/new" fails for want of its parent.
    // "FILE" exists but is no folder. Either case is given two pictures and must still print its
    // message once.
    const std::vector<Case> cases = {
        {"missing/new", "missing/new に書き込めません (そのようなファイルやディレクトリはありません)\n"},
        {"FILE", "FILE に書き込めません (ディレクトリではありません)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const RunResult r = run_kelvo(dir.path(), {"--png=" + c.folder, "--literal", "A.PI", "B.PI"}, UTF8);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 1);
    }
    // A default run gives the system's reason in English, where the UTF-8 run has it in Japanese.
    EXPECT_EQ(run_kelvo(dir.path(), {"--png=FILE", "a"}).out,
              sjis("FILE に書き込めません (Not a directory)\n"));
    // Root is not stopped by permission bits, so the last part needs a second user, and only root
    // can switch to one. The checks above have already run when the test is skipped here. The mode
    // 0755 set at the start lets that user into the folder.
    if (!can_run_unprivileged()) GTEST_SKIP() << "needs root to run kelvo as an unprivileged user";
    make_folder(dir, "locked");
    ::chmod((dir / "locked").c_str(), 0555);
    RunOptions nobody = UTF8;
    nobody.as_user = NOBODY;
    // Mode 0555 allows reading and entering the folder but no new file in it. As with the other
    // failures, two pictures bring one message.
    const RunResult r = run_kelvo(dir.path(), {"--png=locked", "--literal", "A.PI", "B.PI"}, nobody);
    EXPECT_EQ(r.err, "locked に書き込めません (許可がありません)\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(names_under(dir, "locked").empty());
}

TEST(PngTree, NoLinkLeadsAPngOutOfTheFolder) {
    TempDir dir;
    for (const char* folder : {"coll", "coll/sub", "out", "elsewhere"}) make_folder(dir, folder);
    dir.write("coll/sub/A.PI", pi_picture_file({}, noise(8, 4, 16)));
    dir.write("coll/B.PI", pi_picture_file({}, noise(8, 4, 16)));
    // The target is relative to the folder that holds the link, so out/sub leads to "elsewhere"
    // beside "out". The tree has a "sub" too, and A.PNG's place would be reached through this
    // link.
    ASSERT_EQ(::symlink("../elsewhere", (dir / "out/sub").c_str()), 0);
    const RunResult r = run_kelvo(dir.path(), {"--png=out", "--recursive", "coll"}, UTF8);
    // The link stops only the picture below it. B.PI, whose place is directly in "out", is still
    // written.
    EXPECT_EQ(r.out, line_of("coll/B.PI", whole(4)));
    EXPECT_EQ(r.err, "out/sub をオープンできません (シンボリックリンクの階層が多すぎます)\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(names_under(dir, "elsewhere").empty());
    EXPECT_TRUE(read_png(dir / "out/B.png").ok);

    // A name whose place would be outside the folder is refused.
    const RunResult up = run_kelvo(dir.path(), {"--png=out", "--literal", "..", "coll/B.PI"}, UTF8);
    // Two refusals in one run: ".." has no place below "out", and out/B.png is still there from
    // the run before. The first does not keep the second from being looked at.
    EXPECT_EQ(up.err, ".. の PNG は out の外になるので書きません\n"
                      "out/B.png があるので書きません (--overwrite で置き換えます)\n");
    EXPECT_EQ(up.out, "");
    EXPECT_EQ(up.status, 1);
}

TEST(PngTree, NamesInUtf8WhereTheRunIsInUtf8) {
    TempDir dir;
    make_folder(dir, "coll");
    make_folder(dir, sjis("coll/花"));
    // Folder and file names are stored on the disk as Shift-JIS bytes, so the UTF-8 run must
    // convert them to name its output, while the default run can take them over.
    dir.write(sjis("coll/花/絵.PI"), pi_picture_file({}, noise(8, 4, 16)));
    ASSERT_EQ(run_kelvo(dir.path(), {"--png=u", "--recursive", "coll"}, UTF8).status, 0);
    EXPECT_EQ(names_under(dir, "u"), (std::vector<std::string>{"花", "花/絵.png"}));
    // Shift-JIS runs keep the bytes the names have.
    ASSERT_EQ(run_kelvo(dir.path(), {"--png=s", "--recursive", "coll"}).status, 0);
    EXPECT_EQ(names_under(dir, "s"), (std::vector<std::string>{sjis("花"), sjis("花/絵.png")}));
}

}  // namespace
}  // namespace kelvo::testing

#include <thread>

namespace kelvo::testing {
namespace {

// ------------------------------------------------------------ png guards

TEST(PngGuard, AnInputIsNeverItsOwnPngOrTemporaryFile) {
    TempDir dir;
    const Bytes picture = pi_picture_file({}, noise(8, 4, 16));
    // The temporary name for exporting X.$$$ into the same folder is X.$$$ itself. An export that
    // cleared away old temporary files without looking would delete its own input.
    dir.write("X.$$$", picture);
    // Here the finished PNG would land on the input. The case below passes --overwrite, which must
    // not be taken as leave to replace the picture being read.
    dir.write("Y.png", picture);
    struct Case {
        Args args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--literal", "--png=.", "X.$$$"}, "X.$$$ は ./X.$$$ と同じファイルなので変更しません\n"},
        {{"--literal", "--png=.", "--overwrite", "Y.png"}, "Y.png は ./Y.png と同じファイルなので変更しません\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const RunResult r = run_kelvo(dir.path(), c.args, UTF8);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 1);
        // Compares names and contents together, so a changed input, a lost one or an additional
        // file would each fail.
        EXPECT_EQ(dir.snapshot(), (std::map<std::string, Bytes>{{"X.$$$", picture}, {"Y.png", picture}}));
    }
}

// A Pi header of `width` x `height` dots with no palette, and `data`.
Bytes bare_pi(std::uint16_t width, std::uint16_t height, std::uint8_t planes, const Bytes& data) {
    // The mode 0x80 stands for a picture without a palette, which keeps the header small. `planes`
    // is 4 for 16 colours and 8 for 256. The size claimed has no connection with how much `data`
    // there is.
    PiFields fields;
    fields.mode = 0x80;
    fields.width = width;
    fields.height = height;
    fields.planes = planes;
    fields.data = data;
    return pi_file(fields);
}

TEST(PngGuard, TinyFilesThatClaimHugePicturesCostWhatTheirDataHold) {
    TempDir dir;
    // Bytes that decode a few dots at most, behind a header of 65535 x 65535.
    Bytes noise_bytes;
    // A fixed pattern and no random one: it begins 41, 114, 187, and the modulo keeps each value
    // within a byte.
    for (int i = 0; i < 100; ++i) noise_bytes += static_cast<char>((i * 73 + 41) % 256);
    dir.write("H16.PI", bare_pi(65535, 65535, 4, noise_bytes));
    dir.write("H256.PI", bare_pi(65535, 65535, 8, noise_bytes));
    for (const char* name : {"H16.PI", "H256.PI"}) {
        SCOPED_TRACE(name);
        ASSERT_LT(dir.read(name).size(), 1024u);
        const Decoded decoded = decode_pi_bytes(dir.read(name));
        // Makes sure the pattern really breaks off early; if it ever decoded to a whole picture,
        // the test would no longer show what it is for.
        ASSERT_FALSE(decoded.result.whole());
        const RunResult r = run_kelvo(dir.path(), {"--png=out", "--literal", name}, UTF8);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("壊れています"), Bytes::npos) << r.out;
        // The rows decoded and sixteen transparent rows below them.
        const ReadPng png = read_png(dir / ("out/" + std::string(name).substr(0, std::string(name).size() - 3) + ".png"));
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.width, 65535u);
        // The full width is kept but not the claimed height. The PNG grows with the rows decoded,
        // so a file below 1 KiB cannot ask for 65535 rows of output.
        EXPECT_EQ(png.height, decoded.result.rows + 16u);
    }

    // A whole picture of 65535 x 65535 in 31 bytes: two colours, then one
    // copy of 2^40 pairs from the row above. Its PNG would be too large.
    const std::string bits = "10" "10" "01" + std::string(40, '1') + "0" + std::string(40, '0');
    Bytes data;
    for (std::size_t i = 0; i < bits.size(); i += 8) {
        // There are 6 + 40 + 1 + 40 = 87 bits, so the eleventh group has only seven. Appending
        // zeros and cutting to eight fills it up at the low end and leaves full groups unchanged.
        const std::string byte = (bits.substr(i, 8) + "0000000").substr(0, 8);
        data += static_cast<char>(std::stoi(byte, nullptr, 2));
    }
    dir.write("W.PI", bare_pi(65535, 65535, 4, data + Bytes(2, '\0')));
    ASSERT_LT(dir.read("W.PI").size(), 1024u);
    const RunResult check = run_kelvo(dir.path(), {"--check", "--literal", "W.PI"}, UTF8);
    // Checking passes where exporting is refused below: the size limit belongs to the PNG and not
    // to the decoding.
    EXPECT_EQ(check.out, line_of("W.PI", whole(65535)));
    const RunResult big = run_kelvo(dir.path(), {"--png=out", "--literal", "W.PI"}, UTF8);
    EXPECT_EQ(big.err, "out/W.png は 65535x65535 ドットあり、PNG には大きすぎるので書きません\n");
    EXPECT_EQ(big.out, "");
    EXPECT_EQ(big.status, 1);
    EXPECT_FALSE(dir.exists("out/W.png"));
    EXPECT_FALSE(dir.exists("out/W.$$$"));
}

TEST(PngGuard, APictureOfNoDotsIsNotWhole) {
    TempDir dir;
    const Dots dots = noise(8, 4, 16);
    // One picture without width and one without height, since either alone leaves no dots.
    for (const auto& [name, width, height] :
         {std::tuple{"W0.PI", 0, 400}, std::tuple{"H0.PI", 8, 0}}) {
        SCOPED_TRACE(name);
        PiFields fields = pi_fields_for(dots);
        fields.width = static_cast<std::uint16_t>(width);
        fields.height = static_cast<std::uint16_t>(height);
        dir.write(name, pi_file(fields));
        // The same finding as for a MAG file with reversed edges, again without a row count.
        const std::string finding = line_of(name, "壊れています  右端か下端が左端か上端より前にある");
        for (const char* option : {"--check", "--png=out"}) {
            const RunResult r = run_kelvo(dir.path(), {option, "--literal", name}, UTF8);
            EXPECT_EQ(r.out, finding) << option;
            EXPECT_EQ(r.status, 1);
        }
        const RunResult listed = run_kelvo(dir.path(), {"--json", "--check", "--literal", name});
        EXPECT_EQ(json_lines(listed.out).at(0)["picture"]["damage"], "bad_size");
    }
    // A picture of no dots is no partial picture: not even --png=out writes a file for it.
    EXPECT_FALSE(dir.exists("out/W0.png"));
}

TEST(PngGuard, AFolderNamedAsAFileIsToldAsOne) {
    TempDir dir;
    make_folder(dir, "FOLDER.PI");
    // The folder's name ends in .PI and is given literally, so it reaches the point of being
    // opened. The error goes to standard error and there is no line of findings.
    const RunResult r = run_kelvo(dir.path(), {"--check", "--literal", "FOLDER.PI"}, UTF8);
    EXPECT_EQ(r.err, "FOLDER.PI をオープンできません (ディレクトリです)\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 1);
}

TEST(PngGuard, AFileMadeWhileThePngIsWrittenIsKept) {
    // The PNG's name is free when the run looks before decoding; a file put
    // there while the PNG is synced under its temporary name must stay.
    TempDir dir;
    make_folder(dir, "out");
    dir.write("A.PI", pi_picture_file({}, noise(8, 4, 16)));
    // The marker lives in a folder of its own, so that it cannot be mixed up with the files of the
    // run.
    TempDir marks;
    const std::string marker = marks / "paused";
    RunOptions options = UTF8;
    // Stops the run at its first fsync, when the PNG is complete under its temporary name but does
    // not have its final name yet. The run creates the marker to show that it has got there.
    options.faults = "pause-at-fsync:1";
    options.env.emplace_back("KELVO_TEST_PAUSE_FILE", marker);
    // A plain bool is enough: the watcher writes it, and the test reads it only after join, which
    // orders the two.
    bool paused = false;
    std::thread watcher([&] {
        // At least a millisecond for each of 30000 tries gives the run about half a minute or
        // more. If the marker never appears, the watcher still ends and the assertion on `paused`
        // fails, so the test cannot hang on the watcher.
        for (int i = 0; i < 30000; ++i) {
            if (::access(marker.c_str(), F_OK) == 0) {
                paused = true;
                // This must come before the marker is removed. Removing it lets the run go on, and
                // the run could otherwise take the name before the file exists.
                dir.write("out/A.png", "made meanwhile");
                ::unlink(marker.c_str());
                return;
            }
            ::usleep(1000);
        }
    });
    const RunResult r = run_kelvo(dir.path(), {"--jobs=1", "--png=out", "a"}, options);
    // Joined before the first ASSERT, because an ASSERT that fails returns from the test, and
    // destroying a thread that is still joinable ends the whole program.
    watcher.join();
    ASSERT_TRUE(paused);
    EXPECT_EQ(r.err, "out/A.png があるので書きません (--overwrite で置き換えます)\n");
    // The run ends there, before the picture's line.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 1);
    // The name was free at the first look, so the later file can only be kept if taking the final
    // name itself refuses to replace anything.
    EXPECT_EQ(dir.read("out/A.png"), "made meanwhile");
    EXPECT_FALSE(dir.exists("out/A.$$$"));
}

}  // namespace
}  // namespace kelvo::testing

namespace kelvo::testing {
namespace {

// ------------------------------------------------------------ png layout

struct Chunk {
    std::string type;
    Bytes data;
};

// The chunks of a PNG file as stored (the signature passed over).
std::vector<Chunk> chunks_of(const Bytes& png) {
    // Walks the file by the stored lengths: after the 8-byte signature each chunk has 4 bytes of
    // length, 4 of type, the data and 4 of checksum. The 13 data bytes of IHDR take `at` from 8 to
    // 33. Fewer than 12 remaining bytes end the walk, and checksums are not compared.
    std::vector<Chunk> chunks;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        // The step through unsigned char matters: a plain char of 0x80 or more could be negative
        // and would fill the upper bits of the length with ones.
        const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(png[i])); };
        const std::uint32_t length = byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
        chunks.push_back({png.substr(at + 4, 4), png.substr(at + 8, length)});
        at += 12 + length;
    }
    return chunks;
}

// Gives the first chunk that fits, or null. The key is matched together with the NUL behind it, so
// "Comment" does not match a longer keyword. The pointer leads into the vector given, so that
// vector must be kept in a variable for as long as the pointer is used.
const Chunk* find_chunk(const std::vector<Chunk>& chunks, const std::string& type, const std::string& key = "") {
    for (const Chunk& chunk : chunks) {
        if (chunk.type == type && (key.empty() || chunk.data.starts_with(key + '\0'))) return &chunk;
    }
    return nullptr;
}

TEST(PngLayout, TheSmallestLayoutThatHoldsThePicture) {
    struct Case {
        std::string what;
        std::uint16_t colors;
        bool damaged;
        int bit_depth;
        int colour_type;  // 3: palette, 6: RGBA
        // The number of PLTE entries, or 0 where no palette may be present.
        std::size_t palette_entries;
        bool transparency;
    };
    // Damage needs one more colour, a transparent one for the missing rows. Sixteen colours become
    // 17, too many for 4 bits, so the depth rises to 8. With 256 they would be 257, more than a
    // palette can hold, so the picture goes to RGBA and has neither PLTE nor tRNS.
    const std::vector<Case> cases = {
        {"16 colours, whole", 16, false, 4, 3, 16, false},
        {"16 colours, damaged", 16, true, 8, 3, 17, true},
        {"256 colours, whole", 256, false, 8, 3, 256, false},
        {"256 colours, damaged", 256, true, 8, 6, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const Dots dots = noise(37, 23, c.colors);
        const Bytes file = c.damaged ? cut_pi(dots) : pi_picture_file(pi_fields_for(dots), dots);
        dir.write("P.PI", file);
        const RunResult r = run_kelvo(dir.path(), {"--png=.", "p"}, UTF8);
        EXPECT_EQ(r.status, c.damaged ? 1 : 0);
        const std::vector<Chunk> chunks = chunks_of(dir.read("P.png"));
        ASSERT_FALSE(chunks.empty());
        ASSERT_EQ(chunks[0].type, "IHDR");
        // In IHDR the width and height take the first 8 bytes, so the depth is at 8 and the colour
        // type at 9.
        EXPECT_EQ(static_cast<int>(chunks[0].data[8]), c.bit_depth);
        EXPECT_EQ(static_cast<int>(chunks[0].data[9]), c.colour_type);
        const Chunk* palette = find_chunk(chunks, "PLTE");
        EXPECT_EQ(palette == nullptr ? 0 : palette->data.size() / 3, c.palette_entries);
        EXPECT_EQ(find_chunk(chunks, "tRNS") != nullptr, c.transparency);
        // Whatever the layout, the dots read back are the decoded ones.
        expect_dots_in_colours(decode_pi_bytes(file), read_png(dir / "P.png"));
    }
}

// Ways a PNG can store the rows of a 256-colour picture, each row behind
// its filter byte: as they are (0); as differences from the row above (2),
// the first as it is; the same with the first row as differences from the
// dot to its left (1).
enum class Rows { as_they_are, from_above, first_from_left };

// The rows stored that way, deflated at the highest level: what a PNG's
// IDAT holds.
std::size_t deflated_rows(const Dots& dots, Rows way) {
    // Computes the sizes independently of the program, so that its choice can be held against all
    // three ways.
    const auto at = [&](std::uint32_t x, std::uint32_t y) { return dots.colours[std::size_t{y} * dots.width + x]; };
    Bytes rows;
    for (std::uint32_t y = 0; y < dots.height; ++y) {
        // Only the first row can be told from the left. In `first_from_left` the rows below it are
        // differences from the row above, just as in `from_above`.
        const bool left = way == Rows::first_from_left && y == 0;
        const bool above = way != Rows::as_they_are && !left;
        rows += static_cast<char>(left ? 1 : above ? 2 : 0);
        for (std::uint32_t x = 0; x < dots.width; ++x) {
            // The first dot of a row told from the left, and the first row told from above, have
            // nothing before them and are compared with 0. The cast below keeps the difference
            // modulo 256: 3 after 250 is stored as 9.
            const std::uint8_t before = left && x > 0 ? at(x - 1, y) : above && y > 0 ? at(x, y - 1) : 0;
            rows += static_cast<char>(at(x, y) - before);
        }
    }
    // compressBound gives room for the worst case. compress2 then replaces `size` with the length
    // really used, which is what is returned.
    uLongf size = compressBound(rows.size());
    std::vector<Bytef> out(size);
    EXPECT_EQ(compress2(out.data(), &size, reinterpret_cast<const Bytef*>(rows.data()), rows.size(), 9), Z_OK);
    return size;
}

// A PNG may split its compressed rows over several IDAT chunks, so their sizes are added up.
std::size_t idat_bytes(const Bytes& png) {
    std::size_t bytes = 0;
    for (const Chunk& chunk : chunks_of(png)) {
        if (chunk.type == "IDAT") bytes += chunk.data.size();
    }
    return bytes;
}

TEST(PngLayout, A256ColourPictureIsPackedTheSmallestOfThreeWays) {
    // A smooth sky packs far smaller as differences from the row above; a
    // gradient from left to right too, once its first row is told from the
    // left; specks of every colour on a plain ground far smaller as they
    // are (as differences each speck comes twice).
    const Dots sky = make_dots(320, 240, 256, [](std::uint32_t x, std::uint32_t y) {
        // Signed on purpose: left of column 240 or above row 64 the differences are negative, and
        // unsigned values would wrap round.
        const int dx = static_cast<int>(x) - 240, dy = static_cast<int>(y) - 64;
        // A disc of radius 30 (900 is its square) in colour 255 on a ground that depends on the
        // row alone.
        return static_cast<std::uint8_t>(dx * dx + dy * dy <= 900 ? 255 : y * 255 / 240);
    });
    const Dots gradient = make_dots(320, 240, 256, [](std::uint32_t x, std::uint32_t) {
        // Each row is the same, so from the second row on the differences from above are all 0,
        // and only the first row decides between the last two ways.
        return static_cast<std::uint8_t>(x * 255 / 320);
    });
    // A fixed seed makes the same specks in each run. The state is captured by reference because
    // it must move on from dot to dot.
    unsigned state = 1;
    const Dots specks = make_dots(320, 240, 256, [&state](std::uint32_t, std::uint32_t) {
        state = state * 1103515245u + 12345u;
        // Four bits of the state choose about one dot in 16 as a speck, and eight others give its
        // colour. The remaining dots are all 100.
        return static_cast<std::uint8_t>((state >> 16) % 16 == 0 ? (state >> 8) % 256 : 100);
    });
    // Pointers, so that the pictures are not copied into the list.
    for (const auto& [what, dots] :
         {std::pair{"sky", &sky}, std::pair{"gradient", &gradient}, std::pair{"specks", &specks}}) {
        SCOPED_TRACE(what);
        std::vector<std::size_t> sizes;
        for (const Rows way : {Rows::as_they_are, Rows::from_above, Rows::first_from_left}) {
            sizes.push_back(deflated_rows(*dots, way));
        }
        const std::size_t smallest = *std::min_element(sizes.begin(), sizes.end());
        // The ways lie far apart, so that a wrong one would show.
        ASSERT_GT(*std::max_element(sizes.begin(), sizes.end()), smallest + smallest / 5);
        TempDir dir;
        const Bytes file = pi_picture_file(pi_fields_for(*dots), *dots);
        dir.write("P.PI", file);
        const RunResult r = run_kelvo(dir.path(), {"--png=.", "p"}, UTF8);
        EXPECT_EQ(r.status, 0);
        expect_dots_in_colours(decode_pi_bytes(file), read_png(dir / "P.png"));
        // Allows 2 percent and 16 bytes more than the test's own best, for small differences in
        // how the stream is made. For a best of 5000 bytes the limit is 5116, while the worst way
        // has more than 6000.
        EXPECT_LE(idat_bytes(dir.read("P.png")), smallest + smallest / 50 + 16)
            << "as they are " << sizes[0] << ", from above " << sizes[1] << ", the first row from the left "
            << sizes[2];
    }
}

TEST(PngLayout, TheUserAndTheSaverAsAuthorAndSoftware) {
    TempDir dir;
    const Dots dots = noise(9, 4, 16);
    PiFields ascii = pi_fields_for(dots);
    // The name comes from the "User:" line of the Pi comment, and the saver field becomes
    // Software. The text behind that line is the comment proper.
    ascii.comment = "User:TARO\r\nhello";
    ascii.saver = "ABCD";
    dir.write("A.PI", pi_picture_file(ascii, dots));
    PiFields japanese = pi_fields_for(dots);
    // Nothing follows the user's line here, so no tEXt Comment is expected for this picture.
    japanese.comment = sjis("User:花子\r\n");
    dir.write("J.PI", pi_picture_file(japanese, dots));
    MagFields mag;
    // A MAG file has fields of its own for the user and the machine, so no line of the comment has
    // to be read for them.
    mag.user = "JIRO";
    mag.machine = "X68K";
    dir.write("M.MAG", mag_picture_file(mag, dots).file);
    ASSERT_EQ(run_kelvo(dir.path(), {"--png=out", "--literal", "A.PI", "J.PI", "M.MAG"}).status, 0);

    const std::vector<Chunk> a = chunks_of(dir.read("out/A.png"));
    ASSERT_NE(find_chunk(a, "tEXt", "Author"), nullptr);
    EXPECT_EQ(find_chunk(a, "tEXt", "Author")->data, Bytes("Author") + '\0' + "TARO");
    ASSERT_NE(find_chunk(a, "tEXt", "Software"), nullptr);
    EXPECT_EQ(find_chunk(a, "tEXt", "Software")->data, Bytes("Software") + '\0' + "ABCD");
    ASSERT_NE(find_chunk(a, "tEXt", "Comment"), nullptr);

    // A name that is not ASCII goes in iTXt, in UTF-8.
    const std::vector<Chunk> j = chunks_of(dir.read("out/J.png"));
    ASSERT_NE(find_chunk(j, "iTXt", "Author"), nullptr);
    EXPECT_TRUE(find_chunk(j, "iTXt", "Author")->data.ends_with("花子"));
    EXPECT_EQ(find_chunk(j, "tEXt", "Comment"), nullptr);

    const std::vector<Chunk> m = chunks_of(dir.read("out/M.png"));
    ASSERT_NE(find_chunk(m, "tEXt", "Author"), nullptr);
    EXPECT_EQ(find_chunk(m, "tEXt", "Author")->data, Bytes("Author") + '\0' + "JIRO");
    ASSERT_NE(find_chunk(m, "tEXt", "Software"), nullptr);
    EXPECT_EQ(find_chunk(m, "tEXt", "Software")->data, Bytes("Software") + '\0' + "X68K");
}

// A MAG comment longer than a Pi header takes it (2,020 bytes) goes into
// its PNG whole, while the listing shows what an import would take.
TEST(PngLayout, ALongMagCommentGoesIntoThePngWhole) {
    TempDir dir;
    const Dots dots = noise(9, 4, 16);
    MagFields mag;
    // Two letters make the cut visible: 2,020 bytes are the 2000 a's and just the first 20 b's.
    mag.comment = std::string(2000, 'a') + std::string(1000, 'b');
    dir.write("M.MAG", mag_picture_file(mag, dots).file);
    ASSERT_EQ(run_kelvo(dir.path(), {"--png=out", "--literal", "M.MAG"}).status, 0);

    const std::vector<Chunk> m = chunks_of(dir.read("out/M.png"));
    ASSERT_NE(find_chunk(m, "tEXt", "Comment"), nullptr);
    EXPECT_EQ(find_chunk(m, "tEXt", "Comment")->data, Bytes("Comment") + '\0' + mag.comment);

    const RunResult listed = run_kelvo(dir.path(), {"--json", "-lmM"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    // The closing quote is part of what is searched for. It proves that the string ends after
    // exactly 20 b's, where a search for the letters alone would also find an uncut comment.
    EXPECT_NE(listed.out.find(std::string(2000, 'a') + std::string(20, 'b') + "\""),
              std::string::npos);
}

}  // namespace
}  // namespace kelvo::testing

namespace kelvo::testing {
namespace {

TEST(PngLayout, SquareDotsSayWhatTheyCouldNotDo) {
    TempDir dir;
    const Dots dots = noise(16, 10, 16);
    // Neither 4 nor 3 is a multiple of the other, so repeating whole rows or columns cannot give
    // square dots.
    dir.write("WIDE.PI", shaped_picture(dots, 4, 3));
    const RunResult r = run_kelvo(dir.path(), {"--png=.", "--square-dots", "wide"}, UTF8);
    EXPECT_EQ(r.out, line_of("WIDE.PI", whole(10)) +
                         "WIDE.PI: 4:3 のドットは行や列のくり返しで正方形にならないので、形は pHYs にだけ書きました\n");
    // The note is no error: the PNG is written with its 10 rows unrepeated, the ratio is stored as
    // 4 and 3, and the status stays 0.
    EXPECT_EQ(r.status, 0);
    const ReadPng png = read_png(dir / "WIDE.png");
    EXPECT_EQ(png.height, 10u);
    EXPECT_EQ(png.ppu_x, 4u);
    EXPECT_EQ(png.ppu_y, 3u);
    // A ratio that rows can make square says nothing more.
    dir.write("TALL.PI", shaped_picture(dots, 2, 1));
    EXPECT_EQ(run_kelvo(dir.path(), {"--png=.", "--square-dots", "tall"}, UTF8).out,
              line_of("TALL.PI", whole(10)));
}

}  // namespace
}  // namespace kelvo::testing
