// Editing a header end to end: every edit option on a header that shows its
// effect, checked by the "変更前" and "変更後" blocks printed with -z and by
// the exact bytes of the saved file (picture data and trailing bytes kept).
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "support/fixtures.h"

namespace kelvo::testing {
namespace {

using Change = std::function<void(HeaderFields&)>;

// Picture data with the bytes that end texts in a header, and a tail behind.
const Bytes PICTURE = Bytes("\x00\x1a\xff\x0d\x0aPIC", 8) + "TRAILING-BYTES";

// The starting point for the edit cases. Each field holds a value that an option can visibly
// change or remove; the saver "ABCD", for one, is what "-iabcd" must match without regard to case.
HeaderFields base_header() {
    HeaderFields h;
    h.user = "ME";
    h.comment = "hello";
    h.saver = "ABCD";
    h.machine_info = start_point(32, 16);
    // The data holds zero, 1A and line end bytes, so a save that treated it as text would cut or
    // alter it and fail the byte comparison.
    h.data = PICTURE;
    return h;
}

// Takes the header by value, so the caller's copy stays as it was and can serve as the state
// before the edit.
HeaderFields changed(HeaderFields h, const Change& change) {
    // A null change in a case table means "nothing differs". Calling an empty std::function would
    // throw, hence the test.
    if (change) change(h);
    return h;
}

// Makes a fixed pattern in which neighbours differ: 0A, 27, 44 and so on. A longer result begins
// with the shorter one, so 48 and 49 bytes share their first 48.
Bytes rgb_bytes(std::size_t count) {
    Bytes bytes;
    for (std::size_t i = 0; i < count; ++i) bytes += static_cast<char>((i * 0x1D + 0x0A) & 0xFF);
    return bytes;
}

// What a palette becomes when the first 48 bytes of an RGB file are loaded.
Bytes loaded_palette(const Bytes& rgb) {
    Bytes palette;
    // The caller must pass at least 48 bytes, as the length is not checked here. Bytes past the
    // 48th are ignored, which is how the 49-byte file gives a normal palette.
    for (std::size_t i = 0; i < 48; ++i) {
        // The low four bits become the high four and the old high bits are dropped: 27 becomes 70.
        // The cast to unsigned keeps bytes from 80 up from being negative when they are shifted.
        palette += static_cast<char>((static_cast<unsigned char>(rgb[i]) << 4) & 0xFF);
    }
    return palette;
}

Bytes digital8() {
    // Each colour is three bytes in the order red, green, blue. In the colour number bit 0
    // switches blue, bit 1 red and bit 2 green, so colour 5 is 00 FF FF. The length 24 is given
    // because the text starts with a zero byte, which would otherwise end it at once.
    const Bytes eight("\x00\x00\x00" "\x00\x00\xff" "\xff\x00\x00" "\xff\x00\xff"
                      "\x00\xff\x00" "\x00\xff\xff" "\xff\xff\x00" "\xff\xff\xff", 24);
    // The eight colours are repeated to fill all 16 palette entries, 48 bytes in total.
    return eight + eight;
}

// One row of the table. The header before the run is base_header() with setup applied, and the
// header after it is that result with change applied, so change needs to name only what the
// options alter.
struct EditCase {
    const char* title;
    std::vector<std::string> options;   // before the file name
    std::vector<std::string> trailing;  // behind it ("=" comments)
    Change setup;                       // the header as found, from base_header()
    Change change;                      // what the edit does to it
    // These must also be found unchanged after the run, since they go into the expected directory
    // as they are.
    std::map<std::string, Bytes> files;  // further files before the run
    const char* message = "";           // printed between the two blocks
    std::map<std::string, Bytes> made;  // further files the run leaves
};

TEST(Edit, EveryOptionShowsAndSavesItsChange) {
    // The palette lambdas below capture these by reference, so both must outlive the table and the
    // loop over it.
    const Bytes rgb = rgb_bytes(48);
    const Bytes rgb49 = rgb_bytes(49);
    // Expected start points are written as raw bytes: 01, then x and y as 16-bit values with the
    // high byte first. So 300 is 01 2C and -1 is FF FF. In the mode byte "-p-" sets bit 80 and
    // leaves the others, turning 05 into 85, while "-8" and a loaded palette clear it.
    const std::vector<EditCase> cases = {
        {"saver compared blind to case", {"-iabcd"}, {}, nullptr, nullptr},
        {"saver replaced", {"-iPC98"}, {}, [](HeaderFields& h) { h.saver = "XXXX"; },
         [](HeaderFields& h) { h.saver = "PC98"; }},
        {"-i alone gives four blanks", {"-i"}, {}, nullptr,
         [](HeaderFields& h) { h.saver = "    "; }},
        {"short saver padded", {"-iAB"}, {}, nullptr, [](HeaderFields& h) { h.saver = "AB  "; }},
        {"ratio set", {"-n2,1"}, {}, nullptr,
         [](HeaderFields& h) {
             h.ratio_v = 2;
             h.ratio_h = 1;
         }},
        {"same ratio kept", {"-n1,2"}, {},
         [](HeaderFields& h) {
             // The file already has the ratio asked for, so the change is null and both blocks are
             // the same.
             h.ratio_v = 1;
             h.ratio_h = 2;
         },
         nullptr},
        {"a user name edit keeps a 1:2 ratio", {"-uTARO"}, {},
         [](HeaderFields& h) {
             // The ratio is set to something other than 0:0 so that an edit of another field which
             // reset it would show up.
             h.ratio_v = 1;
             h.ratio_h = 2;
         },
         [](HeaderFields& h) { h.user = "TARO"; }},
        {"a comment edit keeps a 2:1 ratio", {}, {"=new"},
         [](HeaderFields& h) {
             h.ratio_v = 2;
             h.ratio_h = 1;
         },
         [](HeaderFields& h) { h.comment = "new"; }},
        {"-p alone keeps the ratio", {"-p-"}, {},
         [](HeaderFields& h) {
             // Guards against "-p-" being taken for a ratio option: only the mode byte may move.
             h.ratio_v = 2;
             h.ratio_h = 1;
         },
         [](HeaderFields& h) { h.mode = 0x80; }},
        {"-n alone clears the ratio", {"-n"}, {},
         [](HeaderFields& h) {
             h.ratio_v = 2;
             h.ratio_h = 1;
         },
         [](HeaderFields& h) {
             h.ratio_v = 0;
             h.ratio_h = 0;
         }},
        {"equal terms become 0:0", {"-n3,3"}, {},
         [](HeaderFields& h) {
             // Starts from unequal terms, so that a run which simply ignored "-n3,3" would leave
             // 1:2 and fail.
             h.ratio_v = 1;
             h.ratio_h = 2;
         },
         [](HeaderFields& h) {
             h.ratio_v = 0;
             h.ratio_h = 0;
         }},
        {"ratio above 255 shown whole, written as its low byte", {"-n300,2"}, {}, nullptr,
         [](HeaderFields& h) {
             // 300 is hexadecimal 12C, so the block prints 300 while the saved byte is 2C, which
             // is 44.
             h.ratio_v = 300;
             h.ratio_h = 2;
         }},
        {"start point set", {"-o3,4"}, {}, [](HeaderFields& h) { h.machine_info.clear(); },
         [](HeaderFields& h) { h.machine_info = Bytes("\x01\x00\x03\x00\x04", 5); }},
        {"negative start point", {"-o-1,0"}, {}, nullptr,
         [](HeaderFields& h) { h.machine_info = Bytes("\x01\xff\xff\x00\x00", 5); }},
        {"start point above 255", {"-o300,0"}, {}, nullptr,
         [](HeaderFields& h) { h.machine_info = Bytes("\x01\x01\x2c\x00\x00", 5); }},
        {"-o alone replaces unknown information", {"-o"}, {},
         [](HeaderFields& h) { h.machine_info = "\x07\x08\x09"; },
         [](HeaderFields& h) { h.machine_info = Bytes("\x01\x00\x00\x00\x00", 5); }},
        {"-k removes the start point", {"-k"}, {}, nullptr,
         [](HeaderFields& h) { h.machine_info.clear(); }},
        {"-k removes unknown information and its start point", {"-k"}, {},
         [](HeaderFields& h) { h.machine_info = "\x02\x00\x20\x00\x10\x05"; },
         [](HeaderFields& h) { h.machine_info.clear(); }},
        {"-k without information", {"-k"}, {}, [](HeaderFields& h) { h.machine_info.clear(); },
         nullptr},
        {"-k after -o: no start point is left", {"-o5,6", "-k"}, {}, nullptr,
         [](HeaderFields& h) { h.machine_info.clear(); }},
        {"-p- on a 256-colour file", {"-p-"}, {}, [](HeaderFields& h) { h.planes = 8; },
         [](HeaderFields& h) { h.mode = 0x80; }},
        {"-p- on a 16-colour file", {"-p-"}, {}, [](HeaderFields& h) { h.mode = 0x05; },
         [](HeaderFields& h) { h.mode = 0x85; }},
        {"-8 adds the digital palette and keeps the other mode bits", {"-8"}, {},
         [](HeaderFields& h) { h.mode = 0x85; },
         [](HeaderFields& h) {
             // 85 loses only bit 80; the low bits 05 must come through.
             h.mode = 0x05;
             h.palette = digital8();
         }},
        {"-8 on a 256-colour file is ignored, the rest saved", {"-8", "-iPC98"}, {},
         [](HeaderFields& h) { h.planes = 8; }, [](HeaderFields& h) { h.saver = "PC98"; }, {},
         "16色画像でないので -8オプションを無視します\n"},
        {"-p on a 256-colour file loads nothing", {"-p", "-uX"}, {},
         [](HeaderFields& h) { h.planes = 8; }, [](HeaderFields& h) { h.user = "X"; }, {},
         "16色画像でないので .RGBファイルをロードしません\n"},
        {"-p loads the image's RGB file", {"-p"}, {}, [](HeaderFields& h) { h.mode = 0x80; },
         [&rgb](HeaderFields& h) {
             // The mode starts as 80 so that the load has a bit to clear besides replacing the
             // palette.
             h.mode = 0x00;
             h.palette = loaded_palette(rgb);
         },
         {{"B.RGB", rgb}}},
        {"-pNAME loads NAME.RGB", {"-pPAL"}, {}, nullptr,
         [&rgb](HeaderFields& h) { h.palette = loaded_palette(rgb); }, {{"PAL.RGB", rgb}}},
        {"-pNAME finds the name in another letter case", {"-pCOLORS"}, {}, nullptr,
         [&rgb](HeaderFields& h) { h.palette = loaded_palette(rgb); }, {{"colors.rgb", rgb}}},
        {"-pNAME.EXT replaces the extension", {"-pcolors.dat"}, {}, nullptr,
         [&rgb](HeaderFields& h) { h.palette = loaded_palette(rgb); },
         {{"colors.RGB", rgb}, {"colors.dat", "not a palette"}}},
        {"49-byte RGB file accepted", {"-p"}, {}, nullptr,
         [&rgb49](HeaderFields& h) { h.palette = loaded_palette(rgb49); }, {{"B.RGB", rgb49}}},
        {"-r exports the palette from before the change", {"-r", "-8"}, {},
         [](HeaderFields& h) { h.palette = Bytes(47, '\x7f') + "\xf0"; },
         [](HeaderFields& h) { h.palette = digital8(); }, {}, "",
         {{"B.RGB", Bytes(47, '\x07') + "\x0f"}}},
        {"user line added", {"-uTARO"}, {}, [](HeaderFields& h) { h.user.reset(); },
         [](HeaderFields& h) { h.user = "TARO"; }},
        {"-u alone removes the user line", {"-u"}, {}, nullptr,
         [](HeaderFields& h) { h.user.reset(); }},
        {"= joins the words behind it with one blank", {}, {"=new", "big", "words"}, nullptr,
         [](HeaderFields& h) { h.comment = "new big words"; }},
        {"= alone before a word", {}, {"=", "x"}, nullptr,
         [](HeaderFields& h) { h.comment = " x"; }},
        {"empty = keeps the user line", {}, {"="}, nullptr,
         [](HeaderFields& h) { h.comment = ""; }},
        {"empty = without user line", {}, {"="}, [](HeaderFields& h) { h.user.reset(); },
         [](HeaderFields& h) { h.comment = ""; }},
        {"quoted comment loses its closing quote", {"\"say \"hi\" now\""}, {}, nullptr,
         [](HeaderFields& h) { h.comment = "say \"hi\" now"; }},
        {"quote alone empties the comment", {"\""}, {}, nullptr,
         [](HeaderFields& h) { h.comment = ""; }},
        {"comment from a file", {"-cNOTE.TXT"}, {}, nullptr,
         [](HeaderFields& h) { h.comment = "line one\r\nline two\r\n"; },
         {{"NOTE.TXT", "line one\r\nline two\n"}}},
        {"hidden comment set", {"-hsecret"}, {}, nullptr,
         [](HeaderFields& h) { h.hidden = "secret"; }},
        {"-h alone removes the hidden comment", {"-h"}, {},
         [](HeaderFields& h) { h.hidden = "old\x1a" "hidden"; },
         [](HeaderFields& h) { h.hidden = ""; }},
        {"many changes at once", {"-uLONGNAME", "-hH", "-k", "-p-", "-n1,3", "-iPC98"},
         {"=a", "b"},
         [](HeaderFields& h) {
             h.ratio_v = 2;
             h.ratio_h = 1;
         },
         [](HeaderFields& h) {
             // Options must not disturb each other: every field named on the command line changes
             // in a single save, and the size in the second block has to fit all of them together.
             h.user = "LONGNAME";
             h.hidden = "H";
             h.machine_info.clear();
             h.mode = 0x80;
             h.ratio_v = 1;
             h.ratio_h = 3;
             h.saver = "PC98";
             h.comment = "a b";
         }},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        const HeaderFields before = changed(base_header(), c.setup);
        // Built from before and not from base_header(), so what setup did is expected to survive
        // the edit.
        const HeaderFields after = changed(before, c.change);
        const Bytes original = pi_file(pi_fields(before));
        dir.write("B.PI", original);
        for (const auto& [name, bytes] : c.files) dir.write(name, bytes);
        std::vector<std::string> args = c.options;
        // With "-z" the blocks are printed but no question is asked, so these runs need no input
        // to save.
        args.push_back("-z");
        args.push_back("b");
        // The words behind "=" all join the comment, so the file name has to come before them or
        // it would become part of the text.
        args.insert(args.end(), c.trailing.begin(), c.trailing.end());

        const RunResult r = run_kelvo(dir.path(), args);

        EXPECT_EQ(r.status, 0);
        // The message stands between the blocks because it is printed while the edit is applied,
        // after the old header has been shown. For most rows it is empty.
        EXPECT_EQ(r.out, detail_block("変更前", "B.PI", before) + sjis(c.message) +
                             detail_block("変更後", "B.PI", after));
        std::map<std::string, Bytes> expected = c.files;
        expected["B.PI"] = pi_file(pi_fields(after));
        // A backup is expected in every row, even where the header did not change: a run with
        // nothing to alter still saves.
        expected["B.BAK"] = original;
        // Files made by the run are added last, so they would replace an input file of the same
        // name in the expectation.
        for (const auto& [name, bytes] : c.made) expected[name] = bytes;
        EXPECT_EQ(dir.snapshot(), expected);
    }
}

// One case written out in full, as a user sees it.
TEST(Edit, AddingAUserNameGrowsTheHeaderByTheNamePlusSeven) {
    TempDir dir;
    // Uses the raw fields of the file, where the user name is no field of its own but a line at
    // the start of the comment.
    PiFields f;
    f.comment = "hello";
    f.ratio_v = 1;
    f.ratio_h = 2;
    f.data = PICTURE;
    dir.write("SAMPLE.PI", pi_file(f));
    const RunResult r = run_kelvo(dir.path(), {"-z", "-uTARO", "sample"});
    EXPECT_EQ(r.status, 0);
    // The text is spelled out and not built by detail_block(), so the layout is checked apart from
    // the helper the other tests rely on. The header grows from 71 to 82 bytes: "User:" is 5,
    // "TARO" 4 and the line end 2, which makes 11.
    EXPECT_EQ(r.out, sjis("変更前  SAMPLE.PI                          (ﾍｯﾀﾞｻｲｽﾞ 71ﾊﾞｲﾄ)\n"
                          "    ｻｲｽﾞ: 640*400   16色  ﾄﾞｯﾄ縦横比 1:2   ｾｰﾊﾞ名:TEST\n"
                          "    (0,0)-(639,399)       機種依存情報無し(0ﾊﾞｲﾄ)\n"
                          "    n:R G B   0:00 00 00  1:00 00 70  2:70 00 00  3:70 00 70\n"
                          "              4:00 70 00  5:00 70 70  6:70 70 00  7:70 70 70\n"
                          "              8:00 00 00  9:00 00 f0  a:f0 00 00  b:f0 00 f0\n"
                          "              c:00 f0 00  d:00 f0 f0  e:f0 f0 00  f:f0 f0 f0\n"
                          "    コメント:hello\n"
                          "\n"
                          "変更後  SAMPLE.PI                          (ﾍｯﾀﾞｻｲｽﾞ 82ﾊﾞｲﾄ)\n"
                          "    ｻｲｽﾞ: 640*400   16色  ﾄﾞｯﾄ縦横比 1:2   ｾｰﾊﾞ名:TEST\n"
                          "    (0,0)-(639,399)       機種依存情報無し(0ﾊﾞｲﾄ)\n"
                          "    n:R G B   0:00 00 00  1:00 00 70  2:70 00 00  3:70 00 70\n"
                          "              4:00 70 00  5:00 70 70  6:70 70 00  7:70 70 70\n"
                          "              8:00 00 00  9:00 00 f0  a:f0 00 00  b:f0 00 f0\n"
                          "              c:00 f0 00  d:00 f0 f0  e:f0 f0 00  f:f0 f0 f0\n"
                          "    ユーザ名:TARO\n"
                          "    コメント:hello\n"
                          "\n"));
    PiFields saved = f;
    // The new line goes in front of the old comment, which itself stays as it was.
    saved.comment = "User:TARO\r\nhello";
    EXPECT_EQ(dir.read("SAMPLE.PI"), pi_file(saved));
}

// "-n" is normalised as it is read: every file of the run gets the same
// ratio, whatever ratio it had and whatever its place in the run.
TEST(Edit, EqualTermsGiveZeroToEveryFileInEitherOrder) {
    struct Case {
        const char* title;
        std::vector<std::string> order;
        // The terms expected after the run, kept per file so that a result depending on the order
        // would be seen in the file it hits.
        int a_after_v, a_after_h, b_after_v, b_after_h;
    };
    const std::vector<Case> cases = {
        {"1:2 file first", {"a", "b"}, 0, 0, 0, 0},
        {"2:2 file first", {"b", "a"}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        HeaderFields a = base_header();
        a.ratio_v = 1;
        a.ratio_h = 2;
        HeaderFields b = base_header();
        // This file already holds the very terms given in "-n2,2". It must still end as 0:0 and
        // not be passed over as having the ratio asked for.
        b.ratio_v = 2;
        b.ratio_h = 2;
        dir.write("A.PI", pi_file(pi_fields(a)));
        dir.write("B.PI", pi_file(pi_fields(b)));
        std::vector<std::string> args = {"-z", "-b", "-n2,2"};
        args.insert(args.end(), c.order.begin(), c.order.end());

        const RunResult r = run_kelvo(dir.path(), args);

        HeaderFields a_after = a;
        a_after.ratio_v = c.a_after_v;
        a_after.ratio_h = c.a_after_h;
        HeaderFields b_after = b;
        b_after.ratio_v = c.b_after_v;
        b_after.ratio_h = c.b_after_h;
        const Bytes a_blocks =
            detail_block("変更前", "A.PI", a) + detail_block("変更後", "A.PI", a_after);
        const Bytes b_blocks =
            detail_block("変更前", "B.PI", b) + detail_block("変更後", "B.PI", b_after);
        EXPECT_EQ(r.status, 0);
        // Output follows the order on the command line, not the order of the names, so the blocks
        // are joined to match.
        EXPECT_EQ(r.out, c.order[0] == "a" ? a_blocks + b_blocks : b_blocks + a_blocks);
        EXPECT_EQ(dir.read("A.PI"), pi_file(pi_fields(a_after)));
        EXPECT_EQ(dir.read("B.PI"), pi_file(pi_fields(b_after)));
    }
}

TEST(Edit, ZeroBytesInTheCommentDoNotStopTheEdit) {
    TempDir dir;
    PiFields f = pi_fields(base_header());
    // The length 16 is needed, as the text would otherwise stop at its first zero byte. Without
    // the two zero bytes it is the user line and "hello", the same as in base_header().
    f.comment = Bytes("User:ME\r\nhe\0ll\0o", 16);
    dir.write("B.PI", pi_file(f));
    const RunResult r = run_kelvo(dir.path(), {"-z", "-hX", "b"});
    // The reader drops the zero bytes, so the block before the edit already shows plain "hello".
    HeaderFields before = base_header();
    HeaderFields after = before;
    after.hidden = "X";
    // Expected twice below, matching the two zero bytes in the comment.
    const Bytes diagnostic = sjis("B        : コメントの途中に文字コード 0 が現れた\n");
    EXPECT_EQ(r.status, 0);
    // The title shows the size of the header as read, zero bytes included.
    EXPECT_EQ(r.out, diagnostic + diagnostic +
                         detail_block("変更前", "B.PI", before, header_size(before) + 2) +
                         detail_block("変更後", "B.PI", after));
    // The saved comment has no zero bytes left, so the file is two bytes shorter there, apart from
    // what the hidden comment adds.
    EXPECT_EQ(dir.read("B.PI"), pi_file(pi_fields(after)));
}

// A header the reader flags is listed by its diagnostics only and never
// saved; "-r" still exports its palette.
TEST(Edit, FlaggedHeaderIsNeitherShownNorSaved) {
    struct Case {
        const char* title;
        std::vector<std::string> options;
        Change setup;
        const char* diagnostic;
        std::map<std::string, Bytes> made;
    };
    const std::vector<Case> cases = {
        {"plane count 1", {"-uX"}, [](HeaderFields& h) { h.planes = 1; },
         "B        : 16色,256色以外のPiファイル？\n"},
        {"hidden comment too long, with -r", {"-r", "-uX"},
         [](HeaderFields& h) {
             // 512 bytes are enough to be flagged; the test does not pin down the exact limit.
             h.hidden = Bytes(512, 'h');
             // Export moves the high four bits of each byte down: 7F becomes 07 and F0 becomes 0F.
             // The different last byte shows that all 48 bytes are written.
             h.palette = Bytes(47, '\x7f') + "\xf0";
         },
         "B        : 隠れコメントが長すぎる\n",
         {{"B.RGB", Bytes(47, '\x07') + "\x0f"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        const HeaderFields h = changed(base_header(), c.setup);
        const Bytes original = pi_file(pi_fields(h));
        dir.write("B.PI", original);
        std::vector<std::string> args = c.options;
        args.push_back("-z");
        args.push_back("b");

        const RunResult r = run_kelvo(dir.path(), args);

        // A flagged header is reported but does not make the run fail.
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, sjis(c.diagnostic));
        std::map<std::string, Bytes> expected = c.made;
        // The image keeps its bytes and no B.BAK appears, so nothing was saved, even in the row
        // where a palette was exported.
        expected["B.PI"] = original;
        EXPECT_EQ(dir.snapshot(), expected);
    }
}

// A palette file that cannot be used ends the run before anything is saved.
TEST(Edit, BadPaletteFileLeavesTheImageAlone) {
    struct Case {
        const char* title;
        std::vector<std::string> options;
        std::map<std::string, Bytes> files;
        // Held as converted bytes, unlike the plain text in the other tables, so it is compared
        // without another call to sjis().
        Bytes message;
        int status;
    };
    // A file that is too short ends with status 1, one that cannot be opened with status 2. The
    // 47-byte file is one short of the 48 needed, and with the 49-byte case above it shows that 48
    // is a minimum and not an exact size.
    const std::vector<Case> cases = {
        {"47-byte RGB file", {"-p"}, {{"B.RGB", rgb_bytes(47)}},
         sjis("指定された.RGBファイルが48バイトない\n"), 1},
        {"empty RGB file", {"-pPAL"}, {{"PAL.RGB", ""}},
         sjis("指定された.RGBファイルが48バイトない\n"), 1},
        {"missing RGB file", {"-pNOPE"}, {}, sjis("\nNOPE.RGB をオープンできません\n"), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        const HeaderFields h = base_header();
        dir.write("B.PI", pi_file(pi_fields(h)));
        for (const auto& [name, bytes] : c.files) dir.write(name, bytes);
        // Taken after every input file is written and before the run, so any file added, changed
        // or removed by the run makes the last check fail.
        const auto before = dir.snapshot();
        std::vector<std::string> args = c.options;
        args.push_back("-z");
        args.push_back("b");

        const RunResult r = run_kelvo(dir.path(), args);

        EXPECT_EQ(r.status, c.status);
        // The old header is printed before the palette is loaded, so its block comes first and no
        // second block follows the message.
        EXPECT_EQ(r.out, detail_block("変更前", "B.PI", h) + c.message);
        EXPECT_EQ(dir.snapshot(), before);
    }
}

}  // namespace
}  // namespace kelvo::testing
