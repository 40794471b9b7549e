// The option parser and the "-c" comment file reader: which option text sets
// which field of the run settings and the edit request, which ones end the
// run and how, and what a comment file turns into.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/options.h"
#include "support/fixtures.h"

namespace kelvo::cli {
namespace {

using enum Mode;
using enum Confirm;
using pi::EditPlan;
using testing::Bytes;
using testing::sjis;
using testing::TempDir;

// Both records start from their defaults and are filled in place by parse_option. A test can
// therefore compare two of these: one built from option texts, one written by hand.
struct Parsed {
    RunSettings settings;
    EditPlan plan;
};

// Runs the options in order on one pair of records, so a later option works on what the earlier
// ones left. That is what lets the table below test which of two conflicting options wins.
Parsed parse_all(const std::vector<std::string>& options) {
    Parsed parsed;
    for (const std::string& option : options) {
        // An empty result means the run goes on. EXPECT rather than ASSERT keeps the loop going
        // after an unwanted stop, so the remaining options are still applied and the failure names
        // the option at fault.
        EXPECT_FALSE(parse_option(option, parsed.settings, parsed.plan)) << option;
    }
    return parsed;
}

// How a call that ended the run looked: its status and what it would print
// (in Shift-JIS, with `program` as the program's name).
struct Ending {
    // The helpers below overwrite this with the stop's own status. The endings tested here use 0
    // for the usage, 1 for a bad option and 2 for a file that can't be opened.
    int status = -1;
    Bytes out;
};

// The other two overloads end up here, so option stops and comment file faults are turned into
// bytes the same way and can be compared with the same expected text.
Ending ending_of(const Stop& stop, const std::string& program = "kelvo") {
    Ending ending{stop.status, {}};
    for (const Message& message : stop.messages) {
        // The messages are joined in the order the stop holds them, each with a default style. The
        // tests therefore check the whole output, not how it is divided into messages.
        ending.out += message_bytes(text::Style{}, message, program);
    }
    return ending;
}

// Parses until the first stop and ignores what follows it. With "x" and then "?", the bad option
// decides: status 1, and no usage text.
std::optional<Ending> ending_of(const std::vector<std::string>& options,
                                const std::string& program) {
    Parsed parsed;
    for (const std::string& option : options) {
        if (const std::optional<Stop> stop = parse_option(option, parsed.settings, parsed.plan)) {
            return ending_of(*stop, program);
        }
    }
    // Every option was accepted. The callers assert that an ending exists, so this makes them fail
    // before they look at its status or output.
    return std::nullopt;
}

// What a comment file gave, or how reading it ended the run.
std::optional<Ending> ending_of(const Result<std::string>& read) {
    // A file that was read gives no ending, whatever its text. Only a fault goes through stop_for,
    // which turns it into the status and messages of a stop.
    if (read) return std::nullopt;
    return ending_of(stop_for(read.fault()));
}

// Compares field by field, so a row fails both when an option misses its field and when it touches
// another one listed here. A field added to the settings or the edit request goes unchecked until
// it gets a line in this function.
void expect_same(const Parsed& got, const Parsed& want) {
    const RunSettings& s = got.settings;
    const RunSettings& w = want.settings;
    EXPECT_EQ(s.mode, w.mode);
    EXPECT_EQ(s.make_rgb, w.make_rgb);
    EXPECT_EQ(s.keep_date, w.keep_date);
    EXPECT_EQ(s.no_backup, w.no_backup);
    EXPECT_EQ(s.confirm_level, w.confirm_level);
    EXPECT_EQ(s.use_mag, w.use_mag);
    EXPECT_EQ(s.show_mag, w.show_mag);
    EXPECT_EQ(s.mag_name, w.mag_name);
    const pi::EditRequest& r = got.plan.request;
    const pi::EditRequest& q = want.plan.request;
    EXPECT_TRUE(r.start == q.start);
    EXPECT_TRUE(r.ratio == q.ratio);
    EXPECT_TRUE(r.palette == q.palette);
    // The palette file's name is kept in the plan beside the request, not inside it. Palette
    // options can change either place, so both have to be compared.
    EXPECT_EQ(got.plan.rgb_file, want.plan.rgb_file);
    EXPECT_TRUE(r.saver == q.saver);
    EXPECT_TRUE(r.comment == q.comment);
    EXPECT_TRUE(r.hidden_comment == q.hidden_comment);
    EXPECT_TRUE(r.user_name == q.user_name);
}

// ------------------------------------------------------------ parse_option

struct OptionCase {
    std::vector<std::string> options;  // each without its leading '-'
    // What the options change, starting from the zeroed records.
    std::function<void(RunSettings&, EditPlan&)> expect;
};

// Shared by the rows whose option asks for an edit. Such an option also replaces a report mode set
// before it, as the row "l", "uME" shows.
void edit_mode(RunSettings& s) { s.mode = MODE_EDIT; }

// Has the signature of a row's expectation, so the table can name it directly. It stores an
// explicit ratio of 0:0 instead of leaving the request's ratio as it was.
void zero_ratio(RunSettings& s, EditPlan& r) {
    edit_mode(s);
    r.request.ratio = pi::Ratio{};
}

// A saver name as the options give it: compared with the header's blind to case.
pi::SaverName saver(const char (&text)[5]) { return {{text[0], text[1], text[2], text[3]}, true}; }

// Takes plain ints so that rows can write negative coordinates; the casts wrap them modulo 65536.
// For example, -3 becomes 65533 and -25536 becomes 40000.
pi::StartPoint start(int x, int y) {
    return pi::StartPoint{static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)};
}

// Each row lists only the changes it expects. The lambda applies them to fresh records and
// expect_same compares the result with the parsed one, so a field the row doesn't mention must
// still have its default.
TEST(ParseOption, EachOptionSetsWhatItsRowNames) {
    const std::vector<OptionCase> cases = {
        // Report modes; anything behind the letter is ignored.
        {{"t"}, [](RunSettings& s, EditPlan&) { s.mode = MODE_BRIEF; }},
        {{"Tfoo"}, [](RunSettings& s, EditPlan&) { s.mode = MODE_BRIEF; }},
        {{"d"}, [](RunSettings& s, EditPlan&) { s.mode = MODE_COMMENTS; }},
        {{"D9"}, [](RunSettings& s, EditPlan&) { s.mode = MODE_COMMENTS; }},
        {{"l"}, [](RunSettings& s, EditPlan&) { s.mode = MODE_DETAIL; }},
        {{"L"}, [](RunSettings& s, EditPlan&) { s.mode = MODE_DETAIL; }},
        {{"lx"}, [](RunSettings& s, EditPlan&) { s.mode = MODE_DETAIL; }},
        {{"l-m"}, [](RunSettings& s, EditPlan&) { s.mode = MODE_DETAIL; }},
        {{"l\x83m"}, [](RunSettings& s, EditPlan&) { s.mode = MODE_DETAIL; }},
        {{"t", "d", "l"}, [](RunSettings& s, EditPlan&) { s.mode = MODE_DETAIL; }},
        {{"l", "t"}, [](RunSettings& s, EditPlan&) { s.mode = MODE_BRIEF; }},
        // MAG options.
        {{"lm"},
         [](RunSettings& s, EditPlan&) {
             // The "m" right behind "l" turns the report option into an edit option: the mode is
             // edit, not detail. In "l-m" above, the "m" doesn't follow directly and the option
             // stays a report.
             edit_mode(s);
             s.use_mag = s.show_mag = true;
         }},
        {{"LM"},
         [](RunSettings& s, EditPlan&) {
             edit_mode(s);
             s.use_mag = s.show_mag = true;
         }},
        {{"lMpic"},
         [](RunSettings& s, EditPlan&) {
             // The option letters are read without regard to case, but what follows them is the
             // file name and keeps its spelling.
             edit_mode(s);
             s.use_mag = s.show_mag = true;
             s.mag_name = "pic";
         }},
        {{"Lmpic.mag"},
         [](RunSettings& s, EditPlan&) {
             edit_mode(s);
             s.use_mag = s.show_mag = true;
             s.mag_name = "pic.mag";
         }},
        {{"m"},
         [](RunSettings& s, EditPlan&) {
             // Without the "l" in front, the MAG file is used but show_mag stays off.
             edit_mode(s);
             s.use_mag = true;
         }},
        {{"Mother"},
         [](RunSettings& s, EditPlan&) {
             edit_mode(s);
             s.use_mag = true;
             s.mag_name = "other";
         }},
        // The last "-m" or "-lm" names the file, also when it names none.
        {{"lmX", "m"},
         [](RunSettings& s, EditPlan&) {
             // The flags add up while the name is replaced: show_mag stays on from "lmX", but the
             // bare "m" puts the name back to its default, so "X" is gone.
             edit_mode(s);
             s.use_mag = s.show_mag = true;
         }},
        {{"mA", "lmB"},
         [](RunSettings& s, EditPlan&) {
             edit_mode(s);
             s.use_mag = s.show_mag = true;
             s.mag_name = "B";
         }},
        {{"lm", "l"},
         [](RunSettings& s, EditPlan&) {
             // A report option after "lm" changes the mode and nothing else; both MAG flags remain
             // set.
             s.mode = MODE_DETAIL;
             s.use_mag = s.show_mag = true;
         }},
        // Flags leave the mode alone.
        {{"y"}, [](RunSettings& s, EditPlan&) { s.keep_date = true; }},
        {{"Yes"}, [](RunSettings& s, EditPlan&) { s.keep_date = true; }},
        {{"b"}, [](RunSettings& s, EditPlan&) { s.no_backup = true; }},
        {{"r"}, [](RunSettings& s, EditPlan&) { s.make_rgb = true; }},
        {{"Rx"}, [](RunSettings& s, EditPlan&) { s.make_rgb = true; }},
        {{"l", "y", "b", "r"},
         [](RunSettings& s, EditPlan&) {
             s.mode = MODE_DETAIL;
             s.keep_date = s.no_backup = s.make_rgb = true;
         }},
        // Only the byte right behind "z" is looked at.
        {{"z"}, [](RunSettings& s, EditPlan&) { s.confirm_level = CONFIRM_SHOW; }},
        {{"z0"}, [](RunSettings& s, EditPlan&) { s.confirm_level = CONFIRM_SILENT; }},
        {{"Z0x"}, [](RunSettings& s, EditPlan&) { s.confirm_level = CONFIRM_SILENT; }},
        {{"z1"}, [](RunSettings& s, EditPlan&) { s.confirm_level = CONFIRM_SHOW; }},
        {{"zx0"}, [](RunSettings& s, EditPlan&) { s.confirm_level = CONFIRM_SHOW; }},
        {{"z0", "z"}, [](RunSettings& s, EditPlan&) { s.confirm_level = CONFIRM_SHOW; }},
        // Dot ratio, normalised as it is read: either term 0, or equal
        // terms, make 0:0.
        {{"n"}, zero_ratio},
        {{"n0,5"}, zero_ratio},
        {{"n5,0"}, zero_ratio},
        {{"n,5"}, zero_ratio},
        {{"n5,"}, zero_ratio},
        {{"n65536,2"}, zero_ratio},
        {{"n2,2"}, zero_ratio},
        {{"n-3,0xFFFD"}, zero_ratio},
        {{"n2,1"},
         [](RunSettings& s, EditPlan& r) {
             edit_mode(s);
             r.request.ratio = pi::Ratio{2, 1};
         }},
        {{"N0x10,010"},
         [](RunSettings& s, EditPlan& r) {
             // The numbers follow the C prefixes: 0x10 is hexadecimal 16, and 010 is octal 8.
             edit_mode(s);
             r.request.ratio = pi::Ratio{16, 8};
         }},
        {{"n-1,300 and more"},
         [](RunSettings& s, EditPlan& r) {
             // Once the second number is read, the rest of the text is ignored. The negative term
             // is kept as it stands.
             edit_mode(s);
             r.request.ratio = pi::Ratio{-1, 300};
         }},
        {{"n65537,0xFFFF"},
         [](RunSettings& s, EditPlan& r) {
             // Only the low 16 bits count, read as a signed number: 65537 is 0x10001 and leaves 1,
             // while 0xFFFF becomes -1. In the same way, 65536 in a row above leaves 0 and gives
             // the ratio 0:0.
             edit_mode(s);
             r.request.ratio = pi::Ratio{1, -1};
         }},
        // Beyond long: clamped to LONG_MAX, whose low 16 bits are all ones.
        {{"n99999999999999999999999,1"},
         [](RunSettings& s, EditPlan& r) {
             edit_mode(s);
             r.request.ratio = pi::Ratio{-1, 1};
         }},
        {{"n2,1", "n"}, zero_ratio},
        // Start point.
        {{"o"},
         [](RunSettings& s, EditPlan& r) {
             // Without numbers the option is valid and means 0,0. A single number without a comma,
             // as in "o3", is an error, which the bad option test covers.
             edit_mode(s);
             r.request.start = start(0, 0);
         }},
        {{"o3,4"},
         [](RunSettings& s, EditPlan& r) {
             edit_mode(s);
             r.request.start = start(3, 4);
         }},
        {{"O-3,-4"},
         [](RunSettings& s, EditPlan& r) {
             edit_mode(s);
             r.request.start = start(-3, -4);
         }},
        {{"o,7"},
         [](RunSettings& s, EditPlan& r) {
             // A number missing before the comma reads as 0.
             edit_mode(s);
             r.request.start = start(0, 7);
         }},
        {{"o0x8000,40000"},
         [](RunSettings& s, EditPlan& r) {
             // Both sides wrap to the same 16 bits: 0x8000 is 32768, which start(-32768) also
             // gives, and 40000 equals -25536 + 65536.
             edit_mode(s);
             r.request.start = start(-32768, -25536);
         }},
        // LONG_MIN has all low 16 bits clear.
        {{"o-99999999999999999999999,1"},
         [](RunSettings& s, EditPlan& r) {
             edit_mode(s);
             r.request.start = start(0, 1);
         }},
        {{"k"},
         [](RunSettings& s, EditPlan& r) {
             // Removing the start point is a request of its own, different from setting it to 0,0
             // with a bare "o".
             edit_mode(s);
             r.request.start = pi::Remove{};
         }},
        {{"o3,4", "k"},
         [](RunSettings& s, EditPlan& r) {
             edit_mode(s);
             r.request.start = pi::Remove{};
         }},
        {{"o3,4", "K", "o5,6"},
         [](RunSettings& s, EditPlan& r) {
             // The last of the three options decides, so a removal can be taken back by a later
             // start point.
             edit_mode(s);
             r.request.start = start(5, 6);
         }},
        // Saver name: padded with blanks to four bytes.
        {{"iAB"},
         [](RunSettings& s, EditPlan& r) {
             edit_mode(s);
             r.request.saver = saver("AB  ");
         }},
        {{"i"},
         [](RunSettings& s, EditPlan& r) {
             // An empty name is accepted and padded like a short one, giving four blanks. It
             // doesn't ask for removal, unlike a bare "u" below.
             edit_mode(s);
             r.request.saver = saver("    ");
         }},
        {{"IABCD"},
         [](RunSettings& s, EditPlan& r) {
             edit_mode(s);
             r.request.saver = saver("ABCD");
         }},
        {{"iABCD", "iC"},
         [](RunSettings& s, EditPlan& r) {
             // The shorter name replaces all four bytes; nothing of "ABCD" remains behind the "C".
             edit_mode(s);
             r.request.saver = saver("C   ");
         }},
        {{"i\x8b@\x8e\xed"},  // two double-byte characters fit
         [](RunSettings& s, EditPlan& r) {
             // The limit of four counts bytes, not characters. The two characters here are 8B 40
             // and 8E ED, the "@" being the second byte of the first one.
             edit_mode(s);
             r.request.saver = saver("\x8b@\x8e\xed");
         }},
        // Texts: an empty hidden comment is set empty; "-u" alone removes the
        // user line.
        {{"h"},
         [](RunSettings& s, EditPlan& r) {
             edit_mode(s);
             r.request.hidden_comment = std::string("");
         }},
        {{"Hsecret text"},
         [](RunSettings& s, EditPlan& r) {
             edit_mode(s);
             r.request.hidden_comment = std::string("secret text");
         }},
        {{"u"},
         [](RunSettings& s, EditPlan& r) {
             edit_mode(s);
             r.request.user_name = pi::Remove{};
         }},
        {{"uTARO"},
         [](RunSettings& s, EditPlan& r) {
             edit_mode(s);
             r.request.user_name = std::string("TARO");
         }},
        {{"u", "l"},
         [](RunSettings& s, EditPlan& r) {
             // The report option at the end changes the mode but leaves the requested removal in
             // the plan.
             s.mode = MODE_DETAIL;
             r.request.user_name = pi::Remove{};
         }},
        {{"l", "uME"},
         [](RunSettings& s, EditPlan& r) {
             edit_mode(s);
             r.request.user_name = std::string("ME");
         }},
        // Palette source; the later of "-p" and "-8" wins.
        {{"p"},
         [](RunSettings& s, EditPlan& r) {
             edit_mode(s);
             r.rgb_file = "";
         }},
        {{"p-"},
         [](RunSettings& s, EditPlan& r) {
             // A lone "-" behind the letter asks for removal and isn't taken as the name of a
             // palette file.
             edit_mode(s);
             r.request.palette = pi::Remove{};
         }},
        {{"P*"},
         [](RunSettings& s, EditPlan& r) {
             // "*" stands for the built-in palette, so this gives the same request as "-8".
             edit_mode(s);
             r.request.palette = pi::digital8_palette();
         }},
        {{"pcolors.dat"},
         [](RunSettings& s, EditPlan& r) {
             edit_mode(s);
             r.rgb_file = "colors.dat";
         }},
        {{"8"},
         [](RunSettings& s, EditPlan& r) {
             edit_mode(s);
             r.request.palette = pi::digital8_palette();
         }},
        {{"8xyz"},
         [](RunSettings& s, EditPlan& r) {
             edit_mode(s);
             r.request.palette = pi::digital8_palette();
         }},
        {{"p", "8"},
         [](RunSettings& s, EditPlan& r) {
             // Winning means more than setting the palette: the file name from "-p" must also be
             // back at its default, or expect_same fails on rgb_file.
             edit_mode(s);
             r.request.palette = pi::digital8_palette();
         }},
        {{"8", "p"},
         [](RunSettings& s, EditPlan& r) {
             // The opposite order: the palette set by "-8" has to be taken out of the request when
             // a palette file is asked for.
             edit_mode(s);
             r.rgb_file = "";
         }},
        {{"8", "p-"},
         [](RunSettings& s, EditPlan& r) {
             edit_mode(s);
             r.request.palette = pi::Remove{};
         }},
        // Many fields at once; a report mode at the end keeps them all.
        {{"uA", "hB", "n2,1", "o3,4", "iXY", "p-", "z0", "t"},
         [](RunSettings& s, EditPlan& r) {
             s.mode = MODE_BRIEF;
             s.confirm_level = CONFIRM_SILENT;
             r.request.user_name = std::string("A");
             r.request.hidden_comment = std::string("B");
             r.request.ratio = pi::Ratio{2, 1};
             r.request.start = start(3, 4);
             r.request.saver = saver("XY  ");
             r.request.palette = pi::Remove{};
         }},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        Parsed want;
        c.expect(want.settings, want.plan);
        expect_same(parse_all(c.options), want);
    }
}

TEST(ParseOption, BadOptionPrintsTheErrorWithTheProgramNameAndStatusOne) {
    // The program's name is printed exactly as given, with its directories, and so stands outside
    // the sjis call that converts the message.
    const Bytes error = "/opt/bin/kelvo:" + sjis("オプションがおかしい(-? または - で説明を表示)\n");
    std::vector<std::vector<std::string>> cases;
    for (const char* letter : {"a", "e", "f", "g", "j", "q", "s", "v", "w", "x"}) {
        cases.push_back({letter});
        // Subtracting 0x20 turns an ASCII small letter into its capital ('a' 0x61 becomes 'A'
        // 0x41), so both cases of each unused letter must be refused.
        cases.push_back({std::string(1, static_cast<char>(letter[0] - 0x20))});
    }
    // Every digit except 8, which selects a palette.
    for (char digit : std::string("012345679")) cases.push_back({std::string(1, digit)});
    // These have no option letter in front. A blank isn't skipped to reach the "t", and in "\x83t"
    // the lead byte comes first, so the "t" behind it isn't read as an option either. "-" is what
    // remains of "--" on the command line.
    for (const char* text : {"!", "=x", "\"x", "-", " t", "\x83t", "\xff", "\x80"}) cases.push_back({text});
    // The letter is known here but its argument isn't acceptable: a number without its comma,
    // another character where the comma belongs (the "." in "n2.5,1"), a saver name over four
    // bytes, or "c" without a file name.
    const std::vector<std::vector<std::string>> malformed = {
        {"n2"},         {"nx"},  {"n2;3"}, {"N 2"},   {"n2.5,1"}, {"o3"},
        {"ox"},         {"O3 4"}, {"iABCDE"}, {"i\x8b@\x8e\xed\x96\xbc"},  // three double-byte characters
        {"c"},          {"C"},
        {"uA", "x"},  // after a good option
        {"x", "?"},   // the first bad option ends the run
    };
    cases.insert(cases.end(), malformed.begin(), malformed.end());
    for (const auto& options : cases) {
        SCOPED_TRACE(::testing::PrintToString(options));
        const std::optional<Ending> ending = ending_of(options, "/opt/bin/kelvo");
        ASSERT_TRUE(ending);
        EXPECT_EQ(ending->status, 1);
        EXPECT_EQ(ending->out, error);
    }
}

// Options are passed without their leading '-', so the empty string is a '-' alone. Valid options
// before the "?" don't prevent the usage, and a bad one after it isn't reached.
TEST(ParseOption, DashAloneAndQuestionMarkShowTheUsageWithStatusZero) {
    const Bytes banner = sjis(kelvo::testing::BANNER + "\n");
    for (const auto& options : std::vector<std::vector<std::string>>{{""}, {"?"}, {"?x"}, {"t", "?"}, {"?", "x"}}) {
        SCOPED_TRACE(::testing::PrintToString(options));
        const std::optional<Ending> ending = ending_of(options, "kelvo");
        ASSERT_TRUE(ending);
        EXPECT_EQ(ending->status, 0);
        // Only the banner is compared byte for byte; the rest of the usage is held just by its
        // number of lines.
        EXPECT_EQ(ending->out.substr(0, banner.size()), banner);
        // The count covers the whole output, banner included, so adding or removing a usage line
        // means changing this number. 0x0A can't be the second byte of a Shift-JIS character, so
        // each hit is a real line end.
        EXPECT_EQ(std::count(ending->out.begin(), ending->out.end(), '\n'), 22);
    }
}

// The file is read while the option is parsed. That is why it must exist before parse_all runs,
// and why a missing one shows up as a stop from parse_option.
TEST(ParseOption, CommentFileOptionReadsTheFile) {
    TempDir dir;
    dir.write("note.txt", "one\ntwo\r\n");
    Parsed want;
    want.settings.mode = MODE_EDIT;
    // The plan receives the converted text, not the file's name: the bare line feed behind "one"
    // has become CR LF.
    want.plan.request.comment = "one\r\ntwo\r\n";
    expect_same(parse_all({"c" + (dir / "note.txt")}), want);
    // The last comment option wins.
    dir.write("other.txt", "");
    // An empty file still counts as a comment and replaces the text read from the first file. The
    // mode in the expected record carries over from above.
    want.plan.request.comment = "";
    expect_same(parse_all({"c" + (dir / "note.txt"), "C" + (dir / "other.txt")}), want);

    const std::string missing = dir / "none.txt";
    const std::optional<Ending> ending = ending_of({"c" + missing}, "kelvo");
    ASSERT_TRUE(ending);
    EXPECT_EQ(ending->status, 2);
    // The name appears as the option gave it, after a leading line end; only the fixed part of the
    // message is converted to Shift-JIS.
    EXPECT_EQ(ending->out, "\n" + missing + sjis(" をオープンできません\n"));
}

// ------------------------------------------------------- read_comment_file

Bytes comment_from(const Bytes& content) {
    // Goes through a real file, so the bytes, including zero bytes and 0x1A, reach the reader
    // unchanged. The room is the same constant that the tests below measure against.
    TempDir dir;
    dir.write("comment.txt", content);
    return read_comment_file(dir / "comment.txt", COMMENT_FILE_ROOM).value();
}

TEST(ReadCommentFile, LinesEndInCrLfCarriageReturnsGoAnd0x1AEndsTheText) {
    struct Case {
        std::string what;
        Bytes content;
        Bytes text;
    };
    // Rows with a zero byte pass their length, as the literal would otherwise end at that byte. In
    // "ab\0cd\nef\n" the rest of the first line is lost together with its line end, so "ab" runs
    // straight into "ef". 0x1A is different: it drops everything behind it, later lines too.
    const std::vector<Case> cases = {
        {"CR LF lines", "first\r\nsecond\r\n", "first\r\nsecond\r\n"},
        {"bare LF lines", "first\nsecond\n", "first\r\nsecond\r\n"},
        {"mixed line ends", "a\r\nb\nc", "a\r\nb\r\nc"},
        {"last line without a line end", "last", "last"},
        {"empty lines", "\n\r\n\n", "\r\n\r\n\r\n"},
        {"CR inside a line", "a\rb\r\r\nc\r", "ab\r\nc"},
        {"0x1A ends the text", "ab\x1A" "cd\nef\n", "ab"},
        {"0x1A at a line start", "ab\n\x1A\nmore\n", "ab\r\n"},
        {"zero byte ends its line's text", Bytes("ab\0cd\nef\n", 9), "abef\r\n"},
        {"zero byte at a line start", Bytes("\0skipped\nnext\n", 14), "next\r\n"},
        {"Shift-JIS kept as bytes", sjis("日本語\r\n"), sjis("日本語\r\n")},
        {"empty file", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(comment_from(c.content), c.text);
    }
}

TEST(ReadCommentFile, NeverStoresMoreThanTheRoomAndKeepsTheFileBeginning) {
    struct Case {
        std::string what;
        Bytes content;
        Bytes text;
    };
    Bytes short_lines;
    // The file has 4000 bytes, but each "x\n" grows to three, 6000 in all. It overflows only
    // through the added carriage returns, so a check of the file's size alone wouldn't catch it.
    for (int i = 0; i < 2000; ++i) short_lines += "x\n";
    Bytes short_crlf_lines;
    // Already 6000 bytes on disk, yet the same text must be kept as from the bare line feeds: the
    // room is counted in stored bytes, not in bytes read.
    for (int i = 0; i < 2000; ++i) short_crlf_lines += "x\r\n";
    Bytes kept_short;  // 1364 lines take 4092 bytes; the last 2 bytes of room hold one "x"
    for (int i = 0; i < 1364; ++i) kept_short += "x\r\n";
    kept_short += "x";
    // A line end is stored whole or not at all. After 4092 bytes, both CR and LF still fit; after
    // 4093, only one byte is left, so neither is stored and the text ends there. In both rows
    // nothing of "more" gets in.
    const std::vector<Case> cases = {
        // One fgets of room - 1 bytes, then one byte of room is left.
        {"one long line", Bytes(5000, 'a'), Bytes(4093, 'a')},
        // The line end of a line that just fits fills the room exactly.
        {"line filling the room", Bytes(4092, 'b') + "\nmore\n", Bytes(4092, 'b') + "\r\n"},
        {"line one byte longer", Bytes(4093, 'c') + "\nmore\n", Bytes(4093, 'c')},
        {"short LF lines", short_lines, kept_short},
        {"short CR LF lines", short_crlf_lines, kept_short},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes text = comment_from(c.content);
        // Checked apart from the exact text, so an overrun of the room is reported as such.
        EXPECT_LE(text.size(), COMMENT_FILE_ROOM);
        EXPECT_EQ(text, c.text);
    }

    // Lines of many lengths: the text is the beginning of the file with CR LF
    // line ends, and it ends only where the room ran out.
    Bytes content;
    Bytes expanded;
    // Stops only at 10000 bytes, well beyond the room, so the reader is sure to cut the text. The
    // lines run from 5 to 41 characters, which keeps the line ends from falling at regular
    // distances.
    for (int i = 0; content.size() < 10000; ++i) {
        const Bytes line = "line " + std::string(static_cast<std::size_t>(i % 37), '#');
        content += line + "\n";
        expanded += line + "\r\n";
    }
    const Bytes text = comment_from(content);
    EXPECT_LE(text.size(), COMMENT_FILE_ROOM);
    // The prefix check below would accept a text that is too short, even an empty one; this lower
    // bound rules that out. One byte may stay unused, as when a line end doesn't fit.
    EXPECT_GE(text.size(), COMMENT_FILE_ROOM - 1);
    EXPECT_EQ(text, expanded.substr(0, text.size()));
}

// The order of the two writes matters. With only "NOTE.TXT" there, the small-letter name has to
// find it; once "note.txt" exists as well, the exact name must win over the variant.
TEST(ReadCommentFile, NameFallsBackToALetterCaseVariant) {
    TempDir dir;
    dir.write("NOTE.TXT", "upper\n");
    EXPECT_EQ(read_comment_file(dir / "note.txt", COMMENT_FILE_ROOM).value(), "upper\r\n");
    dir.write("note.txt", "exact\n");
    EXPECT_EQ(read_comment_file(dir / "note.txt", COMMENT_FILE_ROOM).value(), "exact\r\n");
}

// Calls the reader directly and sends its fault through stop_for. The status and output must equal
// those of the "-c" option with a missing file, so both paths report the fault alike.
TEST(ReadCommentFile, MissingFileEndsWithTheOpenError) {
    TempDir dir;
    const std::string missing = dir / "none.txt";
    const std::optional<Ending> ending =
        ending_of(read_comment_file(missing, COMMENT_FILE_ROOM));
    ASSERT_TRUE(ending);
    EXPECT_EQ(ending->status, 2);
    EXPECT_EQ(ending->out, "\n" + missing + sjis(" をオープンできません\n"));
}

}  // namespace
}  // namespace kelvo::cli
