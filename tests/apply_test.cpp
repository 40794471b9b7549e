// --apply=FILE through the binary: every field a catalogue sets, checked by
// the exact bytes of the saved file and the result line; every check with
// its message, after which no file is touched; the round trip of --json
// lines on every kind of header and on the samples; a save that fails in the
// middle of a batch; --dry-run; a catalogue on standard input; the options
// that go with it and the ones that do not.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>  // getenv
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/samples.h"

namespace kelvo::testing {
namespace {

using nlohmann::json;
using Change = std::function<void(HeaderFields&)>;
using Snapshot = std::map<std::string, Bytes>;

// Picture data with the bytes that end texts in a header, and a tail behind.
const Bytes PICTURE = Bytes("\x00\x1a\xff\x0d\x0aPIC", 8) + "TRAILING-BYTES";

// The header the tests start from and derive their expected files from. It sets no mode, planes or
// palette, so these keep the defaults of HeaderFields, among them a palette equal to
// sample_palette16(), on which ValuesAlreadyHeldWriteNothing relies. The length of the user name
// counts too: a comment of 4089 bytes is expected to come to 4100 with the user line, so a longer
// or shorter name would change that message.
HeaderFields base_header() {
    HeaderFields h;
    h.user = "TARO";
    h.comment = "hello\r\nworld";
    h.hidden = "secret";
    h.ratio_v = 1;
    h.ratio_h = 1;
    h.saver = "PC98";
    h.machine_info = start_point(32, 16);
    h.data = PICTURE;
    return h;
}

// Both the files put on disk and the files expected after a save are built here, so a test states
// an edit as a change to HeaderFields and then compares whole files, picture data and trailing
// bytes included.
Bytes file_of(const HeaderFields& h) { return pi_file(pi_fields(h)); }

// The result line of one file, as Kelvo writes it.
Bytes result_line(const std::string& path, const std::string& result,
                  const std::vector<std::string>& changed = {}, const std::string& message = "") {
    json line = json::object();
    // An nlohmann::json object would dump its keys sorted, "changed" before "path", so the line is
    // put together as a string and the bytes match in Kelvo's order. json(path).dump() does the
    // quoting and escaping; it throws on bytes that are not UTF-8, so path must be valid UTF-8.
    // path_hex is fixed as null, which suits such names alone.
    std::string out = "{\"path\":" + json(path).dump() + ",\"path_hex\":null,\"result\":\"" + result +
                      "\",\"changed\":[";
    // The comma goes in front of each name but the first: {"saver", "comment"} gives
    // "saver","comment" and an empty list gives []. The names are not escaped, so they must be
    // plain, and their order must be the one Kelvo reports.
    for (std::size_t i = 0; i < changed.size(); ++i) out += (i ? ",\"" : "\"") + changed[i] + "\"";
    out += "],\"message\":" + (message.empty() ? std::string("null") : json(message).dump()) + "}\n";
    return out;
}

// A palette as the "palette" member of a line: entries "#rrggbb".
std::string palette_member(const Bytes& bytes) {
    json entries = json::array();
    static constexpr char DIGITS[] = "0123456789abcdef";
    // Three bytes make one entry, so 48 bytes give 16 entries and 768 give 256. A remainder of one
    // or two bytes at the end is left out.
    for (std::size_t i = 0; i + 3 <= bytes.size(); i += 3) {
        std::string entry = "#";
        for (std::size_t j = i; j < i + 3; ++j) {
            // char may be signed; without the cast a byte from 0x80 up would become negative and
            // index outside DIGITS. With it 0xA8 gives 'a' (0xA8 >> 4 is 10) and then '8'.
            const auto b = static_cast<unsigned char>(bytes[j]);
            entry += DIGITS[b >> 4];
            entry += DIGITS[b & 0x0F];
        }
        entries.push_back(entry);
    }
    // Returns the member alone, without a brace or a comma around it, so that it can be spliced
    // into a line behind other members.
    return "\"palette\":" + entries.dump();
}

// Byte i is i * step modulo 256: with step 7 byte 36 is 252 and byte 37 is 259 - 256 = 3. Entry k
// begins with 3 * step * k modulo 256, which differs for all k below 256 as long as step is odd,
// so an entry that lands in the wrong place shows up in the comparison.
Bytes counting_palette(std::size_t entries, int step) {
    Bytes bytes;
    for (std::size_t i = 0; i < entries * 3; ++i) bytes += static_cast<char>((i * static_cast<std::size_t>(step)) & 0xFF);
    return bytes;
}

// Writes the catalogue as c.jsonl into the test directory, over one from an earlier call, and puts
// --apply in front of the other options. A snapshot taken before this call therefore lacks
// c.jsonl, and a later one must have it erased, or expected, before the two are compared. A test
// that wants c.jsonl in its first snapshot writes the file itself and calls run_kelvo().
RunResult run_apply(const TempDir& dir, const Bytes& catalogue, std::vector<std::string> options = {},
                const RunOptions& run = {}) {
    dir.write("c.jsonl", catalogue);
    options.insert(options.begin(), "--apply=c.jsonl");
    return run_kelvo(dir.path(), options, run);
}

// One edit and its effect. An empty setup leaves base_header() as it is. change works on a copy of
// the header after setup, so it states just the difference the line makes. changed lists the field
// names in the order of the result line, which need not be the order of the members.
struct FieldCase {
    const char* title;
    std::string members;  // of the line, behind "path"
    Change setup;         // the header as found, from base_header()
    Change change;        // what the line does to it
    std::vector<std::string> changed;
};

// The cases also fix what null and the hex forms mean. Null removes a user line, machine
// information or a palette, but for the comment, the saver, the dot ratio and the hex members it
// means no change. Where a text and its hex form are both given, the hex form is used, even beside
// a null user name. An empty string is a value of its own: "user_name":"" keeps an empty user
// line, where null takes the line away.
TEST(Apply, EveryFieldChangesExactlyItsBytes) {
    // The lambdas in the table capture these palettes by reference, so they must be declared ahead
    // of the table and live as long as it does.
    const Bytes palette16 = counting_palette(16, 7);
    const Bytes palette256 = counting_palette(256, 3);
    const std::vector<FieldCase> cases = {
        {"comment as UTF-8", R"("comment":"花の絵\r\n二行目")", {},
         [](HeaderFields& h) { h.comment = sjis("花の絵\r\n二行目"); }, {"comment"}},
        {"comment_hex wins over comment", R"("comment":"ignored","comment_hex":"ff41")", {},
         [](HeaderFields& h) { h.comment = "\xff\x41"; }, {"comment"}},
        {"an empty comment", R"("comment":"")", {}, [](HeaderFields& h) { h.comment = ""; },
         {"comment"}},
        {"user name", R"("user_name":"花子")", {}, [](HeaderFields& h) { h.user = sjis("花子"); },
         {"user_name"}},
        {"null removes the user line", R"("user_name":null)", {},
         [](HeaderFields& h) { h.user.reset(); }, {"user_name"}},
        {"an empty user name keeps an empty user line", R"("user_name":"")", {},
         [](HeaderFields& h) { h.user = ""; }, {"user_name"}},
        {"a user line where there was none", R"("user_name":"NEW")",
         [](HeaderFields& h) { h.user.reset(); }, [](HeaderFields& h) { h.user = "NEW"; },
         {"user_name"}},
        {"user_name_hex wins over null", R"("user_name":null,"user_name_hex":"8f")", {},
         [](HeaderFields& h) { h.user = "\x8f"; }, {"user_name"}},
        {"hidden comment", R"("hidden_comment":"隠れたメモ")", {},
         [](HeaderFields& h) { h.hidden = sjis("隠れたメモ"); }, {"hidden_comment"}},
        {"hidden_comment_hex empty", R"("hidden_comment_hex":"")", {},
         [](HeaderFields& h) { h.hidden = ""; }, {"hidden_comment"}},
        {"saver", R"("saver":"X68K")", {}, [](HeaderFields& h) { h.saver = "X68K"; }, {"saver"}},
        {"a short saver is padded with blanks", R"("saver":"AB")", {},
         [](HeaderFields& h) { h.saver = "AB  "; }, {"saver"}},
        {"saver letters are exact", R"("saver":"pc98")", {},
         [](HeaderFields& h) { h.saver = "pc98"; }, {"saver"}},
        {"saver_hex gives all four bytes", R"("saver":"X","saver_hex":"00414200")", {},
         [](HeaderFields& h) { h.saver = std::string("\0AB\0", 4); }, {"saver"}},
        {"dot ratio exactly, not normalised", R"("dot_ratio":{"vertical":2,"horizontal":2})", {},
         [](HeaderFields& h) { h.ratio_v = h.ratio_h = 2; }, {"dot_ratio"}},
        {"dot ratio with a 0", R"("dot_ratio":{"vertical":0,"horizontal":255})", {},
         [](HeaderFields& h) {
             // 0 and 255 are the two ends of the range a ratio term may have; 256 is refused in
             // the test of the checks.
             h.ratio_v = 0;
             h.ratio_h = 255;
         },
         {"dot_ratio"}},
        {"start point", R"("machine_info":{"start":{"x":1,"y":2}})", {},
         [](HeaderFields& h) { h.machine_info = start_point(1, 2); }, {"machine_info"}},
        {"start point; length, kind and hex passed over",
         R"("machine_info":{"length":9,"kind":"unknown","start":{"x":65535,"y":0},"hex":"ff"})", {},
         [](HeaderFields& h) { h.machine_info = start_point(65535, 0); }, {"machine_info"}},
        {"a start point where there was none", R"("machine_info":{"start":{"x":3,"y":4}})",
         [](HeaderFields& h) { h.machine_info = ""; },
         [](HeaderFields& h) { h.machine_info = start_point(3, 4); }, {"machine_info"}},
        {"a start point in place of unknown information", R"("machine_info":{"start":{"x":0,"y":0}})",
         [](HeaderFields& h) { h.machine_info = "\x02\x00\x10\x00\x20\x33"; },
         [](HeaderFields& h) { h.machine_info = start_point(0, 0); }, {"machine_info"}},
        {"null removes the machine information", R"("machine_info":null)", {},
         [](HeaderFields& h) { h.machine_info = ""; }, {"machine_info"}},
        {"null removes the palette", R"("palette":null)", {},
         [](HeaderFields& h) { h.mode = 0x80; }, {"palette"}},
        {"16 entries", palette_member(palette16), {},
         [&](HeaderFields& h) { h.palette = palette16; }, {"palette"}},
        {"a palette where there was none", palette_member(palette16),
         [](HeaderFields& h) { h.mode = 0x80; },
         [&](HeaderFields& h) {
             // Setting a palette has to clear the mode value 0x80 as well, the one that the cases
             // without a palette set. With the palette bytes alone the header would still say that
             // none follows.
             h.mode = 0x00;
             h.palette = palette16;
         },
         {"palette"}},
        {"256 entries", palette_member(palette256), [](HeaderFields& h) { h.planes = 8; },
         [&](HeaderFields& h) { h.palette = palette256; }, {"palette"}},
        {"fields in the order of the --json lines",
         R"("comment":"c","user_name":"u","dot_ratio":{"vertical":1,"horizontal":2})", {},
         [](HeaderFields& h) {
             // The line names the comment first, yet the expected list starts with dot_ratio. The
             // vertical term 1 is what the header holds already, so the horizontal term is the one
             // that moves, and the pair is reported as one field.
             h.comment = "c";
             h.user = "u";
             h.ratio_h = 2;
         },
         {"dot_ratio", "user_name", "comment"}},
        {"fields a --json line has and no edit sets are passed over",
         R"("format":"pi","read_end":"ok","diagnostics":[],"header_size":1,"data_offset":1,"width":1,"height":1,"colors":256,"planes":8,"mode":128,"rectangle":{},"comment":"x")",
         {}, [](HeaderFields& h) { h.comment = "x"; }, {"comment"}},
        {"null for a text is no change", R"("comment":null,"saver":null,"comment_hex":null,"dot_ratio":null,"hidden_comment":"h")",
         {}, [](HeaderFields& h) { h.hidden = "h"; }, {"hidden_comment"}},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.title);
        HeaderFields before = base_header();
        if (c.setup) c.setup(before);
        // Copied after setup has run, so that what setup did is in both headers and the two files
        // differ by the line's edit alone.
        HeaderFields after = before;
        c.change(after);
        TempDir dir;
        dir.write("A.PI", file_of(before));

        const RunResult r = run_apply(dir, "{\"path\":\"A.PI\"," + c.members + "}\n");

        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, result_line("A.PI", "saved", c.changed));
        // The whole file is compared, so an edit that shifts or cuts the picture data or the bytes
        // behind it fails here, as one that writes a wrong field does.
        EXPECT_EQ(dir.read("A.PI"), file_of(after));
        // The backup must hold the file as it was found, byte for byte.
        EXPECT_EQ(dir.read("A.BAK"), file_of(before));
    }
}

