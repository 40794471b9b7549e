// Taking header values from MAG files ("-m", "-lm") and listing MAG headers,
// seen as a user sees them: the exact output, the exit status and the files
// left behind.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace kelvo::testing {
namespace {

// ---------------------------------------------------------------- helpers

std::string fmt(const char* format, ...) {
    // Output longer than 255 characters would be cut off by vsnprintf. The pieces built here are
    // single numbers, sizes and palette entries, so they stay far below that; a longer format
    // needs a larger buffer.
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// Writes a file, making its directories first.
void put(const TempDir& dir, const std::string& name, const Bytes& bytes) {
    // For a name without a directory part the parent is the temporary directory itself, and
    // create_directories() accepts one that already exists. A name such as "sub/PIC1.PI" gets its
    // "sub" here, before the file is written.
    std::filesystem::create_directories(std::filesystem::path(dir / name).parent_path());
    dir.write(name, bytes);
}

// 16 entries red i, green 0x10+i, blue 0x20+i (0x1A and 0x00 among them).
Bytes rgb16() {
    // The columns use separate ranges, 0x00-0x0F, 0x10-0x1F and 0x20-0x2F, so two swapped colour
    // components show up at once. Entry 0 holds a 0x00 and entry 10 the green 0x1A. Both values
    // can end a MAG comment, so a reader that looked for them inside the palette would go wrong.
    Bytes out;
    for (int i = 0; i < 16; ++i) {
        out += static_cast<char>(i);
        out += static_cast<char>(0x10 + i);
        out += static_cast<char>(0x20 + i);
    }
    return out;
}

// 256 entries red 255-i, green i, blue i^0x5A.
Bytes rgb256() {
    // Red falls while green rises, and blue is scrambled by the XOR, so a shifted or swapped entry
    // does not match by chance. Entry 0x10, for example, is ef 10 4a.
    Bytes out;
    for (int i = 0; i < 256; ++i) {
        out += static_cast<char>(255 - i);
        out += static_cast<char>(i);
        out += static_cast<char>(i ^ 0x5A);
    }
    return out;
}

// A MAG file stores its entries green, red, blue.
Bytes file_order(const Bytes& rgb) {
    // Swapping the first two bytes of each triple is its own inverse: 04 14 24 becomes 14 04 24
    // and a second call restores it. That is why info_block() can use the same function to turn a
    // stored palette back into red, green, blue.
    Bytes out = rgb;
    for (std::size_t i = 0; i + 2 < out.size(); i += 3) std::swap(out[i], out[i + 1]);
    return out;
}

// The palette expected after "-8", in red, green, blue order. Bit 1 of the index switches red, bit
// 2 green and bit 0 blue, each either 0x00 or 0xFF. Entry 5 (binary 101) is therefore 00 FF FF.
// Bit 3 is not looked at, so entries 8 to 15 repeat 0 to 7.
const Bytes DIGITAL8 = [] {
    Bytes out;
    for (int i = 0; i < 16; ++i) {
        out += (i & 2) ? '\xFF' : '\0';
        out += (i & 4) ? '\xFF' : '\0';
        out += (i & 1) ? '\xFF' : '\0';
    }
    return out;
}();

// A MAG file whose bytes from offset 13 up to and including the byte that
// ends the comment are `front`; the rest comes from the fields.
Bytes mag_with_front(const Bytes& front, MagFields f) {
    // `front` must hold at least one byte, since its last one becomes the end mark and the others
    // the raw text. "AB" followed by 0x1A gives the raw bytes "AB" and the end mark 0x1A. The
    // separate comment is emptied because `front` already contains any comment text.
    f.raw_user = front.substr(0, front.size() - 1);
    f.comment.clear();
    f.comment_end = static_cast<std::uint8_t>(front.back());
    return mag_file(f);
}

// Builds a Pi file that differs from the default one in its plane count: 4 for 16 colours, 8 for
// 256, or an unsupported number such as 3.
Bytes pi_with_planes(std::uint8_t planes) {
    PiFields f;
    f.planes = planes;
    return pi_file(f);
}

// The part of a MAG file that the reader takes in: everything up to the end
// of the palette.
std::size_t mag_header_length(const MagFields& f) { return mag_file(f).size() - 11; }

// Apart from the palette the defaults stay, and the tests count on them: user TARO, comment
// "hello", machine PC98, and a rectangle from (0,0) to (639,399), which makes 640*400.
MagFields mag16() {
    MagFields f;
    f.palette = file_order(rgb16());
    return f;
}

// Bit 7 of the mode marks a 256-colour file, so it has to change together with the palette length,
// 768 bytes instead of 48. A test that sets the one by hand must set the other too.
MagFields mag256() {
    MagFields f;
    f.mode = 0x80;
    f.palette = file_order(rgb256());
    return f;
}

// The MAG information block as a user sees it.
Bytes info_block(const std::string& name, int ratio_v, int ratio_h, int width, int height,
                 int start_x, int start_y, const Bytes& rgb, const Bytes& comment) {
    // The colour count follows from the palette length, three bytes an entry: 48 bytes give 16 and
    // 768 give 256. It decides both the label and the number of entries printed.
    const std::size_t colors = rgb.size() / 3;
    Bytes out = "[FILE] " + name + "\n";
    out += sjis("    ドット比 ") + fmt("%d:%d", ratio_v, ratio_h) + sjis("  サイズ ") +
           fmt("%d*%d", width, height) + sjis("  基点") + fmt("(%d,%d)", start_x, start_y) + "  " +
           (colors == 16 ? sjis(" 16色") : sjis("256色")) + "\n";
    // This heading is 12 characters wide, the same as the blanks that open each following row, so
    // the entries line up in columns.
    out += "    n:R G B ";
    for (std::size_t i = 0; i < colors; ++i) {
        // The cast to unsigned char matters where char is signed: without it 0xFF would be widened
        // to a negative int and print as "ffffffff" instead of "ff".
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(rgb[i * 3 + k]); };
        out += fmt("  %x:%02x %02x %02x", static_cast<unsigned>(i), byte(0), byte(1), byte(2));
        // The break comes after the fourth entry of a row, the last row included. The list
        // therefore ends with a line holding nothing but 12 blanks, which belongs to the expected
        // output.
        if (i % 4 == 3) out += "\n            ";
    }
    // The first line feed closes the line of blanks. The comment is put in as it is, with its own
    // line ends, and an empty line separates the block from the next one. With an empty comment
    // two empty lines remain.
    out += "\n" + comment + "\n\n";
    return out;
}

// The block for a MAG file built from plain fields (no raw user bytes).
Bytes info_block(const std::string& name, const MagFields& f) {
    // Sizes and start points are shown as signed 16-bit numbers, so large or reversed rectangles
    // wrap. A start x of 40000 appears as -25536, and a start of 700 with an end of 639 gives a
    // width of 639+1-700 = -60.
    const auto s16 = [](int v) { return static_cast<int>(static_cast<std::int16_t>(v)); };
    // Bit 0 of the mode selects the ratio 2:1, otherwise 0:0 is shown. The end point belongs to
    // the image, hence the +1: 0 to 639 is 640 wide. The palette must be set in `f`, because it is
    // dereferenced here.
    return info_block(name, (f.mode & 1) ? 2 : 0, (f.mode & 1) ? 1 : 0,
                      s16(f.end_x + 1 - f.start_x), s16(f.end_y + 1 - f.start_y), s16(f.start_x),
                      s16(f.start_y), file_order(*f.palette), f.comment);
}

// "Label  NAME<padded to 34> (ﾍｯﾀﾞｻｲｽﾞnnnﾊﾞｲﾄ)" - the first line of a detailed block.
Bytes detail_head(const std::string& label, const std::string& name, int size) {
    Bytes padded = name;
    // Shorter names are filled with blanks to 34 bytes. A longer one is not cut; it would push the
    // size to the right. The guard is needed because resize() alone would shorten it.
    if (padded.size() < 34) padded.resize(34, ' ');
    return sjis(label) + "  " + padded + sjis(" (ﾍｯﾀﾞｻｲｽﾞ") + fmt("%3d", size) + sjis("ﾊﾞｲﾄ)\n");
}

const Bytes EOF_MESSAGE = sjis("EOFがおかしな位置に現れた\n");
const Bytes MISMATCH_MESSAGE = sjis("プレーン数とパレットの数があいません\n");
// The name depends on how the MAG file was chosen. An edit with a plain "-m" names the Pi file,
// "-mNAME" repeats the name as typed, and a listing names the MAG file it found.
Bytes not_mag(const std::string& name) { return name + sjis(" はMAGファイルでない\n"); }
// Unlike the other messages this one starts with a line feed. It names the MAG file that was
// looked for, so "-mOTHER.PI" reports OTHER.MAG.
Bytes cannot_open(const std::string& name) { return "\n" + name + sjis(" をオープンできません\n"); }

// ------------------------------------------- edits of a pattern, exact output

// PIC1.PI (16 colours) takes pic1.mag, found by letter case; PIC2.PI (256
// colours) takes PIC2.MAG.
struct TwoFiles {
    TempDir dir;
    // The fields are kept beside the files written from them, so that saved1() and saved2() can
    // start from the old values and change just what the MAG file supplies.
    PiFields pic1, pic2;
    MagFields mag1, mag2;

