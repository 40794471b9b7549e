// KELVO_ENCODING=utf-8: everything on the user's side in UTF-8. The reports,
// messages and the prompt come out as UTF-8 with columns lined up by display
// width; the texts given to Kelvo are stored as Shift-JIS; a character that
// Shift-JIS cannot hold changes nothing; a broken header text stays visible.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace kelvo::testing {
namespace {

using Args = std::vector<std::string>;

// The UTF-8 side in Japanese: the Shift-JIS side's texts, converted.
RunOptions utf8_mode(Bytes input = {}) {
    RunOptions options;
    options.env = {{"KELVO_ENCODING", "utf-8"}, {"LANG", "ja_JP.UTF-8"}};
    options.input = std::move(input);
    return options;
}

// KELVO_SOURCE_DIR comes from the build. This folder belongs to the source tree and is shared by
// several tests, so run nothing on it that edits; an edit belongs in a TempDir.
const std::string SAMPLES = std::string(KELVO_SOURCE_DIR) + "/samples";

// The default output of the same run, as a UTF-8 terminal should see it:
// converted from code page 932, with the CR of every CR LF gone.
Bytes as_utf8_terminal_sees(const Bytes& sjis_bytes) {
    Bytes converted = utf8(sjis_bytes);
    Bytes out;
    for (std::size_t i = 0; i < converted.size(); ++i) {
        // A CR goes only when an LF follows it: "a\r\nb\rc" becomes "a\nb\rc". The size check
        // comes first, so a CR as the very last byte is kept and nothing is read past the end.
        if (converted[i] == '\r' && i + 1 < converted.size() && converted[i + 1] == '\n') continue;
        out += converted[i];
    }
    return out;
}

TEST(Utf8Mode, EveryReportOfTheSamplesIsTheShiftJisOneConverted) {
    for (const Args& args : {Args{"*"}, Args{"-d", "*"}, Args{"-l", "*"}, Args{"-lmFLOWER"},
                             Args{"-?"}, Args{"NOSUCH"}, Args{"-x"}, Args{}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const RunResult shift_jis = run_kelvo(SAMPLES, args);
        const RunResult r = run_kelvo(SAMPLES, args, utf8_mode());
        EXPECT_EQ(r.status, shift_jis.status);
        // The reports stay on standard output; a message of a run that
        // fails goes to standard error, behind them.
        EXPECT_EQ(r.out + r.err, as_utf8_terminal_sees(shift_jis.out));
        EXPECT_EQ(r.err.empty(), shift_jis.status == 0) << r.err;
    }
}

TEST(Utf8Mode, CommentTableRowEndsWithoutTheCarriageReturn) {
    const RunResult r = run_kelvo(SAMPLES, {"-d", "FLOWER"}, utf8_mode());
    // The whole output is compared, so a CR left between the comment and the final newline would
    // fail here.
    EXPECT_EQ(r.out,
              "FileName UserName           Comment\n"
              "-------- ------------------ -------------------------------------------------\n"
              "FLOWER   TARO               花の絵です\n");
}

TEST(Utf8Mode, ColumnsLineUpByDisplayWidth) {
    TempDir dir;
    PiFields f;
    // The "User:" line supplies the user column and the line after it the comment column, so 春 is
    // what -d shows as the comment.
    f.comment = "User:" + sjis("ハナコ") + "\r\n" + sjis("春");
    // The saver name fills four bytes: ｱｲ is one byte a character in Shift-JIS, and two spaces pad
    // it.
    f.saver = sjis("ｱｲ") + "  ";
    for (const std::string name : {"夏の花.pi", "ﾅｺﾙﾙ.pi", "abc.pi", "海辺の町並み.pi"}) {
        dir.write(name, pi_file(f));
    }
    // A Shift-JIS name is converted for the terminal, and lines up the same;
    // names come in byte order (0x90 of the Shift-JIS 雪 before 0xE5 of the
    // UTF-8 夏).
    dir.write(sjis("雪") + ".pi", pi_file(f));
    const RunResult brief = run_kelvo(dir.path(), {"*"}, utf8_mode());
    EXPECT_EQ(brief.status, 0);
    // The name is padded to 8 columns and two spaces follow. 夏の花 is 6 columns wide (9 bytes), so
    // it gets 2 + 2 spaces; ﾅｺﾙﾙ is 4 wide (12 bytes) and gets 4 + 2. 海辺の町並み is 12 wide: it is not
    // cut, and pushes the rest of its row 4 columns to the right.
    EXPECT_EQ(brief.out,
              "FileName Col Size      Dot   Save ExSz\n"
              "-------- --- --------- ----- ---- ---- --------------------------------------\n"
              "abc       16  640*400   0:0  ｱｲ      0 (0,0)-(639,399)\n"
              "雪        16  640*400   0:0  ｱｲ      0 (0,0)-(639,399)\n"
              "夏の花    16  640*400   0:0  ｱｲ      0 (0,0)-(639,399)\n"
              "海辺の町並み  16  640*400   0:0  ｱｲ      0 (0,0)-(639,399)\n"
              "ﾅｺﾙﾙ      16  640*400   0:0  ｱｲ      0 (0,0)-(639,399)\n");
    const RunResult comments = run_kelvo(dir.path(), {"-d", "ﾅｺﾙﾙ"}, utf8_mode());
    // The user column is 18 wide: ハナコ takes 6, then come 12 columns of padding and one space.
    EXPECT_EQ(comments.out,
              "FileName UserName           Comment\n"
              "-------- ------------------ -------------------------------------------------\n"
              "ﾅｺﾙﾙ     ハナコ             春\n");
    const RunResult detail = run_kelvo(dir.path(), {"-l", "夏の花"}, utf8_mode());
    // Only the first line is compared, with its newline. Without any newline, npos + 1 wraps to 0
    // and the empty string fails the comparison. The size counts the stored bytes, where the
    // comment takes 5 + 6 + 2 + 2 = 15 in Shift-JIS, not the 19 of its UTF-8 form.
    EXPECT_EQ(detail.out.substr(0, detail.out.find('\n') + 1),
              "[FILE]  夏の花.pi                          (ﾍｯﾀﾞｻｲｽﾞ 81ﾊﾞｲﾄ)\n");
}

TEST(Utf8Mode, BrokenHeaderTextIsShownVisiblyAndTheRestOfTheLineStays) {
    TempDir dir;
    PiFields f;
    // Four ways to be broken: 80 and FD start no character, 88 is a lead byte that forms no
    // character with the z behind it, and the last 81 has no byte left to pair with. The z must
    // survive, so just the lead byte is escaped. "\x80" stands apart from "abc" because those
    // letters are hex digits and would join the escape.
    f.comment = Bytes("\x80" "abc", 4) + sjis("日本") + "\x88" "z\xfd" + sjis("語") + "\x81";
    f.hidden = "\xa0";
    dir.write("BAD.PI", pi_file(f));
    const RunResult r = run_kelvo(dir.path(), {"-l", "BAD"}, utf8_mode());
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("    コメント:\\x80abc日本\\x88z\\xFD語\\x81\n"), Bytes::npos) << r.out;
    EXPECT_NE(r.out.find("    隠れコメント:\\xA0\n"), Bytes::npos) << r.out;
    const RunResult row = run_kelvo(dir.path(), {"-d", "BAD"}, utf8_mode());
    // No "User:" line exists, so the user column is blank: BAD is followed by 5 spaces of padding,
    // a space, 18 blank columns and another space.
    EXPECT_NE(row.out.find("BAD                         \\x80abc日本\\x88z\\xFD語\\x81\n"),
              Bytes::npos)
        << row.out;
}

// The file's header after an edit, read back in the default mode.
Bytes comment_row(const std::string& dir, const std::string& name) {
    const RunResult r = run_kelvo(dir, {"-d", name});
    // The search starts before the final newline, so it finds the one that ends the previous line;
    // what follows is the last row with its own newline. If there is just one line, npos + 1 is 0
    // and all of it is returned.
    return r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
}

TEST(Utf8Mode, EditShowsBothBlocksAndThePromptAndStoresShiftJis) {
    TempDir dir;
    dir.write("A.PI", pi_file({}));
    // The later edits that succeed pass -z0 and -b. This one leaves both out, so the prompt
    // appears, the "y" from the input answers it, and A.BAK is left behind.
    const RunResult r =
        run_kelvo(dir.path(), {"-uハナコ", "A", "=夏の花"}, utf8_mode("y\n"));
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("変更してよろしいですか(Y or N) ? "), Bytes::npos);
    EXPECT_NE(r.out.find("変更後  A.PI"), Bytes::npos);
    EXPECT_NE(r.out.find("    ユーザ名:ハナコ\n    コメント:夏の花\n"), Bytes::npos) << r.out;
    // Read back in the default mode, the row shows the stored bytes. ハナコ is 6 bytes in Shift-JIS,
    // so 12 bytes of padding and a space follow it.
    EXPECT_EQ(comment_row(dir.path(), "A"), "A        " + sjis("ハナコ") + "             " +
                                                  sjis("夏の花") + "\n");
    EXPECT_TRUE(dir.exists("A.BAK"));
}