TEST(Apply, ValuesAlreadyHeldWriteNothing) {
    TempDir dir;
    const HeaderFields h = base_header();
    dir.write("A.PI", file_of(h));
    const Snapshot before = dir.snapshot();
    // The line gives the same values that base_header() sets, and the palette that HeaderFields
    // has by default. If one of them differed in a single byte, the result would be "saved" and
    // the field would be listed.
    const std::string line =
        R"({"path":"A.PI","comment":"hello\r\nworld","user_name":"TARO","hidden_comment":"secret",)"
        R"("saver":"PC98","dot_ratio":{"vertical":1,"horizontal":1},)"
        R"("machine_info":{"start":{"x":32,"y":16}},)" +
        palette_member(sample_palette16()) + "}\n";

    const RunResult r = run_apply(dir, line);

    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, result_line("A.PI", "unchanged"));
    Snapshot after = dir.snapshot();
    // run_apply() wrote the catalogue after the first snapshot was taken. With it out of the way,
    // equal snapshots also show that no backup and no temporary file was left behind.
    after.erase("c.jsonl");
    EXPECT_EQ(after, before);
}

// A catalogue and the messages it must give, in the order they are printed. The loop puts "kelvo:
// c.jsonl, " in front of each and a line feed behind it.
struct CheckCase {
    const char* title;
    Bytes catalogue;
    std::vector<std::string> messages;  // behind "kelvo: c.jsonl, "
};