    TwoFiles() {
        pic1.comment = "User:ME\r\nold";
        pic2.comment = "two";
        pic2.hidden = "hid";
        pic2.ratio_v = 1;
        pic2.ratio_h = 2;
        pic2.planes = 8;
        // The explicit length is needed because the second byte is zero; built from the bare
        // literal, the string would end after one byte.
        pic2.machine_info = Bytes("\x02\x00\x01", 3);
        pic2.width = 320;
        pic2.height = 200;
        mag1 = mag16();
        mag1.comment = "new\r\nline";
        // Mode bit 0 must turn the ratio of PIC1.PI from 0:0 into 2:1. The rectangle is moved down
        // by 5 lines at both ends, so its height stays 404+1-5 = 400 while the start point is no
        // longer (0,0).
        mag1.mode = 0x01;
        mag1.start_y = 5;
        mag1.end_y = 404;
        mag2 = mag256();
        mag2.machine = "X68K";
        // The 19th blank is the separator behind the 18-byte user field. It is swallowed and not
        // counted as comment text, so this file has neither a user name nor a comment.
        mag2.raw_user = Bytes(19, ' ');  // 18 blanks: no user name
        mag2.comment = "";
        mag2.end_x = 319;
        mag2.end_y = 199;
        put(dir, "PIC1.PI", pi_file(pic1));
        put(dir, "PIC2.PI", pi_file(pic2));
        put(dir, "pic1.mag", mag_file(mag1));
        put(dir, "PIC2.MAG", mag_file(mag2));
    }

