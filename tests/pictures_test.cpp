// --check and --png through the built binary: the line of every file
// (whole, or damaged and where) in Shift-JIS and UTF-8, the exit status, the
// "picture" member of --json, MAG files found every way, and PNG files whose
// pixels, read back with libpng, are the decoded dots; an existing PNG file
// is kept unless asked, and no temporary name stays behind.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/stat.h>  // mkdir

#include <sstream>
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

const RunOptions UTF8{.env = {{"KELVO_ENCODING", "utf-8"}}};

// Dots that change from row to row, so that a cut stops inside the picture.
Dots noise(std::uint32_t width, std::uint32_t height, std::uint16_t colors) {
    return make_dots(width, height, colors, [colors](std::uint32_t x, std::uint32_t y) {
        return static_cast<std::uint8_t>((x * 7 + y * y * 3 + (x ^ y) * 5) % colors);
    });
}

// A Pi picture whose data stop halfway.
Bytes cut_pi(const Dots& dots) {
    PiFields fields = pi_fields_for(dots);
    const Bytes data = encode_pi(dots, 0).data;
    fields.data = data.substr(0, data.size() / 2);
    return pi_file(fields);
}

// The check's line: the name as found in 12 columns, then what was found.
std::string line_of(const std::string& name, const std::string& finding) {
    std::string padded = name;
    if (padded.size() < 12) padded.resize(12, ' ');
    return padded + " : " + finding + "\n";
}

std::string whole(std::uint32_t height) {
    return "完全です      " + std::to_string(height) + "/" + std::to_string(height) + "行";
}

std::string rows(std::uint32_t decoded, std::uint32_t height) {
    return "壊れています  " + std::to_string(decoded) + "/" + std::to_string(height) + "行  ";
}

void put_long_le(Bytes& bytes, std::size_t at, std::size_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A MAG file of one row of 8 dots (two units, one flag byte) with the
// sections given; `pixel_size` is the size its header claims for the pixel
// data (by default the bytes given).
struct HandMag {
    Bytes flag_a;
    Bytes flag_b;
    Bytes pixels;
    std::optional<std::size_t> pixel_size;
};

// Where the header block of a MAG file of these fields starts: behind the
// signature, machine name, user name field, blank, comment and 0x1A.
std::size_t mag_block(const MagFields& fields) { return 33 + fields.comment.size(); }

Bytes hand_mag(const HandMag& hand) {
    MagFields fields;
    fields.end_x = 7;
    fields.end_y = 0;
    Bytes file = mag_file(fields);
    file.resize(file.size() - std::string("MAG-PICTURE").size());
    const std::size_t block = mag_block(fields);
    const std::size_t a_at = file.size() - block;
    put_long_le(file, block + 12, a_at);
    put_long_le(file, block + 16, a_at + hand.flag_a.size());
    put_long_le(file, block + 20, hand.flag_b.size());
    put_long_le(file, block + 24, a_at + hand.flag_a.size() + hand.flag_b.size());
    put_long_le(file, block + 28, hand.pixel_size.value_or(hand.pixels.size()));
    return file + hand.flag_a + hand.flag_b + hand.pixels;
}

// The offset of the end of a hand-made MAG file's sections.
std::size_t hand_mag_end(const HandMag& hand) { return hand_mag(hand).size(); }

void make_folder(const TempDir& dir, const std::string& name) {
    ASSERT_EQ(::mkdir((dir / name).c_str(), 0755), 0) << name;
}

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
    const Decoded decoded = decode_pi_bytes(cut);
    ASSERT_GT(decoded.result.rows, 0u);
    ASSERT_LT(decoded.result.rows, 40u);
    const std::string expected =
        line_of("CUT.PI", rows(decoded.result.rows, 40) + "データがオフセット " +
                              std::to_string(cut.size()) + " で終わる") +
        line_of("GOOD.PI", whole(40));

    const RunResult sjis_run = run_kelvo(dir.path(), {"--check", "*"});
    EXPECT_EQ(sjis_run.out, sjis(expected));
    EXPECT_EQ(sjis_run.status, 1);
    const RunResult utf8_run = run_kelvo(dir.path(), {"--check", "*"}, UTF8);
    EXPECT_EQ(utf8_run.out, expected);
    EXPECT_EQ(utf8_run.status, 1);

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
    const std::size_t header = pi_header_bytes(pi_fields_for(dots)).size();
    // The picture needs every byte up to its last code; the two padding
    // bytes behind it may go.
    for (std::size_t size = 0; size + 2 < file.size(); ++size) {
        SCOPED_TRACE(size);
        dir.write("T.PI", file.substr(0, size));
        const RunResult r = run_kelvo(dir.path(), {"--check", "T"}, UTF8);
        EXPECT_EQ(r.status, 1);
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
    const HandMag no_flag_a{"", "", "ABCD"};
    const HandMag no_flag_b{"\x80", "", "ABCD"};
    const HandMag short_pixels{Bytes(1, '\0'), "", "AB"};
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
        EXPECT_EQ(r.status, c.finding == whole(1) ? 0 : 1);
    }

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
    dir.write("ODD.PI", [] {
        PiFields fields;
        fields.planes = 3;
        return pi_file(fields);
    }());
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
    EXPECT_EQ(plain.out, sjis("JUNK     : Piファイルでない\nODD      : 16色,256色以外のPiファイル？\n"));
    EXPECT_EQ(plain.status, 1);
    // A header that ends early ends the run, as in a listing; a collection
    // goes on past it.
    const RunResult early = run_kelvo(dir.path(), {"--check", "short", "junk"});
    EXPECT_EQ(early.out, sjis("EOFがおかしな位置に現れた\n"));
    EXPECT_EQ(early.status, 1);
    const RunResult literal =
        run_kelvo(dir.path(), {"--check", "--literal", "SHORT.PI", "JUNK.PI"}, UTF8);
    EXPECT_EQ(literal.out, line_of("SHORT.PI", "壊れています  EOFがおかしな位置に現れた") +
                               line_of("JUNK.PI", "壊れています  Piファイルでない"));
    EXPECT_EQ(literal.err, "SHORT.PI : EOFがおかしな位置に現れた\n");
    EXPECT_EQ(literal.status, 1);
}