// Files of every kind a catalogue may name.
void write_check_files(const TempDir& dir) {
    dir.write("A.PI", file_of(base_header()));
    HeaderFields many = base_header();
    // Eight planes make this the 256-colour picture, which has to refuse a palette of 16 entries.
    // A.PI keeps the default number of planes and takes 16.
    many.planes = 8;
    dir.write("S.PI", file_of(many));
    dir.write("NOTPI.PI", "not a picture");
    HeaderFields odd = base_header();
    // A plane count that Kelvo reads but will not edit; the case for it expects the message about
    // a header problem that forbids an edit.
    odd.planes = 5;
    dir.write("ODD.PI", file_of(odd));
    // The first 12 bytes stop before the header is complete, which gives a message of its own,
    // apart from "not a Pi file".
    dir.write("SHORT.PI", file_of(base_header()).substr(0, 12));
}

// A palette array of 16 entries, the given one first and 15 times black behind it, so that the
// number of entries is right and the check reaches the colour itself. The text is put between
// quotes unescaped, so it must hold no quote, backslash or control character.
std::string sixteen(const std::string& first) {
    std::string entries = "\"" + first + "\"";
    for (int i = 1; i < 16; ++i) entries += ",\"#000000\"";
    return "[" + entries + "]";
}

TEST(Apply, EveryCheckNamesLineFieldAndReasonAndTouchesNoFile) {
    // Details that are easy to break: the catalogue with a zero byte needs its length spelled out,
    // 15 + 1 + 15 = 31, since a plain literal would end at the zero; this leaves out the final
    // line feed. A long value is cut after 40 characters of its JSON form, the quote and 39
    // letters. Behind the line that is too long stands a second bad line without a message:
    // reading ends at the first.
    const std::vector<CheckCase> cases = {
        {"no JSON", "x\n",
         {"line 1: no JSON: parse error at line 1, column 1: syntax error while parsing value - "
          "invalid literal; last read: 'x'"}},
        {"a number no type holds", R"({"path":"A.PI","dot_ratio":{"vertical":9e537,"horizontal":1}})" "\n",
         {"line 1: no JSON: number overflow parsing '9e537'"}},
        {"no object", "[1]\n", {"line 1: not a JSON object"}},
        {"no path", "{\"comment\":\"a\"}\n", {"line 1: neither path nor path_hex names a file"}},
        {"unknown field", R"({"path":"A.PI","colour":1})" "\n", {"line 1: colour: no such field"}},
        {"unknown member", R"({"path":"A.PI","dot_ratio":{"vertical":1,"horizontal":1,"depth":1}})" "\n",
         {"line 1: dot_ratio.depth: no such field"}},
        {"wrong type", R"({"path":"A.PI","comment":5})" "\n", {"line 1: comment: must be a string"}},
        {"path of a wrong type", R"({"path":5})" "\n", {"line 1: path: must be a string"}},
        {"bad hex", R"({"path":"A.PI","comment_hex":"abc"})" "\n",
         {"line 1: comment_hex: not hex, two digits a byte"}},
        {"bad path_hex", R"({"path_hex":"4g"})" "\n", {"line 1: path_hex: not hex, two digits a byte"}},
        {"hidden comment too long", "{\"path\":\"A.PI\",\"hidden_comment\":\"" + std::string(512, 'x') + "\"}\n",
         {"line 1: hidden_comment: 512 bytes, room for 511"}},
        {"comment too long", "{\"path\":\"A.PI\",\"comment\":\"" + std::string(4096, 'x') + "\"}\n",
         {"line 1: comment: 4096 bytes, room for 4095"}},
        {"comment too long with the user line",
         "{\"path\":\"A.PI\",\"comment\":\"" + std::string(4089, 'x') + "\"}\n",
         {"line 1: comment: the user line and the comment take 4100 bytes, room for 4095"}},
        {"no Shift-JIS character", R"({"path":"A.PI","comment":"café"})" "\n",
         {"line 1: comment: the character é (U+00E9) has no place in Shift-JIS (code page 932)"}},
        {"a comment cannot hold 0x1A", R"({"path":"A.PI","comment_hex":"611a"})" "\n",
         {"line 1: comment_hex: holds the byte 0x1A, which this text cannot keep"}},
        {"a user name cannot hold a line end", R"({"path":"A.PI","user_name":"a\r\nb"})" "\n",
         {"line 1: user_name: holds the byte 0x0D, which this text cannot keep"}},
        {"a comment read back as a user line", R"({"path":"A.PI","user_name":null,"comment":"User:x"})" "\n",
         {"line 1: comment: begins with User: and no user line comes before it, so it would read "
          "back as a user name"}},
        {"saver too long", R"({"path":"A.PI","saver":"ABCDE"})" "\n", {"line 1: saver: 5 bytes, room for 4"}},
        {"saver_hex not 4 bytes", R"({"path":"A.PI","saver_hex":"4142"})" "\n",
         {"line 1: saver_hex: 2 bytes; a saver name has 4"}},
        {"ratio out of range", R"({"path":"A.PI","dot_ratio":{"vertical":256,"horizontal":1}})" "\n",
         {"line 1: dot_ratio.vertical: out of range (0 to 255)"}},
        {"ratio term missing", R"({"path":"A.PI","dot_ratio":{"vertical":1}})" "\n",
         {"line 1: dot_ratio.horizontal: must be a whole number from 0 to 255"}},
        {"ratio no object", R"({"path":"A.PI","dot_ratio":[1,1]})" "\n", {"line 1: dot_ratio: must be an object"}},
        {"start point negative", R"({"path":"A.PI","machine_info":{"start":{"x":-1,"y":0}}})" "\n",
         {"line 1: machine_info.start.x: out of range (0 to 65535)"}},
        {"start point not whole", R"({"path":"A.PI","machine_info":{"start":{"x":0,"y":1.5}}})" "\n",
         {"line 1: machine_info.start.y: must be a whole number from 0 to 65535"}},
        {"bad colour", "{\"path\":\"A.PI\",\"palette\":" + sixteen("#12345g") + "}\n",
         {"line 1: palette: \"#12345g\" is no \"#rrggbb\" colour"}},
        {"entries neither 16 nor 256", R"({"path":"A.PI","palette":["#000000","#000000","#000000"]})" "\n",
         {"line 1: palette: holds 3 entries; a palette has 16 or 256"}},
        {"16 entries for 256 colours", "{\"path\":\"S.PI\",\"palette\":" + sixteen("#000000") + "}\n",
         {"line 1: palette: the picture has 256 colours"}},
        {"missing file", R"({"path":"NOPE.PI"})" "\n",
         {"line 1: path: cannot open NOPE.PI (そのようなファイルやディレクトリはありません)"}},
        {"no Pi file", R"({"path":"NOTPI.PI"})" "\n", {"line 1: path: NOTPI.PI is not a Pi file"}},
        {"a header that forbids an edit", R"({"path":"ODD.PI"})" "\n",
         {"line 1: path: the header of ODD.PI has a problem that forbids an edit"}},
        {"a header that ends early", R"({"path":"SHORT.PI"})" "\n",
         {"line 1: path: SHORT.PI ends inside its header"}},
        {"the same file twice", "{\"path\":\"A.PI\"}\n{\"path\":\"./A.PI\",\"comment\":\"x\"}\n",
         {"line 2: path: ./A.PI is the file that line 1 names already"}},
        {"a good line saves nothing beside a bad one",
         "{\"path\":\"A.PI\",\"comment\":\"new\"}\n\n{\"path\":\"S.PI\",\"saver\":7}\n",
         {"line 3: saver: must be a string"}},
        // Lines that would vanish or mean something else than they seem to.
        {"an empty path", R"({"path":"","comment":"a"})" "\n",
         {"line 1: path: neither path nor path_hex names a file"}},
        {"a zero byte between two objects",
         Bytes("{\"path\":\"A.PI\"}\0{\"path\":\"S.PI\"}\n", 31),
         {"line 1: holds a zero byte"}},
        {"a zero byte in the path", R"({"path":"A.PI\u0000xyz","comment":"a"})" "\n",
         {"line 1: path: holds the byte 0x00, which this text cannot keep"}},
        {"a zero byte in path_hex", R"({"path_hex":"41002e5049","comment":"a"})" "\n",
         {"line 1: path_hex: holds the byte 0x00, which this text cannot keep"}},
        {"a field given twice", R"({"path":"A.PI","comment":"a","comment":"b"})" "\n",
         {"line 1: comment: given twice"}},
        {"a member given twice",
         R"({"path":"A.PI","dot_ratio":{"vertical":1,"vertical":2,"horizontal":1}})" "\n",
         {"line 1: dot_ratio.vertical: given twice"}},
        {"a text of a wrong type beside its hex form", R"({"path":"A.PI","comment":5,"comment_hex":"61"})" "\n",
         {"line 1: comment: must be a string"}},
        {"arrays nested deeper than a palette's",
         "{\"path\":\"A.PI\",\"palette\":" + std::string(100000, '[') + std::string(100000, ']') + "}\n",
         {"line 1: nests arrays and objects deeper than 16 levels"}},
        {"a long value is cut in its message",
         "{\"path\":\"A.PI\",\"palette\":" + sixteen(std::string(100, 'x')) + "}\n",
         {"line 1: palette: \"" + std::string(39, 'x') + "... is no \"#rrggbb\" colour"}},
        {"a line longer than a line may be",
         "{\"path\":\"A.PI\",\"comment\":\"" + std::string(1024 * 1024, 'x') + "\"}\n{\"path\":5}\n",
         {"line 1: longer than 1048576 bytes"}},
        {"every problem of a line, the file's last",
         R"({"path":"NOPE.PI","comment":5,"x":1})" "\n",
         {"line 1: x: no such field", "line 1: comment: must be a string",
          "line 1: path: cannot open NOPE.PI (そのようなファイルやディレクトリはありません)"}},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        write_check_files(dir);
        dir.write("c.jsonl", c.catalogue);
        // Taken with c.jsonl in place, so the snapshot after the run can be compared as it is.
        const Snapshot before = dir.snapshot();

        // --strict: every problem refuses the run, as the mistakes of a
        // whole catalogue do without it.
        const RunResult r = run_kelvo(dir.path(), {"--apply=c.jsonl", "--strict"});

        Bytes expected;
        // The messages are joined in order and compared as one string, so an extra message, a
        // missing one or another order fails the case.
        for (const std::string& message : c.messages) expected += "kelvo: c.jsonl, " + message + "\n";
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, expected);
        // A refused catalogue gives no result lines at all, not even for its good lines.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(dir.snapshot(), before);
    }
}