    // The before and after texts are written out by hand, so a change in the layout shows up here.
    // The "User:" line of the Pi comment appears as the user name, and the rest as the comment.
    static Bytes before1() {
        return detail_head("変更前", "PIC1.PI", 78) +
               sjis("    ｻｲｽﾞ: 640*400   16色  ﾄﾞｯﾄ縦横比 0:0   ｾｰﾊﾞ名:TEST\n"
                    "    (0,0)-(639,399)       機種依存情報無し(0ﾊﾞｲﾄ)\n"
                    "    n:R G B   0:00 00 00  1:00 00 70  2:70 00 00  3:70 00 70\n"
                    "              4:00 70 00  5:00 70 70  6:70 70 00  7:70 70 70\n"
                    "              8:00 00 00  9:00 00 f0  a:f0 00 00  b:f0 00 f0\n"
                    "              c:00 f0 00  d:00 f0 f0  e:f0 f0 00  f:f0 f0 f0\n"
                    "    ユーザ名:ME\n"
                    "    コメント:old\n\n");
    }
    // The header grows from 78 to 91 bytes. The comment with its user line goes from 12 to 20
    // bytes, and the start point adds 5 bytes of machine information. The palette is 48 bytes in
    // both.
    static Bytes after1() {
        return detail_head("変更後", "PIC1.PI", 91) +
               sjis("    ｻｲｽﾞ: 640*400   16色  ﾄﾞｯﾄ縦横比 2:1   ｾｰﾊﾞ名:PC98\n"
                    "    (0,5)-(639,404)       始点情報有り(5ﾊﾞｲﾄ)\n"
                    "    n:R G B   0:00 10 20  1:01 11 21  2:02 12 22  3:03 13 23\n"
                    "              4:04 14 24  5:05 15 25  6:06 16 26  7:07 17 27\n"
                    "              8:08 18 28  9:09 19 29  a:0a 1a 2a  b:0b 1b 2b\n"
                    "              c:0c 1c 2c  d:0d 1d 2d  e:0e 1e 2e  f:0f 1f 2f\n"
                    "    ユーザ名:TARO\n"
                    "    コメント:new\r\nline\n\n");
    }
    // A 256-colour palette is announced with one line and not listed. There is no user line,
    // because this comment does not begin with "User:".
    static Bytes before2() {
        return detail_head("変更前", "PIC2.PI", 795) +
               sjis("    ｻｲｽﾞ: 320*200  256色  ﾄﾞｯﾄ縦横比 1:2   ｾｰﾊﾞ名:TEST\n"
                    "    (0,0)-(319,199)       未知の機種依存情報有り(3ﾊﾞｲﾄ)\n"
                    "    ﾊﾟﾚｯﾄ情報あり\n"
                    "    コメント:two\n"
                    "    隠れコメント:hid\n\n");
    }
    // The header shrinks from 795 to 789 bytes: 3 bytes of comment and 3 of machine information go
    // away. The ratio 1:2 becomes 0:0, as the MAG mode has bit 0 clear, while the hidden comment
    // survives.
    static Bytes after2() {
        return detail_head("変更後", "PIC2.PI", 789) +
               sjis("    ｻｲｽﾞ: 320*200  256色  ﾄﾞｯﾄ縦横比 0:0   ｾｰﾊﾞ名:X68K\n"
                    "    (0,0)-(319,199)       機種依存情報無し(0ﾊﾞｲﾄ)\n"
                    "    ﾊﾟﾚｯﾄ情報あり\n"
                    "    コメント無し\n"
                    "    隠れコメント:hid\n\n");
    }
    // Spelled out in full and not built with info_block(), so the program is also compared with a
    // text in which that helper had no part.
    static Bytes info1() {
        return sjis("[FILE] pic1.mag\n"
                    "    ドット比 2:1  サイズ 640*400  基点(0,5)   16色\n"
                    "    n:R G B   0:00 10 20  1:01 11 21  2:02 12 22  3:03 13 23\n"
                    "              4:04 14 24  5:05 15 25  6:06 16 26  7:07 17 27\n"
                    "              8:08 18 28  9:09 19 29  a:0a 1a 2a  b:0b 1b 2b\n"
                    "              c:0c 1c 2c  d:0d 1d 2d  e:0e 1e 2e  f:0f 1f 2f\n"
                    "            \n"
                    "new\r\nline\n\n");
    }
    static Bytes info2() { return info_block("PIC2.MAG", 0, 0, 320, 200, 0, 0, rgb256(), ""); }