TEST(Check, RefusedWithAnEditOrAPaletteExport) {
    TempDir dir;
    dir.write("A.PI", pi_picture_file({}, noise(8, 4, 16)));
    const Bytes before = dir.read("A.PI");
    for (const Args& args : {Args{"--check", "-uX", "A"}, Args{"--check", "-r", "A"},
                             Args{"--png=.", "-n2,1", "A"}, Args{"-lmA", "--check", "A"},
                             Args{"--check", "A", "=new comment"}}) {
        SCOPED_TRACE(args[1]);
        const RunResult r = run_kelvo(dir.path(), args, UTF8);
        EXPECT_EQ(r.err, "kelvo: --check と --png は、ヘッダの変更や -r といっしょには使えません\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 1);
    }
    EXPECT_EQ(dir.read("A.PI"), before);
    EXPECT_EQ(dir.snapshot().size(), 1u);
}

// ------------------------------------------------------------------- json

TEST(CheckJson, EveryObjectHasAPictureMember) {
    TempDir dir;
    const Dots dots = noise(20, 10, 256);
    PiFields fields = pi_fields_for(dots);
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
    const std::size_t data_bytes = cut.size() - pi_header_bytes(pi_fields_for(dots)).size();
    EXPECT_EQ(objects[1]["picture"],
              json::parse(R"({"status":"damaged","rows":)" + std::to_string(damaged.result.rows) +
                          R"(,"data_bytes":)" + std::to_string(data_bytes) +
                          R"(,"trailing_bytes":0,"damage":"data_end","section":"data","end_offset":)" +
                          std::to_string(cut.size()) + "}"));
    EXPECT_EQ(objects[2]["read_end"], "not_pi");
    EXPECT_TRUE(objects[2]["picture"].is_null());
    // Every other member is the listing's.
    const RunResult listing = run_kelvo(dir.path(), {"--json", "A"});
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
    dir.write("list", Bytes("other.dat") + '\0' + "PIC.PI" + '\0');

    struct Case {
        Args args;
        std::string out;
    };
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
    EXPECT_EQ(json_lines(listing.out).size(), 1u);
}

// -------------------------------------------------------------------- png

TEST(PngExport, PixelsReadBackAreTheDecodedDots) {
    TempDir dir;
    make_folder(dir, "out");
    const Dots dots16 = noise(37, 23, 16);
    PiFields fields16 = pi_fields_for(dots16);
    fields16.comment = sjis("花の絵\r\n二行目");
    dir.write("P16.PI", pi_picture_file(fields16, dots16));
    const Dots dots256 = noise(30, 12, 256);
    dir.write("P256.PI", pi_picture_file(pi_fields_for(dots256), dots256));
    MagFields mag;
    mag.start_x = 3;
    dir.write("M.MAG", mag_picture_file(mag, noise(29, 9, 16)).file);

    const RunResult r =
        run_kelvo(dir.path(), {"--png=out", "--literal", "P16.PI", "P256.PI", "M.MAG"}, UTF8);
    EXPECT_EQ(r.out, line_of("P16.PI", whole(23)) + line_of("P256.PI", whole(12)) +
                         line_of("M.MAG", whole(9)));
    EXPECT_EQ(r.status, 0);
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
    expect_dots_in_colours(decoded, read_png(dir / "CUT.png"));
}

TEST(PngExport, SquareDotsGiveThePictureItsShape) {
    TempDir dir;
    const Dots dots = noise(16, 10, 16);
    PiFields fields = pi_fields_for(dots);
    fields.ratio_v = 2;
    fields.ratio_h = 1;
    dir.write("TALL.PI", pi_picture_file(fields, dots));
    ASSERT_EQ(run_kelvo(dir.path(), {"--png=.", "tall"}).status, 0);
    const ReadPng shaped = read_png(dir / "TALL.png");
    EXPECT_EQ(shaped.height, 10u);
    EXPECT_EQ(shaped.ppu_x, 2u);
    EXPECT_EQ(shaped.ppu_y, 1u);
    ASSERT_EQ(run_kelvo(dir.path(), {"--png=.", "--square-dots", "--overwrite", "tall"}).status, 0);
    const ReadPng square = read_png(dir / "TALL.png");
    EXPECT_EQ(square.width, 16u);
    EXPECT_EQ(square.height, 20u);
    expect_dots_in_colours(decode_pi_bytes(dir.read("TALL.PI")), square, 2);
}

TEST(PngExport, AnExistingFileIsKeptUnlessAsked) {
    TempDir dir;
    make_folder(dir, "out");
    dir.write("A.PI", pi_picture_file({}, noise(8, 4, 16)));
    dir.write("B.PI", pi_picture_file({}, noise(8, 4, 16)));
    dir.write("out/A.png", "mine");
    const RunResult kept = run_kelvo(dir.path(), {"--png=out", "a"}, UTF8);
    EXPECT_EQ(kept.err, "out/A.png があるので書きません (--overwrite で置き換えます)\n");
    EXPECT_EQ(kept.out, "");
    EXPECT_EQ(kept.status, 1);
    EXPECT_EQ(dir.read("out/A.png"), "mine");
    EXPECT_EQ(run_kelvo(dir.path(), {"--png=out", "a"}).out,
              sjis("out/A.png があるので書きません (--overwrite で置き換えます)\n"));
    // A collection goes on to the next file.
    const RunResult next = run_kelvo(dir.path(), {"--png=out", "--literal", "A.PI", "B.PI"}, UTF8);
    EXPECT_EQ(next.err, "out/A.png があるので書きません (--overwrite で置き換えます)\n");
    EXPECT_EQ(next.out, line_of("B.PI", whole(4)));
    EXPECT_EQ(next.status, 1);
    EXPECT_TRUE(read_png(dir / "out/B.png").ok);

    const RunResult replaced = run_kelvo(dir.path(), {"--png=out", "--overwrite", "a"}, UTF8);
    EXPECT_EQ(replaced.out, line_of("A.PI", whole(4)));
    EXPECT_EQ(replaced.status, 0);
    EXPECT_TRUE(read_png(dir / "out/A.png").ok);
    EXPECT_EQ(dir.snapshot().size(), 2u + 1u + 2u);
}

// Another Kelvo that writes the same PNG holds its temporary file: the run
// leaves both alone and says so, and a collection goes on to the next file.
TEST(PngExport, AFileAnotherKelvoIsWritingIsLeftToIt) {
    TempDir dir;
    make_folder(dir, "out");
    dir.write("A.PI", pi_picture_file({}, noise(8, 4, 16)));
    dir.write("B.PI", pi_picture_file({}, noise(8, 4, 16)));
    dir.write("out/A.$$$", "theirs");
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

TEST(PngExport, TwoImagesOfOneNameDoNotWriteOneFile) {
    TempDir dir;
    make_folder(dir, "a");
    make_folder(dir, "b");
    make_folder(dir, "out");
    dir.write("a/P.PI", pi_picture_file({}, noise(8, 4, 16)));
    dir.write("b/P.PI", pi_picture_file({}, noise(9, 4, 16)));
    const RunResult r =
        run_kelvo(dir.path(), {"--png=out", "--overwrite", "--recursive", "a", "b"}, UTF8);
    EXPECT_EQ(r.out, line_of("a/P.PI", whole(4)));
    EXPECT_EQ(r.err, "a/P.PI と b/P.PI はどちらも out/P.png に書くので、あとのほうは書きません\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_png(dir / "out/P.png").width, 8u);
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
    limited.file_size_limit = 100;
    const RunResult r = run_kelvo(other.path(), {"--png=.", "big"}, limited);
    EXPECT_EQ(r.err, "./BIG.png に書き込めません\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(other.snapshot().size(), 1u);
}

}  // namespace
}  // namespace kelvo::testing