// Every line of a --json listing, read back.
std::vector<json> lines_of(const Bytes& out) {
    // json::parse throws on a line that is no JSON, which ends the test as failed. Empty output
    // gives an empty vector, so check the size before using front().
    std::vector<json> objects;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) objects.push_back(json::parse(line));
    return objects;
}

// dump() writes the members sorted by name, so a catalogue that went through here has another
// member order than the listing, and Kelvo must not depend on it. The strings must be valid UTF-8,
// or dump() throws; names that are not travel in path_hex.
std::string jsonl(const std::vector<json>& objects) {
    std::string out;
    for (const json& object : objects) out += object.dump() + "\n";
    return out;
}

// name holds the raw bytes of the file name, which need not be UTF-8; two of the cases have a name
// that is not.
struct RoundTripCase {
    const char* title;
    std::string name;
    HeaderFields header;
};

// base_header() with one change, made on a fresh copy so that the cases do not affect each other.
HeaderFields with(const Change& change) {
    HeaderFields h = base_header();
    change(h);
    return h;
}

// Headers whose values are hard to carry through JSON: bytes that have no text form, control
// characters, zero bytes, and differences such as an empty user line against none. The pair 0xED
// 0x40 is valid, but its character has a second pair in code page 932, and a way back from Unicode
// can give just one of the two. If the exact bytes got lost, the file would count as changed.
std::vector<RoundTripCase> round_trip_cases() {
    return {
        {"plain", "A.PI", base_header()},
        {"texts that are no valid Shift-JIS", "B.PI", with([](HeaderFields& h) {
             // 0x81 is the first byte of a two-byte character, and here the text ends before the
             // second.
             h.user = "\x81";
             // The literal is split because a hex escape takes all hex digits that follow: in
             // "\x20bad" the letters b, a and d would belong to the escape. The bytes are 0x8F,
             // which opens a two-byte character, and 0x20, which cannot be its second byte.
             h.comment = "\x8f\x20" "bad\xff";
             h.hidden = "\xfd";
         })},
        {"a character code page 932 has twice", "C.PI", with([](HeaderFields& h) { h.comment = "\xed\x40"; })},
        {"controls in the texts", "D.PI", with([](HeaderFields& h) {
             // An escape sequence, a tab and a carriage return without a line feed. They must come
             // back as bytes, not as the "\x1B" form in which a terminal is shown such characters.
             h.comment = "\x1b[31m\tred\r";
             h.user = "\x7f";
         })},
        {"a saver with zero bytes", "E.PI", with([](HeaderFields& h) { h.saver = std::string("AB\0\0", 4); })},
        {"a saver that is no Shift-JIS", "F.PI", with([](HeaderFields& h) { h.saver = "\x81\x20\xff\xfe"; })},
        {"256 colours", "G.PI", with([](HeaderFields& h) { h.planes = 8; })},
        {"no palette", "H.PI", with([](HeaderFields& h) { h.mode = 0x80; })},
        {"no palette, 256 colours", "I.PI", with([](HeaderFields& h) {
             h.mode = 0x80;
             h.planes = 8;
         })},
        {"no machine information", "J.PI", with([](HeaderFields& h) { h.machine_info = ""; })},
        {"a start point at 0,0", "K.PI", with([](HeaderFields& h) { h.machine_info = start_point(0, 0); })},
        {"unknown information, short", "L.PI", with([](HeaderFields& h) { h.machine_info = "\x01\x02\x03"; })},
        {"unknown information of five bytes", "M.PI",
         with([](HeaderFields& h) { h.machine_info = "\x02\x00\x10\x00\x20"; })},
        {"a longer block that begins like a start point", "N.PI",
         with([](HeaderFields& h) { h.machine_info = start_point(7, 8) + "MORE!"; })},
        {"an empty user line", "O.PI", with([](HeaderFields& h) { h.user = ""; })},
        {"no user line", "P.PI", with([](HeaderFields& h) { h.user.reset(); })},
        {"a ratio that is not normalised", "Q.PI", with([](HeaderFields& h) {
             // 3:3 must stay 3:3. If the listing or the catalogue reduced it to 1:1, the file
             // would count as changed.
             h.ratio_v = 3;
             h.ratio_h = 3;
         })},
        {"a name in Shift-JIS", sjis("花.PI"), base_header()},
        {"a name that is no Shift-JIS", "\xff\xfe.PI", base_header()},
    };
}