TEST(Utf8Mode, EveryInputPathIsStoredAsShiftJis) {
    struct Case {
        std::string what;
        Args args;
        Bytes comment_file;  // written as NOTE.TXT when not empty
        PiFields expected;   // the header as saved
    };
    PiFields comment;
    comment.comment = sjis("夏の花");
    PiFields lines;
    // The expected result of a file whose first line ends in LF and second in CR LF: both are
    // stored with one CR LF, and the byte order mark is gone.
    lines.comment = sjis("一行目\r\n二行目\r\n");
    PiFields old_file;
    // These bytes are not valid UTF-8 (the first, 8C, cannot start a character), which is how the
    // file is told apart from a UTF-8 one and left unconverted.
    old_file.comment = sjis("古い") + "\r\n";
    PiFields user;
    user.comment = "User:" + sjis("ハナコ") + "\r\n";
    PiFields hidden;
    hidden.hidden = sjis("隠し");
    PiFields saver;
    // Two wide characters are 4 bytes in Shift-JIS and fill the saver name exactly.
    saver.saver = sjis("夏の");
    PiFields half_width;
    // Three bytes once converted, though 9 in UTF-8; a space fills the fourth.
    half_width.saver = sjis("ｱｲｳ") + " ";
    PiFields mixed;
    mixed.comment = "abc";
    // Overlong forms are no UTF-8: such a text is stored as it stands, not
    // read as the '/' it would spell.
    const auto user_bytes = [](const Bytes& name) {
        // The bytes go in unconverted. Decoded loosely, E0 80 AF would give 0, 0 and 2F, which is
        // '/'.
        PiFields fields;
        fields.comment = "User:" + name + "\r\n";
        return fields;
    };
    const std::vector<Case> cases = {
        {"=", {"A", "=夏の花"}, "", comment},
        {"double quote", {"\"夏の花\"", "A"}, "", comment},
        {"-c UTF-8 file with a byte order mark", {"-cNOTE.TXT", "A"}, "\xEF\xBB\xBF一行目\n二行目\r\n",
         lines},
        {"-c Shift-JIS file as it stands", {"-cNOTE.TXT", "A"}, sjis("古い\r\n"), old_file},
        {"-u", {"-uハナコ", "A"}, "", user},
        {"-h", {"-h隠し", "A"}, "", hidden},
        {"-i of two wide characters", {"-i夏の", "A"}, "", saver},
        {"-i of three half-width ones", {"-iｱｲｳ", "A"}, "", half_width},
        {"ASCII stays ASCII", {"A", "=abc"}, "", mixed},
        {"-u, an overlong three-byte form as it stands", {"-u\xe0\x80\xaf", "A"}, "",
         user_bytes("\xe0\x80\xaf")},
        {"-u, an overlong four-byte form as it stands", {"-u\xf0\x80\x80\xaf", "A"}, "",
         user_bytes("\xf0\x80\x80\xaf")},
        {"-u, an overlong two-byte form as it stands", {"-u\xc0\xaf", "A"}, "",
         user_bytes("\xc0\xaf")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("A.PI", pi_file({}));
        if (!c.comment_file.empty()) dir.write("NOTE.TXT", c.comment_file);
        const RunResult r = run_kelvo(dir.path(), [&] {
            // With -z0 and -b in front, the edit goes through on an empty input, with no answer to
            // a prompt.
            Args args = {"-z0", "-b"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            return args;
        }(), utf8_mode());
        EXPECT_EQ(r.status, 0) << r.out;
        // Comparing the complete file also shows that the fields the case does not name kept their
        // defaults.
        EXPECT_EQ(dir.read("A.PI"), pi_file(c.expected));
    }
}

TEST(Utf8Mode, ByteLimitsCountTheStoredShiftJisBytes) {
    TempDir dir;
    dir.write("A.PI", pi_file({}));
    // 2,047 kanji: 6,141 bytes of UTF-8, 4,094 of Shift-JIS, so all are kept.
    std::string kanji;
    for (int i = 0; i < 2047; ++i) kanji += "字";
    ASSERT_EQ(run_kelvo(dir.path(), {"-z0", "-b", "A", "=" + kanji}, utf8_mode()).status, 0);
    PiFields expected;
    for (int i = 0; i < 2047; ++i) expected.comment += sjis("字");
    EXPECT_EQ(dir.read("A.PI"), pi_file(expected));
    // Three wide characters are six bytes: too long for a saver name.
    const RunResult r = run_kelvo(dir.path(), {"-z0", "-i夏の花", "A"}, utf8_mode());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kelvo:オプションがおかしい(-? または - で説明を表示)\n");
}

TEST(Utf8Mode, ACharacterShiftJisCannotHoldChangesNothing) {
    struct Case {
        Args args;
        std::string option;
        std::string character;
        std::string code;
    };
    const std::vector<Case> cases = {
        {{"-uRené", "A"}, "-u", "é", "00E9"},
        {{"A", "=smile 😀 please"}, "=", "😀", "1F600"},
        {{"\"café", "A"}, "\"", "é", "00E9"},
        {{"-hÅ", "A"}, "-h", "Å", "00C5"},
        {{"-cNOTE.TXT", "A"}, "-cNOTE.TXT", "€", "20AC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        TempDir dir;
        dir.write("A.PI", pi_file({}));
        dir.write("NOTE.TXT", "price: 5€\n");
        const auto before = dir.snapshot();
        Args args = {"-z0"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = run_kelvo(dir.path(), args, utf8_mode());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "kelvo: " + c.option + " の文字 " + c.character + " (U+" + c.code +
                             ") はシフトJIS (コード・ページ932) にないので保存できません\n");
        EXPECT_EQ(dir.snapshot(), before);
    }
}

TEST(Utf8Mode, TheVariableTakesItsValuesInAnyLetterCaseAndRefusesOthers) {
    TempDir dir;
    PiFields f;
    f.comment = sjis("夏");
    dir.write("A.PI", pi_file(f));
    const Bytes shift_jis = run_kelvo(dir.path(), {"-d", "A"}).out;
    // An empty value counts as the default, the same as a variable that is not set.
    for (const std::string value : {"shift_jis", "SJIS", "Cp932", "Shift_JIS", ""}) {
        RunOptions options;
        options.env = {{"KELVO_ENCODING", value}};
        EXPECT_EQ(run_kelvo(dir.path(), {"-d", "A"}, options).out, shift_jis) << value;
    }
    for (const std::string value : {"utf-8", "UTF8", "Utf-8"}) {
        RunOptions options;
        options.env = {{"KELVO_ENCODING", value}};
        // Plain conversion is enough, without dropping any CR, because the comment 夏 has no line
        // end.
        EXPECT_EQ(run_kelvo(dir.path(), {"-d", "A"}, options).out, utf8(shift_jis)) << value;
    }
    for (const std::string value : {"latin1", "utf-16", "utf 8", "euc-jp"}) {
        SCOPED_TRACE(value);
        RunOptions options;
        options.env = {{"KELVO_ENCODING", value}};
        const auto before = dir.snapshot();
        // A valid edit apart from the variable, so the unchanged snapshot shows that the value is
        // refused before the file is touched. Unlike the option errors, this message goes to the
        // error stream and the output stays empty.
        const RunResult r = run_kelvo(dir.path(), {"-z0", "-uX", "A"}, options);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "kelvo: KELVO_ENCODING=" + value +
                             " is not known; it takes shift_jis (or sjis, cp932) or utf-8 (or utf8)\n");
        EXPECT_EQ(dir.snapshot(), before);
    }
}

TEST(Utf8Mode, PaletteEntriesShowTheirColourOnlyOnATerminal) {
    if (const std::optional<std::string> reason = no_terminal()) GTEST_SKIP() << *reason;
    // The escape sets a 24-bit background, two spaces show it as a block, and the reset comes
    // before the text. The escape has decimal numbers and the text hex: 240 is f0, and further
    // down 14 is 0e.
    const Bytes black = "\x1b[48;2;0;0;0m  \x1b[0m0:00 00 00";
    const Bytes white = "\x1b[48;2;240;240;240m  \x1b[0mf:f0 f0 f0\n";
    RunOptions terminal = utf8_mode();
    terminal.stdout_to = Stdout::terminal;
    const RunResult coloured = run_kelvo(SAMPLES, {"-l", "FLOWER"}, terminal);
    EXPECT_NE(coloured.out.find("    n:R G B " + black), Bytes::npos) << coloured.out;
    EXPECT_NE(coloured.out.find(white), Bytes::npos) << coloured.out;
    const RunResult mag = run_kelvo(SAMPLES, {"-lmFLOWER"}, terminal);
    EXPECT_NE(mag.out.find("\x1b[48;2;7;0;14m  \x1b[0m0:07 00 0e"), Bytes::npos) << mag.out;
    // Without the escapes, the block is the plain one: no column moved.
    const RunResult plain = run_kelvo(SAMPLES, {"-l", "FLOWER"}, utf8_mode());
    Bytes stripped = coloured.out;
    for (std::size_t at = stripped.find('\x1b'); at != Bytes::npos; at = stripped.find('\x1b')) {
        // Erases from ESC through the closing 'm'. The two spaces of the block stay, so the plain
        // report must have them too.
        stripped.erase(at, stripped.find('m', at) - at + 1);
    }
    EXPECT_EQ(stripped, plain.out);

    RunOptions no_colour = terminal;
    // Appended, not assigned: a new list would drop KELVO_ENCODING, and the run would give the
    // Shift-JIS report.
    no_colour.env.push_back({"NO_COLOR", "1"});
    EXPECT_EQ(run_kelvo(SAMPLES, {"-l", "FLOWER"}, no_colour).out, plain.out);
    RunOptions shift_jis_terminal;
    shift_jis_terminal.stdout_to = Stdout::terminal;
    // In the default mode a terminal gets no colour either, so both outputs are the same bytes.
    EXPECT_EQ(run_kelvo(SAMPLES, {"-l", "FLOWER"}, shift_jis_terminal).out,
              run_kelvo(SAMPLES, {"-l", "FLOWER"}).out);
}

}  // namespace
}  // namespace kelvo::testing

