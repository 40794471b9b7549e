// The read side as a user sees it: the usage text, the command-line errors,
// the three report forms, the ".RGB" export of "-r" and the diagnostics of
// the header reader, each checked against the exact bytes on standard output
// and the exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace kelvo::testing {
namespace {

using Args = std::vector<std::string>;

// The brief heading is expected once, in front of the first row or diagnostic, and also when the
// very first argument matches nothing. The dashes give the widths that plain_row() and the literal
// rows follow: 8 for the name, 3 for the colours, 9 for the size, then 5, 4 and 4. A wider value
// pushes the rest of its row to the right.
const Bytes BRIEF_HEADING =
    "FileName Col Size      Dot   Save ExSz\n"
    "-------- --- --------- ----- ---- ---- --------------------------------------\n";
// Heading of the "-d" table. The user column is 18 wide and one space divides it from the comment,
// so a row for user "ME" has 16 + 1 = 17 blanks behind the name, and a row without a user has 18
// blanks and then the space.
const Bytes COMMENTS_HEADING =
    "FileName UserName           Comment\n"
    "-------- ------------------ -------------------------------------------------\n";

Bytes blanks(std::size_t count) { return Bytes(count, ' '); }

// Expected as the entire output of a run with a bad option: no heading and no row come before it,
// and the exit status is 1.
Bytes option_error() {
    return "kelvo:" + sjis("オプションがおかしい(-? または - で説明を表示)\n");
}
Bytes no_file_name() { return "kelvo:" + sjis("ファイル名が指定されていない\n"); }
// The pattern goes in unconverted, between two converted pieces. Callers pass the name as the
// program looks it up, with the extension already replaced: the argument "none*.p" is reported as
// "none*.pi".
Bytes not_found(const std::string& pattern) {
    return sjis("ファイル ") + pattern + sjis(" がみつかりません\n");
}
// Carries no file name, unlike a diagnostic line, and ends the run with status 1. Rows and
// diagnostics printed earlier stay in the output.
Bytes early_eof() { return sjis("EOFがおかしな位置に現れた\n"); }

// One problem line of the reader: the bare name padded to 8 bytes.
Bytes diagnostic(std::string name, const std::string& message) {
    // The size test matters because resize() would also cut: without it "NOTAPIFILE" would shrink
    // to "NOTAPIFI", while the program prints long names whole.
    if (name.size() < 8) name.resize(8, ' ');
    return name + " : " + sjis(message) + "\n";
}
// These message texts stay in the encoding of the source; diagnostic() converts them. Converting
// them here as well would run them through sjis() twice.
const std::string NOT_PI = "Piファイルでない";
const std::string ZERO_IN_COMMENT = "コメントの途中に文字コード 0 が現れた";
const std::string COMMENT_TOO_LONG = "コメントが長すぎる";
const std::string HIDDEN_TOO_LONG = "隠れコメントが長すぎる";
const std::string ODD_PLANES = "16色,256色以外のPiファイル？";
const std::string MACHINE_INFO_TOO_LONG = "機種依存情報がおおすぎる";

// The row of a default PiFields file (640*400, no machine information).
Bytes plain_row(std::string name) {
    // Pads but does not cut, as in diagnostic(). A ten-letter name such as "LONGERNAME" therefore
    // moves the columns behind it two places to the right.
    if (name.size() < 8) name.resize(8, ' ');
    return name + "  16  640*400   0:0  TEST    0 (0,0)-(639,399)\n";
}

// The palette dump of sample_palette16().
const char* const SAMPLE_DUMP =
    "    n:R G B   0:00 00 00  1:00 00 70  2:70 00 00  3:70 00 70\n"
    "              4:00 70 00  5:00 70 70  6:70 70 00  7:70 70 70\n"
    "              8:00 00 00  9:00 00 f0  a:f0 00 00  b:f0 00 f0\n"
    "              c:00 f0 00  d:00 f0 f0  e:f0 f0 00  f:f0 f0 f0\n";

// Byte k is 5k + 3: every entry differs and hex letters appear.
Bytes counting_palette() {
    Bytes palette;
    // The last value is 47 * 5 + 3 = 238 (ee), so no entry exceeds a byte. The high nibbles vary
    // as well, which lets the export test notice components that are swapped or shifted.
    for (int k = 0; k < 48; ++k) palette += static_cast<char>(k * 5 + 3);
    return palette;
}
// The same 48 bytes in stored order, three to an entry: entry 0 is 3, 8, 13, shown as 03 08 0d,
// and entry f ends with 238, shown as ee. A change to the formula in counting_palette() must be
// carried over here by hand.
const char* const COUNTING_DUMP =
    "    n:R G B   0:03 08 0d  1:12 17 1c  2:21 26 2b  3:30 35 3a\n"
    "              4:3f 44 49  5:4e 53 58  6:5d 62 67  7:6c 71 76\n"
    "              8:7b 80 85  9:8a 8f 94  a:99 9e a3  b:a8 ad b2\n"
    "              c:b7 bc c1  d:c6 cb d0  e:d5 da df  f:e4 e9 ee\n";

// A file with a user line, a comment and a start point, so that an unwanted edit to one of them
// would show in a snapshot. Its header is 85 bytes: 66 for a default file, 14 for the comment and
// 5 for the machine information.
PiFields sample_fields() {
    PiFields f;
    f.comment = "User:ME\r\nhello";
    f.machine_info = start_point(32, 16);
    return f;
}

std::size_t line_count(const Bytes& text) {
    // std::count returns a signed difference; the cast lets the result be compared with unsigned
    // literals such as 22u.
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// ---------------------------------------------------------------- usage text

const std::vector<std::string> USAGE_LINES = {
    BANNER + "\n",
    "use: Kelvo [-opts] pifile[.Pi]...\n",
    " -t            簡単な表示. オプション無指定ではこれが指定されたことになる\n",
    " -d            コメントの表示           -l            くわしい表示\n",
    " -y            日付を変更しない         -b            .BAKを作成しない\n",
    " -z[0]         変更時, 確認待ちをしない. -z0なら表示も行わない\n",
    " -n[r1,r2]     縦横ドット比を r1:r2 に変更(省略:-n0,0)\n",
    " -i<name>      セーバ機種名を<name>に変更(name:4バイト)\n",
    " -o[x,y]       始点を変更(省略:-o0,0)\n",
    " -k            機種依存情報を削除（始点情報含む）\n",
    " -h[文字列]    隠れコメントを変更. 文字列省略:隠れコメント削除\n",
    " -u[名前]      ユーザ名を指定. 名前省略:ユーザ名削除\n",
    " -r            .RGB ファイルの作成(16色画像のみ)\n",
    " -p[rgbfile]   rgbfile[.rgb] よりパレットを取得. rgbfile省略:pifile.rgb\n",
    " -p-           パレットを削除し、デフォルト・パレットに変更\n",
    " -8            パレットをデジタル８色に変更\n",
    " -m[magfile]   magfile[.mag]のヘッダよりドット比,パレット,コメント,ユーザ名,\n",
    "               始点を得る. magfile省略時:pifile.mag\n",
    " -lm[magfile]  -m と同じ。ついでに mag の情報を表示する\n",
    " -c<file>      コメントを file より読み込み変更\n",
    " =[文字列]     コメントを変更。コマンド・ラインの行末で有効\n",
    "               ただし連続する空白は１文字に変換されてしまう\n",
};

// The usage request wins over whatever else stands on the command line, as long as no bad option
// comes before it. It counts as success, status 0, and leaves the directory as it was.
TEST(Usage, NoArgumentDashAndQuestionMarkPrintTheSameTwentyTwoLines) {
    Bytes usage;
    for (const std::string& line : USAGE_LINES) usage += sjis(line);
    // Checks the table above rather than the program: a line lost or split while editing
    // USAGE_LINES stops the test here, before the comparisons give eight confusing differences.
    ASSERT_EQ(line_count(usage), 22u);

    TempDir dir;
    // A real file is present so that the cases naming "sample" could list or edit it. Without it,
    // a run that went on to the files would change nothing and the snapshot would prove little.
    dir.write("SAMPLE.PI", pi_file(sample_fields()));
    const auto before = dir.snapshot();
    const std::vector<Args> cases = {
        {},
        {"-"},
        {"-?"},
        {"-?x"},
        {"sample", "-?"},       // the options are read before any file
        {"-?", "missing"},      // a name that matches nothing is never looked up
        {"-t", "-"},
        {"-uNEW", "-?", "sample"},  // an edit asked before the usage is not made
    };
    for (const Args& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const RunResult r = run_kelvo(dir.path(), args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, usage);
        EXPECT_EQ(line_count(r.out), 22u);
    }
    // One comparison behind the loop is enough, because a change made by any of the runs would
    // still be there. It covers the "-uNEW" case, where an edit had been asked for before the
    // usage.
    EXPECT_EQ(dir.snapshot(), before);
}

// ----------------------------------------------------------- command line

TEST(CommandLine, OptionErrorNamesTheProgramBeforeAnyFileIsTouched) {
    // The cases cover unknown letters, arguments that are incomplete ("-n2" has one number of two,
    // "-c" has no file) and one that is too long ("-iABCDE" has five bytes where four fit). The
    // whole command line is scanned before a file is opened, so the place of the bad option makes
    // no difference.
    TempDir dir;
    dir.write("SAMPLE.PI", pi_file(sample_fields()));
    // Exists so that "-cnote.txt" in the cases can be opened. Otherwise that run would end with
    // the open error and status 2 instead of reaching the bad "-n2".
    dir.write("note.txt", "new comment\n");
    const auto before = dir.snapshot();
    const std::vector<Args> cases = {
        {"-a", "sample"},
        {"-X", "sample"},
        {"-5", "sample"},
        {"-n2", "sample"},
        {"-ox", "sample"},
        {"-iABCDE", "sample"},
        {"-c", "sample"},
        {"sample", "-j"},                 // behind the file name, still before it is read
        {"-l", "sample", "-q"},
        {"-uNEW", "-cnote.txt", "sample", "-n2"},
        {"-e", "-?"},                     // the first bad option ends the run
        {"\"hello", "sample", "-q"},       // a quoted comment does not end the scan
    };
    for (const Args& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const RunResult r = run_kelvo(dir.path(), args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, option_error());
    }
    EXPECT_EQ(dir.snapshot(), before);
}

// The comment file is opened although "-l" would only list, and before "sample" is reported. This
// error has its own status, 2, and its text starts with a newline; option errors and missing names
// give 1.
TEST(CommandLine, CommentFileThatCannotBeOpenedEndsWithItsOpenError) {
    TempDir dir;
    dir.write("SAMPLE.PI", pi_file(sample_fields()));
    const RunResult r = run_kelvo(dir.path(), {"-l", "-cnone.txt", "sample"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "\nnone.txt" + sjis(" をオープンできません\n"));
}

TEST(CommandLine, NoFileNameEndsWithTheProgramNameAndStatusOne) {
    TempDir dir;
    dir.write("SAMPLE.PI", pi_file(sample_fields()));
    // The MAG file exists, so the cases with "-msample" and "-lmsample" cannot fail for want of
    // it. What they check is that a later "-m" or "-lm" without a name clears the one given
    // before.
    dir.write("SAMPLE.MAG", mag_file({}));
    const auto before = dir.snapshot();
    // No heading may appear here, even for "-t" and "-d", which choose a report with one. The "="
    // cases show that it swallows the rest of the line: "-q" behind it is not an option error,
    // while behind a quoted comment it is one.
    const std::vector<Args> cases = {
        {"-t"},
        {"-l"},
        {"-d"},
        {"-r"},
        {"-y", "-b", "-z"},
        {"-m"},
        {"-msample"},          // without "-lm" a MAG name starts no MAG listing
        {"-lm"},
        {"-lmsample", "-m"},   // the last "-m" took the name away again
        {"-lmsample", "-lm"},
        {"=sample"},
        {"=", "sample"},       // every argument behind "=" is comment text
        {"-l", "=x", "sample", "-l"},
        {"=x", "-q", "-?"},    // nor are they options
        {"\"sample"},
    };
    for (const Args& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const RunResult r = run_kelvo(dir.path(), args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, no_file_name());
    }
    EXPECT_EQ(dir.snapshot(), before);
}

// A name without a match is an error of the run, not of one file: "b" behind "none" is not listed
// and the status is 1. The heading is already out by then in the two table reports; "-l" and a
// lone "-r" have none.
TEST(CommandLine, ArgumentThatMatchesNothingStopsTheRunAfterEarlierFiles) {
    TempDir dir;
    dir.write("A.PI", pi_file({}));
    dir.write("B.PI", pi_file({}));
    struct Case {
        Args args;
        Bytes out;
    };
    // The message shows how the pattern is built: the directory part and letter case stay as typed
    // and the extension becomes "pi". So "None.PIC" gives "None.pi", "sub/none.x" gives
    // "sub/none.pi", and the empty argument gives just ".pi".
    const std::vector<Case> cases = {
        {{"none"}, BRIEF_HEADING + not_found("none.pi")},
        {{"a", "none", "b"}, BRIEF_HEADING + plain_row("A") + not_found("none.pi")},
        {{"*", "none*.p"}, BRIEF_HEADING + plain_row("A") + plain_row("B") + not_found("none*.pi")},
        {{"-l", "None.PIC"}, not_found("None.pi")},
        {{"-d", "b", "sub/none.x"},
         COMMENTS_HEADING + "B        " + blanks(18) + " \n" + not_found("sub/none.pi")},
        {{"a", "nodir/a"}, BRIEF_HEADING + plain_row("A") + not_found("nodir/a.pi")},
        {{"-r", "none"}, not_found("none.pi")},
        {{""}, BRIEF_HEADING + not_found(".pi")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const RunResult r = run_kelvo(dir.path(), c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.out);
    }
}

TEST(CommandLine, NamesAreFoundInAnyLetterCaseAndWithAnyExtension) {
    TempDir dir;
    // Stored in mixed case on purpose: none of the arguments has exactly this spelling, and the
    // row must show the stored name, not the typed one. An extension such as ".rgb", or the bare
    // dot of "MIXED.", is replaced before the search.
    dir.write("Mixed.Pi", pi_file({}));
    for (const std::string arg : {"mixed", "MIXED", "mixed.pic", "Mixed.rgb", "mixed.PI", "MIXED."}) {
        SCOPED_TRACE(arg);
        const RunResult r = run_kelvo(dir.path(), {arg});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, BRIEF_HEADING + plain_row("Mixed"));
    }
}

TEST(CommandLine, FilesOfEachArgumentAreListedInNameOrderAndArgumentsInTheirOwn) {
    TempDir dir;
    // The files are written in reverse order so that the expected order cannot come from the order
    // of creation.
    for (const char* name : {"c.pi", "B.PI", "A.pi"}) dir.write(name, pi_file({}));
    RunResult r = run_kelvo(dir.path(), {"*"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, BRIEF_HEADING + plain_row("A") + plain_row("B") + plain_row("c"));
    // Overlapping arguments are not merged. "c" and "a" are listed as asked, then "*" lists both
    // again together with B, giving five rows under a single heading.
    r = run_kelvo(dir.path(), {"c", "a", "*"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, BRIEF_HEADING + plain_row("c") + plain_row("A") + plain_row("A") +
                         plain_row("B") + plain_row("c"));
}

// The last argument that sets a mode chooses the report; options that set no
// mode leave the default.
TEST(CommandLine, LastModeArgumentWinsAndDetailAfterEditOnlyLists) {
    // The expected detail block pins the stored user "ME" and comment "hello". If an edit in front
    // of "-l" were carried out, or only shown as if done, the output would differ from it.
    TempDir dir;
    PiFields f;
    f.comment = "User:ME\r\nhello";
    dir.write("S.PI", pi_file(f));
    const auto before = dir.snapshot();
    const Bytes brief = BRIEF_HEADING + plain_row("S");
    const Bytes comments = COMMENTS_HEADING + "S        ME" + blanks(17) + "hello\n";
    // The header size of 80 is 66 bytes for a default file plus the 14 of "User:ME", CR LF and
    // "hello". The 66 are 2 for the signature, 1 + 1 for the ends of the two comments, 4 for mode,
    // ratio and planes, 4 for the saver, 2 for the information length, 4 for width and height, and
    // 48 for the palette.
    const Bytes detail =
        sjis("[FILE]  S.PI                               (ﾍｯﾀﾞｻｲｽﾞ 80ﾊﾞｲﾄ)\n"
             "    ｻｲｽﾞ: 640*400   16色  ﾄﾞｯﾄ縦横比 0:0   ｾｰﾊﾞ名:TEST\n"
             "    (0,0)-(639,399)       機種依存情報無し(0ﾊﾞｲﾄ)\n") +
        SAMPLE_DUMP + sjis("    ユーザ名:ME\n    コメント:hello\n\n");
    struct Case {
        Args args;
        Bytes out;
    };
    // Option letters work in either case, and extra text behind "-l" or "-d" is accepted ("-lx",
    // "-Dx"). "-y", "-b" and "-z" set no mode, so the default brief table stays, and "-r" behind
    // "-l" does not switch the report off.
    const std::vector<Case> cases = {
        {{"-u", "-l", "s"}, detail},
        {{"-uNEW", "-hX", "-n2,1", "-o3,4", "-k", "-iXY", "-8", "-p-", "-l", "s"}, detail},
        {{"-mfoo", "-lx", "s"}, detail},
        {{"s", "-L"}, detail},
        {{"-l", "-t", "s"}, brief},
        {{"-d", "-T", "s"}, brief},
        {{"-y", "-b", "-z", "-z0", "s"}, brief},
        {{"-t", "-d", "s"}, comments},
        {{"-lm", "-Dx", "s"}, comments},
        {{"-l", "-y", "-b", "-z", "-r", "s"}, detail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const RunResult r = run_kelvo(dir.path(), c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
    }
    // "-r" above writes S.RGB; nothing else may change.
    auto after = dir.snapshot();
    after.erase("S.RGB");
    EXPECT_EQ(after, before);
}

// -------------------------------------------------------------- brief table

struct RowCase {
    std::string file;  // stored name
    // The argument as typed, which may differ from the stored name in letter case and may lack the
    // extension.
    std::string arg;
    PiFields fields;
    // What the run prints for this file. The two table tests put their heading in front of it; the
    // detail test takes it as the entire output, since "-l" has no heading.
    Bytes row;
};

// Starts from a default PiFields, so a case states only what matters to it. The change runs before
// with() returns, which is why lambdas that capture the caller's locals by reference are fine
// here.
PiFields with(std::function<void(PiFields&)> change) {
    PiFields f;
    change(f);
    return f;
}

TEST(BriefTable, RowsShowEachColumnAsASigned16BitNumber) {
    // The end point is start + size - 1: 32 + 640 - 1 = 671 and 16 + 400 - 1 = 415 for SAMPLE, and
    // -1,-1 for the empty picture. The last row shows that only the final extension is dropped and
    // that a dot in a directory name is left alone: "dir.d/a.b.pi" is listed as "a.b".
    const std::vector<RowCase> cases = {
        {"SAMPLE.PI", "sample", sample_fields(),
         "SAMPLE    16  640*400   0:0  TEST    5 (32,16)-(671,415)\n"},
        {"WIDE.PI", "wide", with([](PiFields& f) {
             // The colour column shows two to the power of the planes: 8 gives 256 and the default
             // gives 16.
             f.planes = 8;
             f.ratio_v = 2;
             f.ratio_h = 1;
             f.saver = "X68K";
             f.width = 768;
             f.height = 512;
         }),
         "WIDE     256  768*512   2:1  X68K    0 (0,0)-(767,511)\n"},
        {"EMPTY.PI", "empty", with([](PiFields& f) { f.width = f.height = 0; }),
         "EMPTY     16    0*0     0:0  TEST    0 (0,0)-(-1,-1)\n"},
        // 40000 is -25536 in 16 bits; the sums wrap around in 16 bits too.
        {"BIG.PI", "big", with([](PiFields& f) {
             f.width = 40000;
             f.height = 32768;
             // The right edge is 40000 + 40000 - 1 = 79999, which is 14463 after taking off 65536.
             // The lower edge is 1 + 32768 - 1 = 32768, which reads as -32768 when signed.
             f.machine_info = start_point(40000, 1);
         }),
         "BIG       16 -25536*-32768  0:0  TEST    5 (-25536,1)-(14463,-32768)\n"},
        {"LONGERNAME.PI", "longername", {}, "LONGERNAME  16  640*400   0:0  TEST    0 (0,0)-(639,399)\n"},
        // A zero byte ends the saver name as printed; ratio terms go up to 255.
        {"SAVER.PI", "saver", with([](PiFields& f) {
             // The explicit length keeps the two zero bytes; from a plain literal the string would
             // end at "AB" and the case would not test the zeros.
             f.saver = std::string("AB\0\0", 4);
             // Three digits are one more than the column leaves room for, so the saver name and
             // what follows move one place to the right.
             f.ratio_v = 255;
             f.ratio_h = 7;
         }),
         "SAVER     16  640*400  255:7  AB      0 (0,0)-(639,399)\n"},
        // Information of unknown kind: three bytes leave the start point 0,0;
        // five or more give it from bytes 1 to 4 whatever byte 0 is.
        {"U3.PI", "u3", with([](PiFields& f) { f.machine_info = "\x01\x02\x03"; }),
         "U3        16  640*400   0:0  TEST    3 (0,0)-(639,399)\n"},
        {"U5.PI", "u5", with([](PiFields& f) { f.machine_info = Bytes("\x02\x00\x20\x00\x10", 5); }),
         "U5        16  640*400   0:0  TEST    5 (32,16)-(671,415)\n"},
        {"U6.PI", "u6", with([](PiFields& f) { f.machine_info = Bytes("\x01\x00\x20\x00\x10\x00", 6); }),
         "U6        16  640*400   0:0  TEST    6 (32,16)-(671,415)\n"},
        {"NOPAL.PI", "nopal", with([](PiFields& f) { f.mode = 0x80; }),
         "NOPAL     16  640*400   0:0  TEST    0 (0,0)-(639,399)\n"},
        {"sub/x.pi", "sub/x", {}, "x         16  640*400   0:0  TEST    0 (0,0)-(639,399)\n"},
        {"dir.d/a.b.pi", "dir.d/a.b.pi", {}, "a.b       16  640*400   0:0  TEST    0 (0,0)-(639,399)\n"},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        // The directory has to exist before the file can be written. Everything up to the last
        // slash is created, so "dir.d/a.b.pi" needs "dir.d".
        if (c.file.find('/') != std::string::npos) {
            std::filesystem::create_directories(dir / c.file.substr(0, c.file.rfind('/')));
        }
        dir.write(c.file, pi_file(c.fields));
        const RunResult r = run_kelvo(dir.path(), {c.arg});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, BRIEF_HEADING + c.row);
    }
}

// ------------------------------------------------------------ comment table

TEST(CommentTable, RowsShowTheUserAndTheFirstLineOfTheComment) {
    // The inner lambda refers to the by-value parameter; that holds because with() calls it before
    // this function returns.
    const auto comment = [](std::string text) {
        return with([&](PiFields& f) { f.comment = text; });
    };
    // The comment column ends at the first LF or after 50 bytes, whichever comes first; a CR alone
    // does not end it. With 49 letters the CR is byte 50 and is still printed, with 50 letters it
    // is byte 51 and falls away. The user name has no such limit: the one of 21 letters is printed
    // whole, followed by the single dividing space.
    const std::vector<RowCase> cases = {
        {"SAMPLE.PI", "sample", comment("User:ME\r\nhello"), "SAMPLE   ME" + blanks(17) + "hello\n"},
        {"LF.PI", "lf", comment("User:ME\nhello"), "LF       ME" + blanks(17) + "hello\n"},
        {"CR.PI", "cr", comment("User:ME\rhello"), "CR       ME" + blanks(17) + "hello\n"},
        // Only one line end belongs to the user line.
        {"LFLF.PI", "lflf", comment("User:ME\n\nhello"), "LFLF     ME" + blanks(17) + "\n"},
        {"CRCR.PI", "crcr", comment("User:ME\r\rhello"), "CRCR     ME" + blanks(17) + "\rhello\n"},
        // The CR of a CR LF line end is kept in front of the row's newline.
        {"LINES.PI", "lines", comment("line1\r\nline2\r\n"), "LINES    " + blanks(18) + " line1\r\n"},
        {"LONG.PI", "long", comment(Bytes(60, 'a')), "LONG     " + blanks(18) + " " + Bytes(50, 'a') + "\n"},
        {"CR49.PI", "cr49", comment(Bytes(49, 'b') + "\r\nnext"),
         "CR49     " + blanks(18) + " " + Bytes(49, 'b') + "\r\n"},
        {"CR50.PI", "cr50", comment(Bytes(50, 'c') + "\r\nnext"),
         "CR50     " + blanks(18) + " " + Bytes(50, 'c') + "\n"},
        // Fifty bytes, whatever Shift-JIS character the last one starts.
        {"KANJI.PI", "kanji", comment(Bytes(49, 'k') + sjis("あい")),
         "KANJI    " + blanks(18) + " " + Bytes(49, 'k') + "\x82\n"},
        {"EMPTY.PI", "empty", comment(""), "EMPTY    " + blanks(18) + " \n"},
        {"USERONLY.PI", "useronly", comment("User:ME"), "USERONLY ME" + blanks(16) + " \n"},
        {"NONAME.PI", "noname", comment("User:\r\nhi"), "NONAME   " + blanks(18) + " hi\n"},
        {"LONGUSER.PI", "longuser", comment("User:ABCDEFGHIJKLMNOPQRSTU\r\nhi"),
         "LONGUSER ABCDEFGHIJKLMNOPQRSTU hi\n"},
        // Only "User:" in exactly this case at the very start is a user line.
        {"LOWER.PI", "lower", comment("user:ME\r\nhello"), "LOWER    " + blanks(18) + " user:ME\r\n"},
        {"LATER.PI", "later", comment(" User:ME"), "LATER    " + blanks(18) + "  User:ME\n"},
        {"HIDDEN.PI", "hidden", with([](PiFields& f) {
             f.comment = "seen";
             f.hidden = "unseen";
         }),
         "HIDDEN   " + blanks(18) + " seen\n"},
        {"LONGFILENAME.PI", "longfilename", comment("User:ME\r\nx"), "LONGFILENAME ME" + blanks(17) + "x\n"},
        {"sub/y.pi", "sub/y", comment("User:ME\r\nx"), "y        ME" + blanks(17) + "x\n"},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        if (c.file.find('/') != std::string::npos) {
            std::filesystem::create_directories(dir / c.file.substr(0, c.file.rfind('/')));
        }
        dir.write(c.file, pi_file(c.fields));
        const RunResult r = run_kelvo(dir.path(), {"-d", c.arg});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, COMMENTS_HEADING + c.row);
    }
}

TEST(CommentTable, HeadingIsPrintedOnceForAllFiles) {
    TempDir dir;
    // One file with a user line and one without: the second row must have an empty user column, so
    // the name "AA" may not linger from the file before.
    dir.write("A.PI", pi_file(with([](PiFields& f) { f.comment = "User:AA\r\none"; })));
    dir.write("B.PI", pi_file(with([](PiFields& f) { f.comment = "two"; })));
    const RunResult r = run_kelvo(dir.path(), {"-d", "a", "b"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, COMMENTS_HEADING + "A        AA" + blanks(17) + "one\n" + "B        " +
                         blanks(18) + " two\n");
}

// ------------------------------------------------------------ detail blocks

TEST(DetailBlock, ShowsEveryPartOfTheHeader) {
    // The sizes can be checked from the fixed 18 bytes of a header without comment, information or
    // palette. A palette of 16 colours adds 48, giving 66, and one of 256 adds 768. Texts and
    // machine information add their own length, so SAMPLE.PI has 66 + 14 + 5 = 85.
    const std::vector<RowCase> cases = {
        // The name as found: directory part as typed, name as stored.
        {"pics/SAMPLE.PI", "pics/sample", sample_fields(),
         sjis("[FILE]  pics/SAMPLE.PI                     (ﾍｯﾀﾞｻｲｽﾞ 85ﾊﾞｲﾄ)\n"
              "    ｻｲｽﾞ: 640*400   16色  ﾄﾞｯﾄ縦横比 0:0   ｾｰﾊﾞ名:TEST\n"
              "    (32,16)-(671,415)     始点情報有り(5ﾊﾞｲﾄ)\n") +
             SAMPLE_DUMP + sjis("    ユーザ名:ME\n    コメント:hello\n\n")},
        {"sub/x.pi", "sub/x", {},
         sjis("[FILE]  sub/x.pi                           (ﾍｯﾀﾞｻｲｽﾞ 66ﾊﾞｲﾄ)\n"
              "    ｻｲｽﾞ: 640*400   16色  ﾄﾞｯﾄ縦横比 0:0   ｾｰﾊﾞ名:TEST\n"
              "    (0,0)-(639,399)       機種依存情報無し(0ﾊﾞｲﾄ)\n") +
             SAMPLE_DUMP + sjis("    コメント無し\n\n")},
        // 256 colours: the palette is read (header size) but not dumped.
        {"C256.PI", "c256", with([](PiFields& f) {
             f.planes = 8;
             f.ratio_v = 2;
             f.ratio_h = 1;
             f.saver = "X68K";
             // The header size is 18 + 768 for the palette + 6 for "secret" = 792. It would come
             // out as 24 if the palette were skipped along with its dump.
             f.hidden = "secret";
         }),
         sjis("[FILE]  C256.PI                            (ﾍｯﾀﾞｻｲｽﾞ792ﾊﾞｲﾄ)\n"
              "    ｻｲｽﾞ: 640*400  256色  ﾄﾞｯﾄ縦横比 2:1   ｾｰﾊﾞ名:X68K\n"
              "    (0,0)-(639,399)       機種依存情報無し(0ﾊﾞｲﾄ)\n"
              "    ﾊﾟﾚｯﾄ情報あり\n"
              "    コメント無し\n"
              "    隠れコメント:secret\n"
              "\n")},
        // A user name with an empty comment prints the comment line empty.
        {"NOPAL.PI", "nopal", with([](PiFields& f) {
             // With this bit set the header holds no palette: 18 + 11 bytes of comment + 3 of
             // machine information = 32. The block then prints the default-palette line in place
             // of a dump.
             f.mode = 0x80;
             f.comment = "User:TARO\r\n";
             f.machine_info = "\x01\x02\x03";
         }),
         sjis("[FILE]  NOPAL.PI                           (ﾍｯﾀﾞｻｲｽﾞ 32ﾊﾞｲﾄ)\n"
              "    ｻｲｽﾞ: 640*400   16色  ﾄﾞｯﾄ縦横比 0:0   ｾｰﾊﾞ名:TEST\n"
              "    (0,0)-(639,399)       未知の機種依存情報有り(3ﾊﾞｲﾄ)\n"
              "    ﾃﾞﾌｫﾙﾄ･ﾊﾟﾚｯﾄ\n"
              "    ユーザ名:TARO\n"
              "    コメント:\n"
              "\n")},
        // The comment whole, CR LF line ends and all; the palette bytes as
        // stored, in lowercase hexadecimal.
        {"LINES.PI", "lines", with([](PiFields& f) {
             // Unlike the comment table, this report does not stop at the first line end. The 20
             // bytes, both CR LF pairs included, make the header 66 + 20 = 86 bytes.
             f.comment = "first\r\nsecond\r\nthird";
             f.palette = counting_palette();
             f.width = 0;
             f.height = 0;
         }),
         sjis("[FILE]  LINES.PI                           (ﾍｯﾀﾞｻｲｽﾞ 86ﾊﾞｲﾄ)\n"
              "    ｻｲｽﾞ:   0*0     16色  ﾄﾞｯﾄ縦横比 0:0   ｾｰﾊﾞ名:TEST\n"
              "    (0,0)-(-1,-1)         機種依存情報無し(0ﾊﾞｲﾄ)\n") +
             COUNTING_DUMP + sjis("    コメント:first\r\nsecond\r\nthird\n\n")},
        // Unknown information of 6 bytes still gives the start point; the
        // 16-bit numbers print signed.
        {"NEG.PI", "neg", with([](PiFields& f) {
             // Bytes 1 to 4 are two numbers with the high byte first: 9c 40 is 40000, printed as
             // -25536, and 00 10 is 16. With the width of 40000 the right edge wraps to 14463 as
             // in the brief table.
             f.machine_info = Bytes("\x01\x9c\x40\x00\x10\x00", 6);
             f.width = 40000;
             f.ratio_v = 1;
             f.ratio_h = 200;
             // The saver field takes four bytes in the file even for a shorter name, as the header
             // size 66 + 6 = 72 shows, and the report pads the name to four places.
             f.saver = "AB";
         }),
         sjis("[FILE]  NEG.PI                             (ﾍｯﾀﾞｻｲｽﾞ 72ﾊﾞｲﾄ)\n"
              "    ｻｲｽﾞ:-25536*400   16色  ﾄﾞｯﾄ縦横比 1:200  ｾｰﾊﾞ名:AB  \n"
              "    (-25536,16)-(14463,415) 未知の機種依存情報有り(6ﾊﾞｲﾄ)\n") +
             SAMPLE_DUMP + sjis("    コメント無し\n\n")},
        {"ALONGFILENAME.PI", "alongfilename", with([](PiFields& f) { f.hidden = "h"; }),
         sjis("[FILE]  ALONGFILENAME.PI                   (ﾍｯﾀﾞｻｲｽﾞ 67ﾊﾞｲﾄ)\n"
              "    ｻｲｽﾞ: 640*400   16色  ﾄﾞｯﾄ縦横比 0:0   ｾｰﾊﾞ名:TEST\n"
              "    (0,0)-(639,399)       機種依存情報無し(0ﾊﾞｲﾄ)\n") +
             SAMPLE_DUMP + sjis("    コメント無し\n    隠れコメント:h\n\n")},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        if (c.file.find('/') != std::string::npos) {
            std::filesystem::create_directories(dir / c.file.substr(0, c.file.rfind('/')));
        }
        dir.write(c.file, pi_file(c.fields));
        const RunResult r = run_kelvo(dir.path(), {"-l", c.arg});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.row);
    }
}

// Names are never cut: a name longer than its column shifts the rest of
// the line, however long it is.
TEST(DetailBlock, NameLongerThanItsColumnIsPrintedWhole) {
    TempDir dir;
    // Shared by both files, since nothing behind the first line of the block depends on the name.
    // The header is 18 bytes because the files are written without a palette, comment or
    // information.
    const Bytes tail = sjis("    ｻｲｽﾞ: 640*400   16色  ﾄﾞｯﾄ縦横比 0:0   ｾｰﾊﾞ名:TEST\n"
                            "    (0,0)-(639,399)       機種依存情報無し(0ﾊﾞｲﾄ)\n"
                            "    ﾃﾞﾌｫﾙﾄ･ﾊﾟﾚｯﾄ\n"
                            "    コメント無し\n\n");
    // This name is just past its column and the other one far past it. In both cases one space
    // still stands between the name and the header size.
    const std::string name = "a-name-of-exactly-thirty-five-by.pi";
    ASSERT_EQ(name.size(), 35u);
    const std::string very_long = std::string(200, 'n') + ".pi";
    for (const std::string& file : {name, very_long}) {
        dir.write(file, pi_file(with([](PiFields& f) { f.mode = 0x80; })));
    }
    RunResult r = run_kelvo(dir.path(), {"-l", name, very_long});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "[FILE]  " + name + sjis(" (ﾍｯﾀﾞｻｲｽﾞ 18ﾊﾞｲﾄ)\n") + tail + "[FILE]  " + very_long +
                         sjis(" (ﾍｯﾀﾞｻｲｽﾞ 18ﾊﾞｲﾄ)\n") + tail);
    r = run_kelvo(dir.path(), {very_long});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, BRIEF_HEADING + std::string(200, 'n') +
                         "  16  640*400   0:0  TEST    0 (0,0)-(639,399)\n");
}

// ------------------------------------------------------------- "-r" export

TEST(RgbExport, WritesTheHighNibblesOfA16ColourPaletteInEveryMode) {
    Bytes expected_rgb;
    // One byte for each component, holding only its upper four bits: 17 becomes 01 and the last
    // byte, ee, becomes 0e. The order of entries and components is that of the stored palette.
    for (int k = 0; k < 48; ++k) expected_rgb += static_cast<char>((k * 5 + 3) >> 4);
    const PiFields f = with([](PiFields& g) { g.palette = counting_palette(); });
    struct Case {
        Args args;
        Bytes out;
    };
    // "-r" alone takes away the default brief table, but a mode named explicitly, before or behind
    // it, brings its report back. The export itself is the same in all four cases.
    const std::vector<Case> cases = {
        {{"-r", "pic"}, ""},  // no heading, no row
        {{"pic", "-r"}, ""},
        {{"-r", "-t", "pic"}, BRIEF_HEADING + plain_row("pic")},
        {{"-d", "-R", "pic"}, COMMENTS_HEADING + "pic      " + blanks(18) + " \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        TempDir dir;
        dir.write("pic.pi", pi_file(f));
        const RunResult r = run_kelvo(dir.path(), c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
        // The name as built: the extension replaced by "RGB".
        const auto files = dir.snapshot();
        // The source and its export and nothing else, so no backup or temporary file is left
        // behind. The two ASSERT lines also protect the at() calls below, which would throw for an
        // absent name.
        ASSERT_EQ(files.size(), 2u);
        ASSERT_TRUE(files.count("pic.RGB"));
        EXPECT_EQ(files.at("pic.RGB"), expected_rgb);
        EXPECT_EQ(files.at("pic.pi"), pi_file(f));
    }
}

TEST(RgbExport, ReplacesAnOlderFileAndSkipsFilesWithoutA16ColourPalette) {
    TempDir dir;
    dir.write("OLD.PI", pi_file({}));
    // Longer than the 48 bytes of an export, so the comparison at the end would fail if the old
    // file were overwritten in place without being shortened.
    dir.write("OLD.RGB", Bytes(100, 'x'));
    dir.write("C256.PI", pi_file(with([](PiFields& f) { f.planes = 8; })));
    dir.write("NOPAL.PI", pi_file(with([](PiFields& f) { f.mode = 0x80; })));
    dir.write("NOPAL8.PI", pi_file(with([](PiFields& f) {
                  f.mode = 0x80;
                  f.planes = 8;
              })));
    dir.write("P1.PI", pi_file(with([](PiFields& f) { f.planes = 1; })));
    dir.write("NOTPI.PI", "not a Pi file at all");
    const RunResult r = run_kelvo(dir.path(), {"-r", "*"});
    EXPECT_EQ(r.status, 0);
    // Diagnostics are still printed without a report.
    EXPECT_EQ(r.out, diagnostic("NOTPI", NOT_PI) + diagnostic("P1", ODD_PLANES));
    // The sample palette with its bytes shifted down by four: entry 1 is 00 00 70 in SAMPLE_DUMP
    // and 00 00 07 here. The length is given because the literal begins with a zero byte.
    const Bytes old_rgb("\x00\x00\x00\x00\x00\x07\x07\x00\x00\x07\x00\x07"
                          "\x00\x07\x00\x00\x07\x07\x07\x07\x00\x07\x07\x07"
                          "\x00\x00\x00\x00\x00\x0f\x0f\x00\x00\x0f\x00\x0f"
                          "\x00\x0f\x00\x00\x0f\x0f\x0f\x0f\x00\x0f\x0f\x0f", 48);
    ASSERT_EQ(old_rgb.size(), 48u);
    std::vector<std::string> names;
    for (const auto& [name, content] : dir.snapshot()) names.push_back(name);
    // OLD.RGB is the only export. The 256-colour file, the two without a palette, the one with a
    // single plane and the one that is not Pi produce none, and the run still ends with status 0.
    EXPECT_EQ(names, (std::vector<std::string>{"C256.PI", "NOPAL.PI", "NOPAL8.PI", "NOTPI.PI",
                                               "OLD.PI", "OLD.RGB", "P1.PI"}));
    EXPECT_EQ(dir.read("OLD.RGB"), old_rgb);
}

TEST(RgbExport, FlaggedHeaderStillExportsItsPalette) {
    TempDir dir;
    // 512 bytes are just enough to draw the diagnostic. The palette lies behind the hidden
    // comment, so the export also shows that the reader found its place again after the flagged
    // part.
    dir.write("LONG.PI", pi_file(with([](PiFields& f) { f.hidden = Bytes(512, 'h'); })));
    const RunResult r = run_kelvo(dir.path(), {"-r", "-t", "long"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, BRIEF_HEADING + diagnostic("LONG", HIDDEN_TOO_LONG) + plain_row("LONG"));
    ASSERT_TRUE(dir.exists("LONG.RGB"));
    EXPECT_EQ(dir.read("LONG.RGB").size(), 48u);
}

// ------------------------------------------------------- reader diagnostics

TEST(ReaderDiagnostics, FileThatIsNotPiIsPassedOverAndTheRunGoesOn) {
    struct Case {
        std::string file;
        Bytes content;
        std::string shown;  // the bare name of the diagnostic line
    };
    // The signature must be "Pi" in exactly this case, so "PI" and "pi" are turned down. "iP"
    // holds the two bytes the check needs and is judged as a wrong signature, where a single byte
    // would be an early end of file.
    const std::vector<Case> cases = {
        {"UPPER.PI", pi_file({}).replace(0, 2, "PI"), "UPPER"},
        {"LOWER.PI", pi_file({}).replace(0, 2, "pi"), "LOWER"},
        {"TWO.PI", "iP", "TWO"},  // only the signature is read, so no early end
        {"MAG.PI", mag_file({}), "MAG"},
        {"NOTAPIFILE.PI", "XXXXXXXX", "NOTAPIFILE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        // A.PI and Z.PI stand around the bad file. The row of Z proves that the run went on,
        // unlike with a file that ends inside its header.
        dir.write("A.PI", pi_file({}));
        std::filesystem::create_directories(dir / "sub");
        // Placed in a directory to show that the diagnostic prints the bare name: "sub/UPPER.PI"
        // is reported as "UPPER", whereas the detail block keeps the directory part.
        dir.write("sub/" + c.file, c.content);
        dir.write("Z.PI", pi_file({}));
        const std::string arg = "sub/" + c.file;
        RunResult r = run_kelvo(dir.path(), {"a", arg, "z"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, BRIEF_HEADING + plain_row("A") + diagnostic(c.shown, NOT_PI) + plain_row("Z"));
        r = run_kelvo(dir.path(), {"-d", arg});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, COMMENTS_HEADING + diagnostic(c.shown, NOT_PI));
        r = run_kelvo(dir.path(), {"-l", arg});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, diagnostic(c.shown, NOT_PI));
    }
}

// Every prefix of a header, from the empty file to one byte short of the
// palette's end, ends the run; later files are not looked at.
TEST(ReaderDiagnostics, FileEndingInsideTheHeaderEndsTheRun) {
    // The header holds a user line, a comment, a hidden comment, machine information and a
    // palette, so the cuts fall inside each kind of part. It is 85 + 3 = 88 bytes long, which
    // gives the lengths 0 to 87.
    PiFields f = sample_fields();
    f.hidden = "hid";
    f.data = "";
    const Bytes header = pi_header_bytes(f);
    TempDir dir;
    dir.write("A.PI", pi_file({}));
    dir.write("Z.PI", pi_file({}));
    for (std::size_t length = 0; length < header.size(); ++length) {
        SCOPED_TRACE(length);
        // Overwrites the file of the previous round. The row of A printed before it must survive,
        // CUT itself gets no row, and Z is not reached.
        dir.write("CUT.PI", header.substr(0, length));
        RunResult r = run_kelvo(dir.path(), {"a", "cut", "z"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, BRIEF_HEADING + plain_row("A") + early_eof());
        r = run_kelvo(dir.path(), {"-l", "cut", "z"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, early_eof());
    }
    // The whole header without any picture data is complete.
    dir.write("CUT.PI", header);
    const RunResult r = run_kelvo(dir.path(), {"a", "cut", "z"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, BRIEF_HEADING + plain_row("A") +
                         "CUT       16  640*400   0:0  TEST    5 (32,16)-(671,415)\n" + plain_row("Z"));
}

TEST(ReaderDiagnostics, DiagnosticsPrintedBeforeAnEarlyEndStay) {
    struct Case {
        Bytes content;
        Bytes out;
    };
    // In the first case the comment is still open when the 8 bytes run out. In the second the cut
    // at 14 + 100 = 114 bytes drops the width, height and palette behind the information. Its
    // length is judged before its bytes are read, so the diagnostic comes first.
    const std::vector<Case> cases = {
        {Bytes("Pi ab\0cd", 8), diagnostic("CUT", ZERO_IN_COMMENT) + early_eof()},
        // 65535 bytes of machine information announced, 100 present.
        {pi_header_bytes(with([](PiFields& f) { f.machine_info_length = 65535; f.machine_info = Bytes(100, 'm'); }))
             .substr(0, 2 + 1 + 1 + 4 + 4 + 2 + 100),
         diagnostic("CUT", MACHINE_INFO_TOO_LONG) + early_eof()},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("CUT.PI", c.content);
        dir.write("Z.PI", pi_file({}));
        const RunResult r = run_kelvo(dir.path(), {"-l", "cut", "z"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.out);
    }
}

TEST(ReaderDiagnostics, ZeroBytesInTheCommentAreReportedOneLineEachAndLeftOut) {
    TempDir dir;
    dir.write("ZERO.PI", pi_file(with([](PiFields& f) {
                  // The length of 17 is needed because the literal contains zeros, four in all.
                  // The one inside the user name is dropped as well, so the name comes out as
                  // "ME", and the two neighbours between "c" and "d" are reported separately.
                  f.comment = Bytes("User:M\0E\r\nab\0c\0\0d", 17);
              })));
    const Bytes four = diagnostic("ZERO", ZERO_IN_COMMENT) + diagnostic("ZERO", ZERO_IN_COMMENT) +
                       diagnostic("ZERO", ZERO_IN_COMMENT) + diagnostic("ZERO", ZERO_IN_COMMENT);
    RunResult r = run_kelvo(dir.path(), {"-d", "zero"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, COMMENTS_HEADING + four + "ZERO     ME" + blanks(17) + "abcd\n");
    // The header size counts what the file holds, zero bytes included.
    r = run_kelvo(dir.path(), {"-l", "zero"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, four + sjis("[FILE]  ZERO.PI                            (ﾍｯﾀﾞｻｲｽﾞ 83ﾊﾞｲﾄ)\n"
                                 "    ｻｲｽﾞ: 640*400   16色  ﾄﾞｯﾄ縦横比 0:0   ｾｰﾊﾞ名:TEST\n"
                                 "    (0,0)-(639,399)       機種依存情報無し(0ﾊﾞｲﾄ)\n") +
                         SAMPLE_DUMP + sjis("    ユーザ名:ME\n    コメント:abcd\n\n"));
}

TEST(ReaderDiagnostics, LimitsOfTheVariableParts) {
    struct Case {
        std::string name;
        PiFields fields;
        Bytes out;  // diagnostics and row of the brief table
    };
    // With zeros as content the start point stays 0,0 however long the block is, so the expected
    // rows differ only in the length column.
    const auto zeros = [](std::size_t n) { return Bytes(n, '\0'); };
    // Each limit is tested from both sides: 4095, 511 and 1535 bytes pass, and one byte more draws
    // a diagnostic. A flagged file is still listed and the status stays 0. The length column is a
    // signed 16-bit number, so 65535 shows as -1 and 32768 as -32768; the start point 7,9 is still
    // taken from the front of such a block.
    const std::vector<Case> cases = {
        {"C4095", with([](PiFields& f) { f.comment = Bytes(4095, 'c'); }), plain_row("C4095")},
        {"C4096", with([](PiFields& f) { f.comment = Bytes(4096, 'c'); }),
         diagnostic("C4096", COMMENT_TOO_LONG) + plain_row("C4096")},
        {"C9000", with([](PiFields& f) { f.comment = Bytes(9000, 'c'); }),
         diagnostic("C9000", COMMENT_TOO_LONG) + plain_row("C9000")},
        {"H511", with([](PiFields& f) { f.hidden = Bytes(511, 'h'); }), plain_row("H511")},
        {"H512", with([](PiFields& f) { f.hidden = Bytes(512, 'h'); }),
         diagnostic("H512", HIDDEN_TOO_LONG) + plain_row("H512")},
        {"M1535", with([&](PiFields& f) { f.machine_info = zeros(1535); }),
         "M1535     16  640*400   0:0  TEST 1535 (0,0)-(639,399)\n"},
        {"M1536", with([&](PiFields& f) { f.machine_info = zeros(1536); }),
         diagnostic("M1536", MACHINE_INFO_TOO_LONG) +
             "M1536     16  640*400   0:0  TEST 1536 (0,0)-(639,399)\n"},
        // Width, height and palette are read from behind the whole block.
        {"M65535", with([&](PiFields& f) { f.machine_info = zeros(65535); }),
         diagnostic("M65535", MACHINE_INFO_TOO_LONG) +
             "M65535    16  640*400   0:0  TEST   -1 (0,0)-(639,399)\n"},
        {"M32768", with([&](PiFields& f) { f.machine_info = Bytes("\x01\x00\x07\x00\x09", 5) + zeros(32763); }),
         diagnostic("M32768", MACHINE_INFO_TOO_LONG) +
             "M32768    16  640*400   0:0  TEST -32768 (7,9)-(646,408)\n"},
        // Odd plane counts are listed with 16 colours; no palette is read,
        // so the short picture data behind them do not end the run.
        {"P1", with([](PiFields& f) { f.planes = 1; }), diagnostic("P1", ODD_PLANES) + plain_row("P1")},
        {"P0", with([](PiFields& f) { f.planes = 0; }), diagnostic("P0", ODD_PLANES) + plain_row("P0")},
        {"P255", with([](PiFields& f) { f.planes = 255; }),
         diagnostic("P255", ODD_PLANES) + plain_row("P255")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write(c.name + ".PI", pi_file(c.fields));
        const RunResult r = run_kelvo(dir.path(), {c.name});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, BRIEF_HEADING + c.out);
    }
}

// What is kept of over-long parts shows in the detailed block, and reading
// goes on behind the dropped bytes.
TEST(ReaderDiagnostics, OverLongPartsAreShownAsFarAsTheyWereKept) {
    TempDir dir;
    dir.write("LONG.PI", pi_file(with([](PiFields& f) {
                  // The first 4096 bytes are kept and the "b" tail is dropped. A comment of
                  // exactly 4096 bytes is thus reported as too long although none of it is lost.
                  // The 512 bytes of the hidden comment work the same way.
                  f.comment = Bytes(4096, 'a') + Bytes(904, 'b');
                  f.hidden = Bytes(512, 'h') + Bytes(88, 'H');
              })));
    RunResult r = run_kelvo(dir.path(), {"-l", "long"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, diagnostic("LONG", COMMENT_TOO_LONG) + diagnostic("LONG", HIDDEN_TOO_LONG) +
                         sjis("[FILE]  LONG.PI                            (ﾍｯﾀﾞｻｲｽﾞ5666ﾊﾞｲﾄ)\n"
                              "    ｻｲｽﾞ: 640*400   16色  ﾄﾞｯﾄ縦横比 0:0   ｾｰﾊﾞ名:TEST\n"
                              "    (0,0)-(639,399)       機種依存情報無し(0ﾊﾞｲﾄ)\n") +
                         SAMPLE_DUMP + sjis("    コメント:") + Bytes(4096, 'a') +
                         sjis("\n    隠れコメント:") + Bytes(512, 'h') + "\n\n");

    // Odd plane counts: no palette read, 16 colours shown, the palette line
    // by bit 7; a header of more than 32767 bytes shows a negative size.
    dir.write("P3.PI", pi_file(with([](PiFields& f) {
                  f.planes = 3;
                  // The header is 18 + 40000 = 40018 bytes, printed as 40018 - 65536 = -25518, and
                  // the information length becomes -25536. No palette bytes are in that sum even
                  // though the block says there is palette information, because that line follows
                  // the mode bit alone.
                  f.machine_info = Bytes(40000, '\0');
              })));
    dir.write("P255.PI", pi_file(with([](PiFields& f) {
                  f.planes = 255;
                  f.mode = 0x80;
              })));
    r = run_kelvo(dir.path(), {"-l", "p3", "p255"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, diagnostic("P3", ODD_PLANES) + diagnostic("P3", MACHINE_INFO_TOO_LONG) +
                         sjis("[FILE]  P3.PI                              (ﾍｯﾀﾞｻｲｽﾞ-25518ﾊﾞｲﾄ)\n"
                              "    ｻｲｽﾞ: 640*400   16色  ﾄﾞｯﾄ縦横比 0:0   ｾｰﾊﾞ名:TEST\n"
                              "    (0,0)-(639,399)       未知の機種依存情報有り(-25536ﾊﾞｲﾄ)\n"
                              "    ﾊﾟﾚｯﾄ情報あり\n"
                              "    コメント無し\n\n") +
                         diagnostic("P255", ODD_PLANES) +
                         sjis("[FILE]  P255.PI                            (ﾍｯﾀﾞｻｲｽﾞ 18ﾊﾞｲﾄ)\n"
                              "    ｻｲｽﾞ: 640*400   16色  ﾄﾞｯﾄ縦横比 0:0   ｾｰﾊﾞ名:TEST\n"
                              "    (0,0)-(639,399)       機種依存情報無し(0ﾊﾞｲﾄ)\n"
                              "    ﾃﾞﾌｫﾙﾄ･ﾊﾟﾚｯﾄ\n"
                              "    コメント無し\n\n"));
}

// The lines come in the order in which the header is read: zero bytes as
// met, then the comment, hidden comment, plane count, machine information.
TEST(ReaderDiagnostics, SeveralProblemsOfOneFileStandInReadingOrderBeforeItsRow) {
    TempDir dir;
    dir.write("ALL.PI", pi_file(with([](PiFields& f) {
                  // Without the two zeros the comment has 4097 bytes, one too many. The second
                  // zero lies behind the kept part and is still reported, and its line comes
                  // before the one on the length, which is judged only when the comment has ended.
                  f.comment = Bytes("x\0", 2) + Bytes(4096, 'y') + Bytes("\0", 1);
                  f.hidden = Bytes(512, 'h');
                  f.planes = 3;
                  f.machine_info = Bytes(1536, '\0');
              })));
    // A clean file behind the troubled one: its row must follow directly, with no diagnostic
    // carried over.
    dir.write("B.PI", pi_file({}));
    const RunResult r = run_kelvo(dir.path(), {"all", "b"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, BRIEF_HEADING + diagnostic("ALL", ZERO_IN_COMMENT) +
                         diagnostic("ALL", ZERO_IN_COMMENT) + diagnostic("ALL", COMMENT_TOO_LONG) +
                         diagnostic("ALL", HIDDEN_TOO_LONG) + diagnostic("ALL", ODD_PLANES) +
                         diagnostic("ALL", MACHINE_INFO_TOO_LONG) +
                         "ALL       16  640*400   0:0  TEST 1536 (0,0)-(639,399)\n" + plain_row("B"));
}

}  // namespace
}  // namespace kelvo::testing