// --json, then --apply of what it wrote: every file unchanged, nothing
// written; then one comment edited in the catalogue changes exactly that
// comment.
TEST(Apply, JsonLinesGoBackInUnchangedOnEveryKindOfHeader) {
    for (const RoundTripCase& c : round_trip_cases()) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        dir.write(c.name, file_of(c.header));
        // c.jsonl does not exist yet, so the listing holds the one picture, as the size check on
        // the result lines expects.
        const RunResult listed = run_kelvo(dir.path(), {"--json", "*"});
        ASSERT_EQ(listed.status, 0) << listed.err;
        const Snapshot before = dir.snapshot();

        const RunResult r = run_apply(dir, listed.out);

        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        // An ASSERT, because front() on an empty vector is undefined behaviour and the next lines
        // depend on it.
        ASSERT_EQ(lines_of(r.out).size(), 1u) << r.out;
        const json result = lines_of(r.out).front();
        EXPECT_EQ(result["result"], "unchanged") << r.out;
        // A name that is no valid UTF-8 is known by its hex form, so the result line has to repeat
        // that form as the listing gave it. The expected value comes from the listing, which
        // covers null as well.
        EXPECT_EQ(result["path_hex"], lines_of(listed.out).front()["path_hex"]);
        Snapshot after = dir.snapshot();
        after.erase("c.jsonl");
        EXPECT_EQ(after, before);

        std::vector<json> catalogue = lines_of(listed.out);
        catalogue.front()["comment"] = "edited";
        // The hex form wins over the text. For a header whose comment is listed in hex too,
        // leaving it would bring the old bytes back and the new comment would have no effect.
        catalogue.front()["comment_hex"] = nullptr;
        const RunResult edited = run_apply(dir, jsonl(catalogue));
        EXPECT_EQ(edited.status, 0) << edited.err;
        EXPECT_EQ(lines_of(edited.out).front()["changed"], json::parse(R"(["comment"])"));
        // Starts from the case's own header, not from base_header(), so the comparison shows that
        // the odd values in the other fields survived the save.
        HeaderFields expected = c.header;
        expected.comment = "edited";
        EXPECT_EQ(dir.read(c.name), file_of(expected));
    }
}

TEST(Apply, JsonLinesOfTheSamplesGoBackInUnchanged) {
    TempDir dir;
    for (const auto& [name, bytes] : sample_files()) dir.write(name, bytes);
    const RunResult listed = run_kelvo(dir.path(), {"--json", "*"});
    ASSERT_EQ(listed.status, 0);
    const Snapshot before = dir.snapshot();

    const RunResult r = run_apply(dir, listed.out);

    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The result lines follow the order of the catalogue, which here is the order of the listing.
    // The edit below picks HIDDEN.PI by its place in it.
    EXPECT_EQ(r.out, result_line("DEFPAL.PI", "unchanged") + result_line("FLOWER.PI", "unchanged") +
                         result_line("HIDDEN.PI", "unchanged") + result_line("SKY256.PI", "unchanged"));
    Snapshot after = dir.snapshot();
    after.erase("c.jsonl");
    EXPECT_EQ(after, before);

    // One comment edited: that file alone is saved, and only the comment's
    // bytes differ.
    std::vector<json> catalogue = lines_of(listed.out);
    // Index 2 is HIDDEN.PI: DEFPAL, FLOWER, HIDDEN, SKY256. A sample whose name sorts ahead of it
    // would move the index. comment_hex is left as listed, which works as long as it gives no
    // bytes, since those would win over the text.
    catalogue[2]["comment"] = "Secret orchard";
    const RunResult edited = run_apply(dir, jsonl(catalogue));
    EXPECT_EQ(edited.status, 0);
    EXPECT_EQ(edited.out, result_line("DEFPAL.PI", "unchanged") + result_line("FLOWER.PI", "unchanged") +
                              result_line("HIDDEN.PI", "saved", {"comment"}) +
                              result_line("SKY256.PI", "unchanged"));
    Bytes expected = before.at("HIDDEN.PI");
    // "Secret garden" has 13 bytes and "Secret orchard" 14, so the file grows by one and
    // everything behind the comment moves. If the sample lost this text, find() would return npos
    // and replace() would throw.
    expected.replace(expected.find("Secret garden"), 13, "Secret orchard");
    EXPECT_EQ(dir.read("HIDDEN.PI"), expected);
    EXPECT_EQ(dir.read("HIDDEN.BAK"), before.at("HIDDEN.PI"));
}