    // Starts from the old Pi fields, so whatever the MAG file does not supply, such as image size
    // and plane count, must come through unchanged. The palette is in red, green, blue order here,
    // not in the order of the MAG file.
    Bytes saved1() const {
        PiFields f = pic1;
        f.comment = "User:TARO\r\nnew\r\nline";
        f.ratio_v = 2;
        f.ratio_h = 1;
        f.saver = "PC98";
        f.machine_info = start_point(0, 5);
        f.palette = rgb16();
        return pi_file(f);
    }
    // Neither file has a user name, so no "User:" line is written and the comment becomes empty. A
    // MAG start of (0,0) leaves no machine information, not even the unknown 3 bytes that were
    // there.
    Bytes saved2() const {
        PiFields f = pic2;
        f.comment = "";
        f.ratio_v = 0;
        f.ratio_h = 0;
        f.saver = "X68K";
        f.machine_info.clear();
        f.palette = rgb256();
        return pi_file(f);
    }
};

TEST(MagEdit, PatternTakesEachFilesOwnMag) {
    const Bytes prompt = sjis("変更してよろしいですか(Y or N) ? ");
    struct Case {
        std::vector<std::string> args;
        Bytes input;
        Bytes expected;
    };
    // "-z" shows the blocks without asking, "-z0" drops them, and with neither the question
    // follows each file. The two answers "y" and "Y" check both letter cases. They come from the
    // input and are not echoed, so the next block directly follows the question. Options are also
    // tried in capitals and behind the pattern.
    const std::vector<Case> cases = {
        {{"-z", "-m", "pic*"}, "",
         TwoFiles::before1() + TwoFiles::after1() + TwoFiles::before2() + TwoFiles::after2()},
        {{"-z", "-lm", "pic*"}, "",
         TwoFiles::info1() + TwoFiles::before1() + TwoFiles::after1() + TwoFiles::info2() +
             TwoFiles::before2() + TwoFiles::after2()},
        {{"-LM", "pic*"}, "y\nY\n",
         TwoFiles::info1() + TwoFiles::before1() + TwoFiles::after1() + prompt + TwoFiles::info2() +
             TwoFiles::before2() + TwoFiles::after2() + prompt},
        // Without the before and after blocks the MAG block is still shown.
        {{"-z0", "-lm", "pic*"}, "", TwoFiles::info1() + TwoFiles::info2()},
        {{"pic*", "-M", "-z0"}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // A new set of files for each case, as the run rewrites both Pi files and leaves backups
        // behind.
        TwoFiles files;
        const Bytes old1 = files.dir.read("PIC1.PI");
        const Bytes old2 = files.dir.read("PIC2.PI");
        RunOptions options;
        options.input = c.input;
        const RunResult r = run_kelvo(files.dir.path(), c.args, options);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.expected);
        // The snapshot is compared as a whole, so a stray temporary file, a missing backup or a
        // changed MAG file fails the test as well.
        const std::map<std::string, Bytes> expected_files = {
            {"PIC1.PI", files.saved1()}, {"PIC1.BAK", old1},
            {"PIC2.PI", files.saved2()}, {"PIC2.BAK", old2},
            {"pic1.mag", mag_file(files.mag1)}, {"PIC2.MAG", mag_file(files.mag2)}};
        EXPECT_EQ(files.dir.snapshot(), expected_files);
    }
}

// The 256 entries of a MAG block: four to a line, the index as wide as it is.
TEST(MagEdit, BlockOf256ColoursShowsEveryEntry) {
    const Bytes block = TwoFiles::info2();
    std::vector<Bytes> lines;
    // Relies on the block ending with a line feed. Without one, find() would return npos, and npos
    // + 1 wraps round to 0, so the loop would start again from the front.
    for (std::size_t at = 0, end; at < block.size(); at = end + 1) {
        end = block.find('\n', at);
        lines.push_back(block.substr(at, end - at));
    }
    // File name, size line, 64 rows of four entries, the line of blanks, the empty comment and the
    // closing empty line: 69 in all. Row r of the palette is therefore lines[2 + r], and entry
    // 0x10, the first of row 4, is found in lines[6].
    ASSERT_EQ(lines.size(), 1 + 1 + 64 + 1 + 1 + 1u);
    EXPECT_EQ(lines[2], "    n:R G B   0:ff 00 5a  1:fe 01 5b  2:fd 02 58  3:fc 03 59");
    EXPECT_EQ(lines[6], "              10:ef 10 4a  11:ee 11 4b  12:ed 12 48  13:ec 13 49");
    EXPECT_EQ(lines[65], "              fc:03 fc a6  fd:02 fd a7  fe:01 fe a4  ff:00 ff a5");
    EXPECT_EQ(lines[66], "            ");
    // The helper above is what the other tests compare with; the program must agree.
    TwoFiles files;
    const RunResult r = run_kelvo(files.dir.path(), {"-z0", "-lm", "pic2"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, block);
}

TEST(MagEdit, NamedMagServesEveryFile) {
    TempDir dir;
    PiFields a, b;
    a.comment = "first";
    b.comment = "User:B\r\nsecond";
    b.machine_info = start_point(1, 1);
    MagFields other = mag16();
    other.machine = "MSX";
    other.user = "HANAKO";
    other.comment = "from other";
    other.start_x = 16;
    other.start_y = 8;
    // Each Pi file also has a MAG file of its own name. Its comment "own mag" would turn up in the
    // result if the name given with the option were ignored.
    MagFields decoy = mag16();
    decoy.comment = "own mag";
    put(dir, "PIC1.PI", pi_file(a));
    put(dir, "PIC2.PI", pi_file(b));
    put(dir, "OTHER.MAG", mag_file(other));
    put(dir, "PIC1.MAG", mag_file(decoy));
    put(dir, "PIC2.MAG", mag_file(decoy));
    const RunResult r = run_kelvo(dir.path(), {"-z0", "-b", "-mOTHER", "pic*"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    // One expected file serves both, although the two started with different comments and machine
    // information, since the MAG file replaces those. The MAG rectangle is 624*392, yet the Pi
    // size stays as it was: size is not taken over.
    PiFields expected;
    expected.comment = "User:HANAKO\r\nfrom other";
    // The saver name has four bytes, so the three letters of "MSX" arrive with a blank behind
    // them.
    expected.saver = "MSX ";
    expected.machine_info = start_point(16, 8);
    expected.palette = rgb16();
    EXPECT_EQ(dir.read("PIC1.PI"), pi_file(expected));
    EXPECT_EQ(dir.read("PIC2.PI"), pi_file(expected));
}

// Which file a MAG name opens, and that the block names the file opened.
TEST(MagEdit, MagNameLetterCase) {
    struct Case {
        std::vector<std::string> mags;  // each holds its own name as comment
        std::string pi;
        std::string option;
        std::string opened;
    };
    // An exact match goes first: PIC1.MAG for a plain "-lm", or the name as typed in "-lmfoo.mag".
    // Failing that, letter case is ignored and the first name in byte order is taken, so
    // "Pic1.Mag" comes before "pic1.mag" ('P' is 0x50, 'p' 0x70). An extension other than MAG is
    // replaced, and with "-lm" the directory of the Pi file is the one searched.
    const std::vector<Case> cases = {
        {{"pic1.mag"}, "PIC1.PI", "-lm", "pic1.mag"},
        {{"PIC1.MAG", "pic1.mag"}, "PIC1.PI", "-lm", "PIC1.MAG"},
        {{"pic1.mag", "Pic1.Mag"}, "PIC1.PI", "-lm", "Pic1.Mag"},
        {{"PIC1.MAG"}, "pic1.pi", "-lm", "PIC1.MAG"},
        {{"FOO.Mag", "FOO.MAG"}, "PIC1.PI", "-lmFOO.Mag", "FOO.Mag"},
        {{"foo.mag", "FOO.MAG"}, "PIC1.PI", "-lmfoo.mag", "foo.mag"},
        {{"FOO.MAG"}, "PIC1.PI", "-lmfoo", "FOO.MAG"},
        {{"FOO.MAG"}, "PIC1.PI", "-lmfoo.mag", "FOO.MAG"},
        {{"FOO.MAG", "FOO.PI"}, "PIC1.PI", "-lmFOO.PI", "FOO.MAG"},
        {{"sub/PIC1.MAG", "PIC1.MAG"}, "sub/PIC1.PI", "-lm", "sub/PIC1.MAG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option + " " + c.pi + " -> " + c.opened);
        TempDir dir;
        put(dir, c.pi, pi_file({}));
        MagFields expected;
        for (const std::string& name : c.mags) {
            MagFields f = mag16();
            f.comment = name;
            put(dir, name, mag_file(f));
            if (name == c.opened) expected = f;
        }
        // Guards the table itself. If `opened` were missing from `mags`, `expected` would still be
        // the default, without the palette set that info_block() needs.
        ASSERT_EQ(expected.comment, c.opened);
        const std::string pattern = c.pi.substr(0, c.pi.rfind('.'));
        const RunResult r = run_kelvo(dir.path(), {"-z0", c.option, pattern});
        EXPECT_EQ(r.status, 0);
        // The name checks which file the program says it opened, and the comment, equal to that
        // name, checks which one it really read.
        EXPECT_EQ(r.out, info_block(c.opened, expected));
    }
}

// ------------------------------------------------------------- precedence

TEST(MagEdit, MagValuesWinOverOptions) {
    struct Case {
        const char* what;
        std::vector<std::string> options;  // before "-mM PIC1"
        std::function<void(MagFields&)> mag;
        std::function<void(PiFields&)> expect;  // changes to the plain MAG result
        // The default lets most rows leave this out. Arguments placed here come behind the file
        // name, which checks that a later option does not beat the MAG file either.
        std::vector<std::string> trailing = {};
    };
    // Ratio, start point, saver, user and comment come from the MAG file whatever the options say,
    // while "-p-", "-8" and "-h" keep their effect. Mode 0x7E has bits 1 to 6 set and must act
    // like 0. With "-8" a 256-colour MAG palette does not end the run on this 16-colour image,
    // because that palette is not used. A MAG file without a user name leaves ME in place, not
    // BOB.
    const std::vector<Case> cases = {
        {"plain", {}, [](MagFields&) {}, [](PiFields&) {}},
        {"every overwritten option",
         {"-iXY", "-uBOB", "-n1,2", "-o3,4", "-cC.TXT", "\"quoted"},
         [](MagFields&) {},
         [](PiFields&) {},
         {"=rest", "of", "line"}},
        {"options after -m", {}, [](MagFields&) {}, [](PiFields&) {},
         {"-iXY", "-uBOB", "-n1,2", "-k"}},
        {"-k against a start point", {"-k"}, [](MagFields&) {}, [](PiFields&) {}},
        {"mode bit 0 against -n",
         {"-n0,0"},
         [](MagFields& m) { m.mode = 0x01; },
         [](PiFields& p) { p.ratio_v = 2, p.ratio_h = 1; }},
        {"mode without bits 0 and 7",
         {"-n3,1"},
         [](MagFields& m) { m.mode = 0x7E; },
         [](PiFields&) {}},
        {"start (0,0) against -o",
         {"-o3,4"},
         [](MagFields& m) { m.start_y = 0; },
         [](PiFields& p) { p.machine_info.clear(); }},
        {"-p- keeps its palette",
         {"-p-"},
         [](MagFields&) {},
         [](PiFields& p) { p.mode = 0x80; }},
        {"-8 keeps its palette",
         {"-8"},
         [](MagFields&) {},
         [](PiFields& p) { p.palette = DIGITAL8; }},
        {"-8 wins over a 256-colour MAG palette",
         {"-8"},
         [](MagFields& m) { m.mode = 0x80, m.palette = file_order(rgb256()); },
         [](PiFields& p) { p.palette = DIGITAL8; }},
        {"-h keeps its hidden comment",
         {"-hsecret"},
         [](MagFields&) {},
         [](PiFields& p) { p.hidden = "secret"; }},
        {"no MAG user keeps the Pi user and drops -u",
         {"-uBOB"},
         [](MagFields& m) { m.user = ""; },
         [](PiFields& p) { p.comment = "User:ME\r\nmag comment"; }},
        {"no MAG user and -u without a name",
         {"-u"},
         [](MagFields& m) { m.user = ""; },
         [](PiFields& p) { p.comment = "User:ME\r\nmag comment"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        PiFields pi;
        pi.comment = "User:ME\r\nold";
        pi.hidden = "was hidden";
        // The Pi file begins with a start point of its own, (7,8), so the case with a MAG start of
        // (0,0) proves that an old one is removed and not just left unwritten.
        pi.machine_info = start_point(7, 8);
        MagFields mag = mag16();
        mag.comment = "mag comment";
        mag.start_y = 5;
        // Must come after the common values above, so that a case can override them, for instance
        // start_y = 0. The call of c.expect() further down follows the same order.
        c.mag(mag);
        put(dir, "PIC1.PI", pi_file(pi));
        put(dir, "M.MAG", mag_file(mag));
        put(dir, "C.TXT", "file comment\n");
        std::vector<std::string> args = {"-z0"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"-mM", "PIC1"});
        args.insert(args.end(), c.trailing.begin(), c.trailing.end());
        const RunResult r = run_kelvo(dir.path(), args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        // Copying the old fields means that the hidden comment "was hidden" has to survive unless
        // a case changes it.
        PiFields expected = pi;
        expected.comment = "User:TARO\r\nmag comment";
        expected.saver = "PC98";
        expected.machine_info = start_point(0, 5);
        expected.palette = rgb16();
        c.expect(expected);
        EXPECT_EQ(dir.read("PIC1.PI"), pi_file(expected));
    }
}

// A MAG palette that does not fit the image ends the run at that file.
TEST(MagEdit, PaletteThatDoesNotFitEndsTheRun) {
    struct Case {
        std::uint8_t fitting_planes;  // A.PI and C.PI
        std::uint8_t other_planes;    // B.PI
        MagFields mag;
        Bytes rgb;
    };
    const std::vector<Case> cases = {{8, 4, mag256(), rgb256()}, {4, 8, mag16(), rgb16()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.other_planes));
        for (const char* confirm : {"-z0", "-z"}) {
            SCOPED_TRACE(confirm);
            // The three names are worked through in order. A.PI fits and is saved, B.PI does not
            // and stops the run, and C.PI would fit but must never be reached.
            TempDir dir;
            PiFields fits, other;
            fits.planes = c.fitting_planes;
            other.planes = c.other_planes;
            put(dir, "A.PI", pi_file(fits));
            put(dir, "B.PI", pi_file(other));
            put(dir, "C.PI", pi_file(fits));
            put(dir, "M.MAG", mag_file(c.mag));
            const RunResult r = run_kelvo(dir.path(), {confirm, "-mM", "*"});
            EXPECT_EQ(r.status, 1);
            PiFields saved = fits;
            saved.comment = "User:TARO\r\nhello";
            saved.saver = "PC98";
            saved.palette = c.rgb;
            // A.PI keeps its finished edit and its backup although the run fails later. There is
            // no B.BAK, so the mismatch has to be noticed before anything of B.PI is written.
            const std::map<std::string, Bytes> expected_files = {
                {"A.PI", pi_file(saved)}, {"A.BAK", pi_file(fits)}, {"B.PI", pi_file(other)},
                {"C.PI", pi_file(fits)},  {"M.MAG", mag_file(c.mag)}};
            EXPECT_EQ(dir.snapshot(), expected_files);
            // The conversion to std::string is needed to compare the text; with two const char*
            // values the addresses would be compared.
            if (std::string(confirm) == "-z0") {
                EXPECT_EQ(r.out, MISMATCH_MESSAGE);
            } else {
                // B's block before the change is shown, the one after it is not.
                EXPECT_NE(r.out.find(sjis("変更前  B.PI")), Bytes::npos);
                EXPECT_EQ(r.out.find(sjis("変更後  B.PI")), Bytes::npos);
                EXPECT_TRUE(r.out.ends_with(sjis("\n\n") + MISMATCH_MESSAGE));
            }
        }
    }
}

// -------------------------------------------------------------- MAG listing

TEST(MagListing, ListsMatchingFilesInByteOrder) {
    MagFields sample;
    sample.palette = file_order(sample_palette16());
    MagFields wide = mag256();
    // 0x81 joins bit 7, for 256 colours, with bit 0, for the ratio 2:1. The rectangle from (10,20)
    // to (649,419) again gives 640*400.
    wide.mode = 0x81;
    wide.comment = "two\r\nlines";
    wide.start_x = 10;
    wide.start_y = 20;
    wide.end_x = 649;
    wide.end_y = 419;
    MagFields small = mag16();
    small.comment = "";

    struct Case {
        const char* what;
        std::map<std::string, Bytes> files;
        std::vector<std::string> args;
        Bytes expected;
        int status;
    };
    // Without a Pi name "-lm" lists MAG files, and edit options such as "-uBOB" have no effect.
    // Capitals sort before small letters, so C.Mag and SAMPLE.MAG precede b.mag. Names with
    // another extension or a leading dot and directories are passed over. Without wildcards one
    // file is listed at most. No match is silent with status 0, whereas a bad file ends the
    // listing with status 1 after the blocks already shown.
    const std::vector<Case> cases = {
        {"three of seven entries",
         {{"SAMPLE.MAG", mag_file(sample)},
          {"C.Mag", mag_file(wide)},
          {"b.mag", mag_file(small)},
          {"P.PI", pi_file({})},
          {"D.MAGX", mag_file(small)},
          {".hidden.mag", mag_file(small)},
          {"E.MAG/x", "in a directory"}},
         {"-lm*"},
         info_block("C.Mag", 2, 1, 640, 400, 10, 20, rgb256(), "two\r\nlines") +
             sjis("[FILE] SAMPLE.MAG\n"
                  "    ドット比 0:0  サイズ 640*400  基点(0,0)   16色\n"
                  "    n:R G B   0:00 00 00  1:00 00 70  2:70 00 00  3:70 00 70\n"
                  "              4:00 70 00  5:00 70 70  6:70 70 00  7:70 70 70\n"
                  "              8:00 00 00  9:00 00 f0  a:f0 00 00  b:f0 00 f0\n"
                  "              c:00 f0 00  d:00 f0 f0  e:f0 f0 00  f:f0 f0 f0\n"
                  "            \n"
                  "hello\n\n") +
             info_block("b.mag", small),
         0},
        {"a 256-colour file between 16-colour ones",
         {{"A.MAG", mag_file(small)}, {"B.MAG", mag_file(wide)}, {"C.MAG", mag_file(sample)}},
         {"-uBOB", "-LM*", "-n2,1"},
         info_block("A.MAG", small) + info_block("B.MAG", wide) + info_block("C.MAG", sample),
         0},
        {"both letter cases of one name",
         {{"a.mag", mag_file(small)}, {"a.MAG", mag_file(wide)}},
         {"-lma*"},
         info_block("a.MAG", wide) + info_block("a.mag", small),
         0},
        {"a name without wildcards finds one file",
         {{"a.mag", mag_file(small)}, {"a.MAG", mag_file(wide)}, {"A.MAG.BAK", mag_file(wide)}},
         {"-lmA"},
         info_block("a.MAG", wide),
         0},
        {"a name with its extension",
         {{"A.MAG", mag_file(wide)}, {"A.PI", pi_file({})}},
         {"-lmA.pi"},
         info_block("A.MAG", wide),
         0},
        {"a directory part",
         {{"sub/A.MAG", mag_file(small)}, {"A.MAG", mag_file(wide)}},
         {"-lmsub/*"},
         info_block("sub/A.MAG", small),
         0},
        {"none matching", {{"A.PI", pi_file({})}, {"B.MAGX", mag_file(small)}}, {"-lm*"}, "", 0},
        {"a truncated file stops the listing",
         {{"A.MAG", mag_file(small)},
          {"B.MAG", mag_file(small).substr(0, mag_header_length(small) - 1)},
          {"C.MAG", mag_file(small)}},
         {"-lm*"},
         info_block("A.MAG", small) + EOF_MESSAGE,
         1},
        {"a file that is no MAG file stops the listing",
         {{"A.MAG", mag_file(small)}, {"B.MAG", "MAKI01  " + mag_file(small).substr(8)},
          {"C.MAG", mag_file(small)}},
         {"-lm*"},
         info_block("A.MAG", small) + not_mag("B.MAG"),
         1},
        {"in a directory, no MAG file",
         {{"sub/B.MAG", "PiPiPiPiPi"}},
         {"-lmsub/b"},
         not_mag("sub/B.MAG"),
         1},
        {"a later -m without a name",
         {{"A.MAG", mag_file(small)}},
         {"-lmA", "-m"},
         sjis("kelvo:ファイル名が指定されていない\n"),
         1},
        {"-lm without a name",
         {{"A.MAG", mag_file(small)}},
         {"-lm"},
         sjis("kelvo:ファイル名が指定されていない\n"),
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        for (const auto& [name, bytes] : c.files) put(dir, name, bytes);
        // Taken before the run and compared afterwards, in the error cases too: a listing must not
        // create, change or remove a file.
        const auto before = dir.snapshot();
        const RunResult r = run_kelvo(dir.path(), c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.expected);
        EXPECT_EQ(dir.snapshot(), before);
    }
}

// ------------------------------------------------------------------ errors

TEST(MagErrors, BadOrMissingMagEndsTheRunBeforeAnyChange) {
    MagFields good = mag16();
    const Bytes valid = mag_file(good);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::map<std::string, Bytes> mags;
        Bytes expected;
        int status;
    };
    // A wrong signature gives status 1, a file that cannot be opened status 2. Eight bytes are
    // compared, blanks included, so "MAKI02 X" and a TAB in place of a blank are refused. "MAKX"
    // is refused although it is short, because it already differs; a short file that agrees so far
    // gets the end-of-file message instead.
    const std::vector<Case> cases = {
        {"Pi file's own MAG", {"-m", "PIC1"}, {{"PIC1.MAG", "MAKI01  " + valid.substr(8)}},
         not_mag("PIC1.PI"), 1},
        {"lower-case signature", {"-lm", "PIC1"}, {{"PIC1.MAG", "maki02  " + valid.substr(8)}},
         not_mag("PIC1.PI"), 1},
        {"named MAG", {"-mOTHER", "PIC1"}, {{"OTHER.MAG", "XAKI02  " + valid.substr(8)}},
         not_mag("OTHER"), 1},
        {"named MAG with extension", {"-mother.mag", "PIC1"},
         {{"OTHER.MAG", "MAKI02 X" + valid.substr(8)}},
         not_mag("other.mag"), 1},
        {"named MAG with another extension", {"-msub/o.x", "PIC1"}, {{"sub/o.MAG", "MAKI02\t "}},
         not_mag("sub/o.x"), 1},
        {"short file that differs", {"-m", "PIC1"}, {{"PIC1.MAG", "MAKX"}}, not_mag("PIC1.PI"), 1},
        {"Pi file in a directory", {"-m", "sub/PIC1"}, {{"sub/PIC1.MAG", "Pi"}},
         not_mag("sub/PIC1.PI"), 1},
        {"missing own MAG", {"-m", "PIC1"}, {}, cannot_open("PIC1.MAG"), 2},
        {"missing own MAG in a directory", {"-lm", "sub/PIC1"}, {{"PIC1.MAG", valid}},
         cannot_open("sub/PIC1.MAG"), 2},
        {"missing named MAG", {"-mOTHER", "PIC1"}, {{"PIC1.MAG", valid}},
         cannot_open("OTHER.MAG"), 2},
        {"missing named MAG with extension", {"-mOTHER.mag", "PIC1"}, {},
         cannot_open("OTHER.mag"), 2},
        {"missing named MAG with another extension", {"-mOTHER.PI", "PIC1"}, {{"OTHER.PI", valid}},
         cannot_open("OTHER.MAG"), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const Bytes pi = pi_file({});
        put(dir, "PIC1.PI", pi);
        // Both Pi files exist in each case, so one named in the arguments is always found and the
        // message can be put down to the MAG file. With PIC1.MAG beside them, "sub/PIC1" must
        // still fail, as the search stays in "sub".
        put(dir, "sub/PIC1.PI", pi);
        for (const auto& [name, bytes] : c.mags) put(dir, name, bytes);
        const auto before = dir.snapshot();
        const RunResult r = run_kelvo(dir.path(), c.args);
        // No "-z" is given and there is no input, so the exact output also shows that the error
        // comes before any block or question.
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.expected);
        EXPECT_EQ(dir.snapshot(), before);
    }
}

// A file that is not edited (not a Pi file, or a header that forbids the
// edit) never has its MAG file opened: a missing one goes unnoticed.
TEST(MagErrors, FilesNotEditedReadNoMag) {
    struct Case {
        const char* what;
        Bytes pi;
        Bytes expected;
    };
    const std::vector<Case> cases = {
        {"not a Pi file", "PI-NOT", "PIC1     : " + sjis("Piファイルでない\n")},
        {"three planes", pi_with_planes(3),
         "PIC1     : " + sjis("16色,256色以外のPiファイル？\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        put(dir, "PIC1.PI", c.pi);
        // No MAG file is written in this test. Had the program tried to open one, the status would
        // be 2 and the "cannot open" message would appear.
        const RunResult r = run_kelvo(dir.path(), {"-lm", "PIC1"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.expected);
        EXPECT_EQ(dir.read("PIC1.PI"), c.pi);
    }
}

// Every MAG file that ends inside its header, from the empty file on, ends
// the run with the end-of-file message, in an edit and in the listing.
TEST(MagErrors, EveryTruncationOfTheHeader) {
    for (const MagFields& fields : {mag16(), mag256()}) {
        const Bytes full = mag_file(fields);
        const std::size_t header = mag_header_length(fields);
        // The 256-colour header is longer by 720 bytes of palette, so it is sampled in steps to
        // limit the number of program runs.
        const std::size_t step = fields.mode & 0x80 ? 37 : 1;  // every length of the short one
        TempDir dir;
        // The plane count has to suit the palette; otherwise the complaint about planes and
        // palette could appear in place of the expected message.
        put(dir, "PIC1.PI", pi_with_planes(fields.mode & 0x80 ? 8 : 4));
        const Bytes pi = dir.read("PIC1.PI");
        std::vector<std::size_t> lengths;
        for (std::size_t n = 0; n < header; n += step) lengths.push_back(n);
        // The steps may jump over the most delicate length, one byte short of a full palette, so
        // it is added by itself. With a step of 1 it is simply tried twice.
        lengths.push_back(header - 1);
        for (const std::size_t n : lengths) {
            SCOPED_TRACE(n);
            // Length 0 is the empty file, and lengths below 8 end inside the signature. What is
            // there agrees with a MAG file, so these count as truncated and not as a wrong type.
            put(dir, "PIC1.MAG", full.substr(0, n));
            RunResult r = run_kelvo(dir.path(), {"-m", "PIC1"});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, EOF_MESSAGE);
            r = run_kelvo(dir.path(), {"-lmPIC1"});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, EOF_MESSAGE);
        }
        // Checked once after all lengths: not one of the failed edits may have touched the Pi file
        // or left a backup.
        EXPECT_EQ(dir.read("PIC1.PI"), pi);
        EXPECT_FALSE(dir.exists("PIC1.BAK"));
        // Nothing behind the palette is needed.
        put(dir, "PIC1.MAG", full.substr(0, header));
        const RunResult r = run_kelvo(dir.path(), {"-z0", "-lmPIC1"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, info_block("PIC1.MAG", fields));
    }
}

// --------------------------------------------------------------- bad input

// Odd user-name fields, comments and rectangles, seen both in the MAG block
// and in the file edited with "-uBOB" (a MAG without user name keeps ME).
TEST(MagInput, OddFieldsAreReadAsTheyCome) {
    const Bytes name18 = "ABCDEFGHIJKLMNOPQR";
    Bytes long_comment;
    // The bytes run from 0x21 to 0x7A, so neither 0x00 nor 0x1A occurs and the comment cannot end
    // early.
    for (int i = 0; i < 3000; ++i) long_comment += static_cast<char>(0x21 + i % 90);
    struct Case {
        const char* what;
        // Offset 13 up to the byte ending the comment; empty: user TARO, comment hello.
        Bytes front;
        std::string user;  // empty: none
        Bytes comment;
        // The default rectangle does not start at (0,0), so the cases about names and comments
        // also check that the start point is stored.
        std::uint16_t start_x = 3, start_y = 4, end_x = 642, end_y = 403;
        // The size as printed, after 16-bit wrapping: a start of (700,500) with an end of
        // (639,399) gives -60 and -100.
        int width = 640, height = 400;
    };
    // The user field is 18 bytes unless an end mark cuts it short. Behind it one blank or TAB is
    // swallowed; any other byte already belongs to the comment. Trailing blanks are dropped, and a
    // zero byte ends the name but not the field. The marker means "no name" when it stands alone,
    // not with an "x" behind it. Of 3,000 comment bytes the first 2020 are kept, yet the palette
    // behind the whole comment must still be found.
    const std::vector<Case> cases = {
        {"0x1A in the user field", "AB\x1A", "AB", ""},
        {"0x1A opens the user field", "\x1A", "", ""},
        {"user of 18 bytes, one blank", name18 + " text\x1A", name18, "text"},
        {"user of 18 bytes, two blanks", name18 + "  text\x1A", name18, " text"},
        {"user of 18 bytes, a TAB", name18 + "\ttext\x1A", name18, "text"},
        {"user of 18 bytes, TAB and blank", name18 + "\t text\x1A", name18, " text"},
        {"user of 18 bytes, directly 0x1A", name18 + "\x1A", name18, ""},
        {"user of 18 bytes, directly the comment", name18 + "xtext\x1A", name18, "xtext"},
        {"trailing blanks go", "ABC" + Bytes(15, ' ') + " text\x1A", "ABC", "text"},
        {"leading blanks stay", " A B" + Bytes(14, ' ') + " text\x1A", " A B", "text"},
        {"18 blanks", Bytes(19, ' ') + "text\x1A", "", "text"},
        {"zero byte ends the name", Bytes("AB\0CD", 5) + Bytes(13, ' ') + " text\x1A", "AB",
         "text"},
        {"zero byte first", Bytes("\0ABC", 4) + Bytes(14, ' ') + " text\x1A", "", "text"},
        {"no-name marker", sjis(">謎<") + Bytes(14, ' ') + " text\x1A", "", "text"},
        {"no-name marker, 0x1A behind it", sjis(">謎<") + "\x1A", "", ""},
        {"no-name marker with more", sjis(">謎<x") + Bytes(13, ' ') + " text\x1A", sjis(">謎<x"), "text"},
        {"comment ended by 0x00", "TARO" + Bytes(15, ' ') + Bytes("text\0", 5), "TARO", "text"},
        {"comment with line ends", "TARO" + Bytes(15, ' ') + "a\r\nb\x1A", "TARO", "a\r\nb"},
        {"comment of 3,000 bytes", "TARO" + Bytes(15, ' ') + long_comment + "\x1A", "TARO",
         long_comment.substr(0, 2020)},
        {"start beyond end", "", "TARO", "hello", 700, 500, 639, 399, -60, -100},
        {"start (10,20), end (649,419)", "", "TARO", "hello", 10, 20, 649, 419, 640, 400},
        {"start (0,5)", "", "TARO", "hello", 0, 5, 639, 404, 640, 400},
        {"start (0,0)", "", "TARO", "hello", 0, 0, 639, 399, 640, 400},
        {"start past 32767", "", "TARO", "hello", 40000, 0, 39999, 399, 0, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MagFields f = mag16();
        f.start_x = c.start_x;
        f.start_y = c.start_y;
        f.end_x = c.end_x;
        f.end_y = c.end_y;
        // An empty `front` must not reach mag_with_front(), which needs at least the end mark.
        const Bytes mag = c.front.empty() ? mag_file(f) : mag_with_front(c.front, f);
        TempDir dir;
        PiFields pi;
        pi.comment = "User:ME\r\nold";
        put(dir, "PIC1.PI", pi_file(pi));
        put(dir, "M.MAG", mag);

        RunResult r = run_kelvo(dir.path(), {"-lmM"});
        EXPECT_EQ(r.status, 0);
        const auto s16 = [](int v) { return static_cast<int>(static_cast<std::int16_t>(v)); };
        EXPECT_EQ(r.out, info_block("M.MAG", 0, 0, c.width, c.height, s16(c.start_x),
                                    s16(c.start_y), rgb16(), c.comment));

        // The same MAG file now goes through an edit. BOB must not appear in any case, since the
        // name is either that of the MAG file or the ME already in the Pi file.
        r = run_kelvo(dir.path(), {"-z0", "-uBOB", "-mM", "PIC1"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        PiFields expected;
        const std::string user = c.user.empty() ? std::string("ME") : c.user;
        // With an empty MAG comment the user line is still written, so "AB" gives "User:AB" and a
        // line end with nothing behind it.
        expected.comment = "User:" + user + "\r\n" + c.comment;
        expected.saver = "PC98";
        // One coordinate other than zero is enough, so (0,5) is stored and (0,0) is not. The
        // stored numbers are the raw ones, 40000 and not the -25536 of the listing.
        if (c.start_x != 0 || c.start_y != 0) {
            expected.machine_info = start_point(c.start_x, c.start_y);
        }
        expected.palette = rgb16();
        EXPECT_EQ(dir.read("PIC1.PI"), pi_file(expected));
    }
}

}  // namespace
}  // namespace kelvo::testing