namespace kelvo::testing {
namespace {

// No header text or file name can drive the terminal that shows a report:
// wherever Kelvo writes for a person (UTF-8, and Shift-JIS to a terminal)
// ESC, BEL, BS, DEL and the C1 controls come out as "\x1B" and the like;
// Shift-JIS to a pipe keeps the exact bytes.
TEST(Controls, AreShownWhereAPersonReadsAndKeptInAPipe) {
    TempDir dir;
    PiFields f;
    // Each kind of control sits where a different report shows it: the user name, the first
    // comment line that -d prints, and a line with a tab, which must come through as a tab.
    f.comment = "User:\x1b]52;c;QQ==\x07\r\nclear\x1b[2J\x7f\r\nline two\tend";
    f.hidden = "\x08\x08" "hid";
    dir.write("t\x1b]0;T\x07.pi", pi_file(f));  // ASCII, read as Shift-JIS
    // C2 9B is U+009B in UTF-8. Read as Shift-JIS, C2 is a half-width character and 9B a lead byte
    // that cannot pair with '6', so the two modes show the name differently. The literal is split
    // because '6' would join the hex escape.
    dir.write("u\xc2\x9b" "6n\xc3\xa9.pi", pi_file(f));  // UTF-8, with a CSI
    RunOptions sjis_terminal;
    sjis_terminal.stdout_to = Stdout::terminal;
    RunOptions utf8_terminal = utf8_mode();
    utf8_terminal.stdout_to = Stdout::terminal;
    struct Case {
        const char* what;
        Args args;
        RunOptions options;
        std::vector<Bytes> shown;  // each in the output
    };
    const std::vector<Case> cases = {
        {"UTF-8 table", {"-t", "*"}, utf8_mode(), {"t\\x1B]0;T\\x07 ", "u\\x9B6né "}},
        {"UTF-8 comments", {"-d", "*"}, utf8_mode(),
         {"\\x1B]52;c;QQ==\\x07 clear\\x1B[2J\\x7F\n"}},
        {"UTF-8 detail", {"-l", "*"}, utf8_mode(),
         {"t\\x1B]0;T\\x07.pi", "u\\x9B6né.pi", ":\\x1B]52;c;QQ==\\x07\n",
          ":clear\\x1B[2J\\x7F\nline two\tend\n", ":\\x08\\x08hid\n"}},
        {"UTF-8 terminal", {"-l", "*"}, utf8_terminal, {"t\\x1B]0;T\\x07.pi", ":clear\\x1B[2J\\x7F\n"}},
        {"UTF-8 message", {"-t", "no\x1bsuch"}, utf8_mode(), {"no\\x1Bsuch"}},
        {"Shift-JIS terminal", {"-l", "*"}, sjis_terminal,
         {"t\\x1B]0;T\\x07.pi", "u\xc2\\x9B6n", ":clear\\x1B[2J\\x7F\r\nline two\tend\n",
          ":\\x08\\x08hid\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult r = run_kelvo(dir.path(), c.args, c.options);
        // Kelvo's own colour escapes of a palette aside, nothing raw.
        Bytes seen = r.out + r.err;
        // Exactly these two sequences are removed, so an ESC from a name or header, such as the
        // one in "\x1b[2J", is still caught below.
        for (const Bytes colour : {"\x1b[48;2;", "\x1b[0m"}) {
            for (std::size_t at = seen.find(colour); at != Bytes::npos; at = seen.find(colour)) {
                seen.erase(at, colour.size());
            }
        }
        // The CSI is searched for as its two bytes, since 9B alone is an ordinary second byte of
        // many characters.
        for (const Bytes raw : {"\x1b", "\x07", "\x08", "\x7f", "\xc2\x9b"}) {
            EXPECT_EQ(seen.find(raw), Bytes::npos) << "a raw control\n" << seen;
        }
        for (const Bytes& shown : c.shown) EXPECT_NE(seen.find(shown), Bytes::npos) << shown << "\n" << seen;
    }
    // A pipe or a file gets the exact bytes in the default mode.
    const RunResult piped = run_kelvo(dir.path(), {"-l", "*"});
    EXPECT_EQ(piped.status, 0);
    EXPECT_NE(piped.out.find("t\x1b]0;T\x07.pi"), Bytes::npos) << piped.out;
    EXPECT_NE(piped.out.find(":clear\x1b[2J\x7f\r\nline two\tend\n"), Bytes::npos) << piped.out;
    EXPECT_NE(piped.out.find("u\xc2\x9b" "6n"), Bytes::npos) << piped.out;
}

}  // namespace
}  // namespace kelvo::testing