// The README's spreadsheet round trip (jq to CSV, an edit, Miller back to
// JSON lines) over a tree that holds a file ending inside its header: the
// edited comments are saved, the damaged file's line that asks for nothing
// is unchanged, and one that asks for a change is skipped with its reason.
TEST(Apply, TheSpreadsheetRoundTripGoesThroughATreeWithADamagedFile) {
    TempDir dir;
    for (const auto& [name, bytes] : sample_files()) dir.write(name, bytes);
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
    const Bytes hidden = dir.read("HIDDEN.PI");
    dir.write("sub/H2.PI", hidden);
    // 20 bytes end inside the header. The file is listed nevertheless, with empty cells for its
    // texts.
    dir.write("sub/CUT.PI", hidden.substr(0, 20));
    const std::string bin = std::filesystem::path(kelvo_binary()).parent_path().string();
    // Runs list, CSV, edit, JSON lines and apply in one shell; the caller gives the edit as a
    // shell line that works on c.csv. It starts from the files as they are, so the second call
    // sees what the first one saved.
    const auto round_trip = [&](const std::string& edit) {
        // With -e the shell stops at the first command that fails; the listing is exempt through
        // "|| true", as the damaged file may make it fail. jq writes null as an empty cell, and
        // Miller unsets empty cells again; without that, an empty string would reach Kelvo and
        // clear the text. The gsub makes each line end CR LF again, whether or not the tools kept
        // the CR. Kelvo's directory comes first in PATH, and KELVO_ENCODING is unset so that the
        // caller's setting has no influence.
        return run_program(
            {"/bin/bash", "--noprofile", "--norc", "-ec",
             "kelvo --json --recursive . 2>/dev/null > l.jsonl || true\n"
             "jq -rn '[\"path\",\"path_hex\",\"user_name\",\"comment\"], (inputs | [.path, "
             ".path_hex, .user_name, .comment]) | @csv' < l.jsonl > c.csv\n" +
                 edit +
                 "\nmlr -S --icsv --ojsonl put 'for (k, v in $*) { if (v == \"\") { unset $[k] } "
                 "} if (is_present($comment)) { $comment = gsub($comment, \"\\r?\\n\", "
                 "\"\\r\\n\") }' c.csv > c.jsonl\n"
                 "rm l.jsonl c.csv\nkelvo --apply=c.jsonl 2>&1"},
            dir.path(),
            {{"PATH", bin + ":" + std::string(::getenv("PATH"))}, {"KELVO_ENCODING", std::nullopt}});
    };

    // sub/H2.PI is a copy of HIDDEN.PI, so the one substitution changes two rows and two files are
    // saved. The row of CUT.PI has nothing but its path left, asks for no change and does not
    // spoil the exit status.
    const ProgramResult saved = round_trip("sed -i 's/Secret garden/Secret orchard/' c.csv");
    EXPECT_EQ(saved.status, 0) << saved.output;
    EXPECT_EQ(saved.output, result_line("./DEFPAL.PI", "unchanged") +
                                result_line("./FLOWER.PI", "unchanged") +
                                result_line("./HIDDEN.PI", "saved", {"comment"}) +
                                result_line("./SKY256.PI", "unchanged") +
                                result_line("./sub/CUT.PI", "unchanged") +
                                result_line("./sub/H2.PI", "saved", {"comment"}));
    Bytes orchard = hidden;
    orchard.replace(orchard.find("Secret garden"), 13, "Secret orchard");
    EXPECT_EQ(dir.read("HIDDEN.PI"), orchard);
    EXPECT_EQ(dir.read("sub/H2.PI"), orchard);
    EXPECT_EQ(dir.read("sub/CUT.PI"), hidden.substr(0, 20));

    const ProgramResult skipped =
        round_trip("sed -i 's#^\"./sub/CUT.PI\",,,$#\"./sub/CUT.PI\",,,\"mended\"#' c.csv");
    EXPECT_EQ(skipped.status, 1) << skipped.output;
    EXPECT_EQ(skipped.output,
              result_line("./DEFPAL.PI", "unchanged") + result_line("./FLOWER.PI", "unchanged") +
                  result_line("./HIDDEN.PI", "unchanged") + result_line("./SKY256.PI", "unchanged") +
                  result_line("./sub/CUT.PI", "skipped", {},
                              "line 5: path: ./sub/CUT.PI ends inside its header") +
                  result_line("./sub/H2.PI", "unchanged"));
    EXPECT_EQ(dir.read("sub/CUT.PI"), hidden.substr(0, 20));
}

TEST(Apply, AFailedSaveInTheMiddleIsReportedAndTheOthersAreSaved) {
    TempDir dir;
    HeaderFields small = base_header();
    HeaderFields big = base_header();
    // 100000 bytes of picture data cannot fit under the limit of 50000, while the small files stay
    // far below it. The catalogue passes its check, so the failure comes during the save, with
    // A.PI already written.
    big.data = Bytes(100000, 'P');
    dir.write("A.PI", file_of(small));
    dir.write("B.PI", file_of(big));
    dir.write("C.PI", file_of(small));
    RunOptions limited;
    limited.file_size_limit = 50000;  // B.$$$ does not fit

    const RunResult r = run_apply(dir,
                              "{\"path\":\"A.PI\",\"comment\":\"new\"}\n"
                              "{\"path\":\"B.PI\",\"comment\":\"new\"}\n"
                              "{\"path\":\"C.PI\",\"comment\":\"new\"}\n",
                              {}, limited);

    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    // The failure is told in the result line on standard output and standard error stays empty.
    // changed is empty as well, because nothing of the edit reached the file.
    EXPECT_EQ(r.out, result_line("A.PI", "saved", {"comment"}) +
                         result_line("B.PI", "failed", {}, "B.$$$ に書き込めません") +
                         result_line("C.PI", "saved", {"comment"}));
    small.comment = "new";
    EXPECT_EQ(dir.read("A.PI"), file_of(small));
    EXPECT_EQ(dir.read("C.PI"), file_of(small));
    EXPECT_EQ(dir.read("B.PI"), file_of(big));
    // A failed save has to clean up its temporary file, and it must not have moved the original to
    // a backup yet.
    EXPECT_FALSE(dir.exists("B.$$$"));
    EXPECT_FALSE(dir.exists("B.BAK"));
}

TEST(Apply, DryRunReportsWhatItWouldSaveAndWritesNothing) {
    TempDir dir;
    dir.write("A.PI", file_of(base_header()));
    dir.write("B.PI", file_of(base_header()));
    // Written ahead of the snapshot, so that the two snapshots can be compared whole. The second
    // line gives the saver that B.PI has already, and a dry run must tell that from a change.
    dir.write("c.jsonl", "{\"path\":\"A.PI\",\"comment\":\"new\",\"saver\":\"X68K\"}\n"
                         "{\"path\":\"B.PI\",\"saver\":\"PC98\"}\n");
    const Snapshot before = dir.snapshot();

    const RunResult r = run_kelvo(dir.path(), {"--dry-run", "--apply=c.jsonl"});

    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, result_line("A.PI", "would_save", {"saver", "comment"}) +
                         result_line("B.PI", "unchanged"));
    EXPECT_EQ(dir.snapshot(), before);

    // The checks are the same.
    dir.write("c.jsonl", "{\"path\":\"A.PI\",\"saver\":\"TOOLONG\"}\n");
    // The two options stand in the other order than above; both orders must work.
    const RunResult bad = run_kelvo(dir.path(), {"--apply=c.jsonl", "--dry-run", "--strict"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "kelvo: c.jsonl, line 1: saver: 7 bytes, room for 4\n");
    EXPECT_EQ(bad.out, "");
}

TEST(Apply, ReadsTheCatalogueFromStandardInput) {
    TempDir dir;
    dir.write("A.PI", file_of(base_header()));
    RunOptions input;
    input.input = "{\"path\":\"A.PI\",\"user_name\":\"HANAKO\"}";  // no line feed at the end

    const RunResult r = run_kelvo(dir.path(), {"--apply=-"}, input);

    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The last line has no line feed behind it and still has to count as a full line.
    EXPECT_EQ(r.out, result_line("A.PI", "saved", {"user_name"}));
    HeaderFields after = base_header();
    after.user = "HANAKO";
    EXPECT_EQ(dir.read("A.PI"), file_of(after));

    input.input = "{\"path\":\"A.PI\",\"user_name\":5}\n";
    const RunResult bad = run_kelvo(dir.path(), {"--apply=-", "--strict"}, input);
    EXPECT_EQ(bad.status, 1);
    // Messages call the source "standard input" where they would otherwise have the name of the
    // catalogue.
    EXPECT_EQ(bad.err, "kelvo: standard input, line 1: user_name: must be a string\n");
}

TEST(Apply, SavesAsAnEditDoes) {
    TempDir dir;
    const HeaderFields h = base_header();
    dir.write("A.PI", file_of(h));
    dir.write("B.PI", file_of(h));
    // The link's target is relative, so it resolves inside the test directory, and the snapshot
    // shows it in the form "->B.PI".
    ASSERT_EQ(::symlink("B.PI", (dir / "L.PI").c_str()), 0);
    struct stat old_a {};
    ASSERT_EQ(::stat((dir / "A.PI").c_str(), &old_a), 0);
    ::sleep(1);  // a save in the same second would keep the time anyway

    // -y keeps the time, -b leaves no backup; the link is followed.
    const RunResult r = run_apply(dir,
                              "{\"path\":\"A.PI\",\"comment\":\"a\"}\n"
                              "{\"path\":\"L.PI\",\"comment\":\"b\"}\n",
                              {"-y", "-b"});

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, result_line("A.PI", "saved", {"comment"}) + result_line("L.PI", "saved", {"comment"}));
    struct stat new_a {};
    ASSERT_EQ(::stat((dir / "A.PI").c_str(), &new_a), 0);
    // Compares whole seconds, which is enough because the pause above puts the save into a later
    // second than the one in which the file was made.
    EXPECT_EQ(new_a.st_mtim.tv_sec, old_a.st_mtim.tv_sec);
    EXPECT_FALSE(dir.exists("A.BAK"));
    EXPECT_FALSE(dir.exists("B.BAK"));
    // The link must still be a link. A save that put its new file in the place of L.PI would leave
    // a regular file there and B.PI without the edit. The result line names L.PI all the same, the
    // path as the catalogue gives it.
    EXPECT_EQ(dir.snapshot().at("L.PI"), "->B.PI");
    HeaderFields b = h;
    b.comment = "b";
    EXPECT_EQ(dir.read("B.PI"), file_of(b));
}

TEST(Apply, RefusesWhatDoesNotGoWithACatalogue) {
    const Bytes refused =
        "kelvo: --apply はファイル名、--json、ヘッダを変更するオプション、-r といっしょには使えません\n";
    // The fields are in the order of the initialisers below. Both streams are compared, because
    // the refusals do not share one: the message for --dry-run without --apply goes to standard
    // output in Shift-JIS, the others to standard error in UTF-8.
    struct Refusal {
        std::vector<std::string> args;
        Bytes out;
        Bytes err;
        int status;
    };
    // A catalogue that does not exist gives status 2, one that opens but cannot be read, such as a
    // directory, gives 1. /dev/zero has no end and no line feed; the limit of 1048576 bytes a line
    // is what brings that run to an end.
    const std::vector<Refusal> cases = {
        {{"--apply=c.jsonl", "A"}, "", refused, 1},
        {{"--apply=c.jsonl", "-uX"}, "", refused, 1},
        {{"--apply=c.jsonl", "--json"}, "", refused, 1},
        {{"--apply=c.jsonl", "-r"}, "", refused, 1},
        {{"--apply=c.jsonl", "--files0-from=names"}, "", refused, 1},
        {{"--apply=c.jsonl", "=comment"}, "", refused, 1},
        {{"--dry-run", "A"}, sjis("kelvo: --dry-run は --apply といっしょに使います\n"), "", 1},
        {{"--apply=MISSING.jsonl"}, "", "\nMISSING.jsonl をオープンできません\n", 2},
        // A catalogue that cannot be read to its end, or only without bound.
        {{"--apply=."}, "", "\n. をオープンできません\n", 1},
        {{"--apply=/dev/zero"}, "", "kelvo: /dev/zero, line 1: longer than 1048576 bytes\n", 1},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        TempDir dir;
        dir.write("A.PI", file_of(base_header()));
        dir.write("c.jsonl", "{\"path\":\"A.PI\",\"comment\":\"new\"}\n");
        const Snapshot before = dir.snapshot();
        const RunResult r = run_kelvo(dir.path(), c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        // c.jsonl holds a valid edit of A.PI, so a run that went on in spite of the refusal would
        // show up here.
        EXPECT_EQ(dir.snapshot(), before);
    }
}

// What an edit refuses before it writes, a catalogue refuses in its check:
// two lines whose saves would share a name, a line whose file another
// line's save writes over, a file that is its own temporary file. The run
// and --dry-run say the same and touch nothing.
TEST(Apply, NamesASaveWritesAreCheckedBeforeAnyFileIsSaved) {
    // message lacks the "kelvo: c.jsonl, " in front and the line feed behind; the loop adds both.
    // strict adds --strict to the run.
    struct Case {
        const char* title;
        std::vector<std::string> files;
        Bytes catalogue;
        Bytes message;
        // A file that is its own side file skips only its line without it.
        bool strict = false;
    };
    // The clash is reported on the later of the two lines, whichever file it names, as the A.PI
    // and A.BAK cases show in both orders. A.BAK need not be changed itself to be in the way: its
    // line sets nothing, but the save of A.PI would write over it. The case twins need a file
    // system that tells X.PI from X.pi.
    const std::vector<Case> cases = {
        {"case twins share a backup", {"X.PI", "X.pi"},
         "{\"path\":\"X.PI\",\"comment\":\"a\"}\n{\"path\":\"X.pi\",\"comment\":\"b\"}\n",
         "line 2: path: X.pi and the file of line 1 both use the name X.B$$, as a file or beside one"},
        {"a file that another line's save makes the backup", {"A.PI", "A.BAK"},
         "{\"path\":\"A.PI\",\"comment\":\"a\"}\n{\"path\":\"A.BAK\"}\n",
         "line 2: path: A.BAK and the file of line 1 both use the name A.BAK, as a file or beside one"},
        {"the backup named first", {"A.PI", "A.BAK"},
         "{\"path\":\"A.BAK\"}\n{\"path\":\"A.PI\",\"comment\":\"a\"}\n",
         "line 2: path: A.PI and the file of line 1 both use the name A.BAK, as a file or beside one"},
        {"a backup that is its own backup", {"A.BAK"},
         "{\"path\":\"A.BAK\",\"comment\":\"a\"}\n",
         "line 1: path: a save of A.BAK would write A.BAK, which is that file itself", true},
        {"a file that is its own temporary file", {"X.$$$"},
         "{\"path\":\"X.$$$\",\"comment\":\"a\"}\n",
         "line 1: path: a save of X.$$$ would write X.$$$, which is that file itself", true},
    };
    for (const Case& c : cases) {
        // The same expectations hold for both runs, so a dry run cannot promise a save that the
        // real run would refuse.
        for (const bool dry : {false, true}) {
            SCOPED_TRACE(std::string(c.title) + (dry ? ", --dry-run" : ""));
            TempDir dir;
            for (const std::string& name : c.files) dir.write(name, file_of(base_header()));
            dir.write("c.jsonl", c.catalogue);
            const Snapshot before = dir.snapshot();
            std::vector<std::string> args = {"--apply=c.jsonl"};
            if (dry) args.push_back("--dry-run");
            if (c.strict) args.push_back("--strict");

            const RunResult r = run_kelvo(dir.path(), args);

            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "kelvo: c.jsonl, " + c.message + "\n");
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(dir.snapshot(), before);
        }
    }
}

// A file replaced after the check (here B.PI by a link to A.PI, while A.PI
// is being saved) is not saved: the save finds another file than the one
// checked, and A.PI is edited once, its backup the original.
TEST(Apply, AFileReplacedAfterTheCheckIsNotSaved) {
    TempDir dir;
    const HeaderFields h = base_header();
    HeaderFields b = h;
    b.comment = "bee";
    dir.write("A.PI", file_of(h));
    dir.write("B.PI", file_of(b));
    dir.write("c.jsonl", "{\"path\":\"A.PI\",\"comment\":\"a\"}\n{\"path\":\"B.PI\",\"comment\":\"b\"}\n");
    bool paused = false;

    // The run is halted at its first fsync, the callback swaps B.PI, and then the run goes on. By
    // that time the whole catalogue has been checked, so just a second look at the time of the
    // save can notice the swap.
    const RunResult r = run_kelvo_pausing(
        dir, {"--apply=c.jsonl"}, "pause-at-fsync:1",
        [&] {
            ::unlink((dir / "B.PI").c_str());
            // An ASSERT in a lambda leaves the lambda, not the test; the run goes on and the
            // checks below then fail.
            ASSERT_EQ(::symlink("A.PI", (dir / "B.PI").c_str()), 0);
        },
        &paused);

    // If the run never paused, the swap never happened, and the checks below would say nothing
    // about it.
    ASSERT_TRUE(paused);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, result_line("A.PI", "saved", {"comment"}) +
                         result_line("B.PI", "failed", {}, "B.PI は読み込んだ後で変わったので保存しません"));
    HeaderFields a = h;
    a.comment = "a";
    // Had the save of B.PI followed the new link, the comment here would be "b" and A.BAK would
    // hold the version with "a" in place of the original.
    EXPECT_EQ(dir.read("A.PI"), file_of(a));
    EXPECT_EQ(dir.read("A.BAK"), file_of(h));
    EXPECT_EQ(dir.snapshot().at("B.PI"), "->A.PI");
    EXPECT_FALSE(dir.exists("B.BAK"));
}

// Each result line is out before the next file is saved: where standard
// output fails, the run stops after the save it could not report.
TEST(Apply, AResultLineThatCannotBeWrittenStopsTheSaves) {
    TempDir dir;
    const HeaderFields h = base_header();
    for (const char* name : {"A.PI", "B.PI", "C.PI"}) dir.write(name, file_of(h));
    RunOptions full;
    // Writes to /dev/full fail as if the disk were full, which is the reason the expected message
    // gives.
    full.stdout_to = Stdout::dev_full;

    const RunResult r = run_apply(dir,
                                  "{\"path\":\"A.PI\",\"comment\":\"new\"}\n"
                                  "{\"path\":\"B.PI\",\"comment\":\"new\"}\n"
                                  "{\"path\":\"C.PI\",\"comment\":\"new\"}\n",
                                  {}, full);

    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kelvo: 標準出力に書き込めません (デバイスに空き領域がありません)\n");
    HeaderFields saved = h;
    saved.comment = "new";
    // A.PI was saved before its result line failed to go out, so this one edit stands although no
    // line reports it. B.PI and C.PI must not have been begun.
    EXPECT_EQ(dir.read("A.PI"), file_of(saved));
    EXPECT_EQ(dir.read("B.PI"), file_of(h));
    EXPECT_EQ(dir.read("C.PI"), file_of(h));
}

// Without --strict a line whose file cannot take its change is skipped,
// with its problems, and the other lines go on; a line that sets nothing
// is unchanged whatever its file is. --dry-run says the same.
TEST(Apply, ALineThatCannotBeAppliedIsSkippedAndTheOthersGoOn) {
    const Bytes catalogue = "{\"path\":\"A.PI\",\"comment\":\"new\"}\n"
                            "{\"path\":\"SHORT.PI\",\"comment\":\"new\"}\n"
                            "{\"path\":\"NOPE.PI\"}\n"
                            "{\"path\":\"S.PI\",\"saver\":\"TOOLONG\",\"comment\":5}\n"
                            "{\"path\":\"X.$$$\",\"comment\":\"new\"}\n";
    // These lines are the same for both runs; just the line of A.PI differs. NOPE.PI does not
    // exist, but its line asks for nothing, so it is "unchanged". The two problems of S.PI are
    // joined by "; ", the saver ahead of the comment.
    const Bytes skipped = result_line("SHORT.PI", "skipped", {}, "line 2: path: SHORT.PI ends inside its header") +
                          result_line("NOPE.PI", "unchanged") +
                          result_line("S.PI", "skipped", {},
                                      "line 4: saver: 7 bytes, room for 4; comment: must be a string") +
                          result_line("X.$$$", "skipped", {},
                                      "line 5: path: a save of X.$$$ would write X.$$$, which is that file itself");
    for (const bool dry : {true, false}) {
        SCOPED_TRACE(dry ? "--dry-run" : "saved");
        TempDir dir;
        write_check_files(dir);
        dir.write("X.$$$", file_of(base_header()));
        const Snapshot before = dir.snapshot();
        std::vector<std::string> options;
        if (dry) options.push_back("--dry-run");

        const RunResult r = run_apply(dir, catalogue, options);

        // One skipped line is enough for status 1, even though A.PI is saved. Standard error stays
        // empty because the reasons stand in the result lines.
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, result_line("A.PI", dry ? "would_save" : "saved", {"comment"}) + skipped);
        // The expected directory is built from the one before the run: a dry run may add nothing
        // but the catalogue, a real run also the new A.PI and its backup. Comparing all of it
        // catches a side file left by a skipped line.
        Snapshot after = before;
        if (!dry) {
            HeaderFields a = base_header();
            a.comment = "new";
            after["A.PI"] = file_of(a);
            after["A.BAK"] = before.at("A.PI");
        }
        after["c.jsonl"] = catalogue;
        EXPECT_EQ(dir.snapshot(), after);
    }
}

// A mistake made throughout still refuses the whole catalogue: an unknown
// field here, beside a line that would be skipped.
TEST(Apply, AnUnknownFieldStillRefusesTheCatalogue) {
    TempDir dir;
    write_check_files(dir);
    const Snapshot before = dir.snapshot();
    const RunResult r = run_apply(dir, "{\"path\":\"A.PI\",\"comment\":\"new\"}\n"
                                       "{\"path\":\"SHORT.PI\",\"colour\":1}\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "kelvo: c.jsonl, line 2: colour: no such field\n");
    Snapshot after = dir.snapshot();
    after.erase("c.jsonl");
    EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace kelvo::testing
