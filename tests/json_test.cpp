// --json: one JSON object per line for every file found, always UTF-8. The
// output is read back with nlohmann/json and compared field by field; every
// text that is no valid Shift-JIS keeps its exact bytes in hex; standard
// output holds nothing but JSON lines, whatever goes wrong; every other text
// goes to standard error in UTF-8; edit options are refused.
#include <gtest/gtest.h>

#include <fcntl.h>  // AT_FDCWD
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace kelvo::testing {
namespace {

using Args = std::vector<std::string>;
using nlohmann::json;

// The runs over this folder ask for listings, help or refused options. Tests that write files or
// try edit options work in a TempDir, so the samples keep their bytes from run to run.
const std::string SAMPLES = std::string(KELVO_SOURCE_DIR) + "/samples";

// Every line of standard output as JSON; a line that does not parse fails
// the test. The output must end with a line feed (or be empty).
std::vector<json> json_lines(const Bytes& out) {
    // Checks here don't end the test: a line that fails to parse is reported and left out. The
    // result can therefore be shorter than the output, and callers that index into it assert its
    // size first.
    std::vector<json> objects;
    if (!out.empty()) {
        EXPECT_EQ(out.back(), '\n') << "output does not end in a line feed";
    }
    // getline gives no extra empty piece after the final line feed, but a blank line between two
    // objects comes through as an empty string. That is no JSON text, so a stray blank line fails
    // the test as well.
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        try {
            objects.push_back(json::parse(line));
            // The value is stored before its kind is checked, so a bare number or string fails the
            // test yet still counts in the result.
            EXPECT_TRUE(objects.back().is_object()) << line;
        } catch (const json::parse_error& e) {
            ADD_FAILURE() << "not a JSON line: " << line << "\n" << e.what();
        }
    }
    return objects;
}

// The one object of a run over one file.
json only_object(const RunResult& r) {
    const std::vector<json> objects = json_lines(r.out);
    EXPECT_EQ(objects.size(), 1u) << r.out;
    // With no object at all a null value comes back, since front() must not be called on an empty
    // vector. The size check above has already failed the test by then.
    return objects.empty() ? json() : objects.front();
}

// Insists on status 0 and an empty standard error, so it suits whole files and files that are
// flawed or no Pi file, but not one that ends early. That one gives status 1 and a message, and
// its tests call run_kelvo themselves.
json run_one(const TempDir& dir, const std::string& pattern) {
    const RunResult r = run_kelvo(dir.path(), {"--json", pattern});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return only_object(r);
}

// Each call has a folder of its own that holds just this file, so "*" can find nothing else and
// only_object gets its single line.
json pi_object(const PiFields& fields, const std::string& name = "A.PI") {
    TempDir dir;
    dir.write(name, pi_file(fields));
    return run_one(dir, "*");
}

std::string hex(const Bytes& bytes) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        // char may be signed, and a byte such as 0xFD would then shift to a negative index. As an
        // unsigned value it gives 15 and 13, so "fd". The digits are lower case because the
        // expected palettes and hex texts are compared as strings.
        const auto b = static_cast<unsigned char>(c);
        out += DIGITS[b >> 4];
        out += DIGITS[b & 0x0F];
    }
    return out;
}

// Callers pass a JSON field directly. A null field does not convert to a string and throws, so a
// call on a "_hex" field also checks that the field is filled.
Bytes from_hex(const std::string& digits) {
    EXPECT_EQ(digits.size() % 2, 0u) << digits;
    Bytes bytes;
    // Stops before a digit without a partner, so an odd length fails the check above but never
    // asks for half a byte. Digits come in pairs: "41420043" gives the four bytes 41 42 00 43.
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

// Entries of three bytes as "#rrggbb".
json palette_json(const Bytes& bytes) {
    json entries = json::array();
    // A rest of one or two bytes makes no entry: 48 bytes give 16 entries and 768 give 256.
    for (std::size_t i = 0; i + 3 <= bytes.size(); i += 3) {
        entries.push_back("#" + hex(bytes.substr(i, 3)));
    }
    return entries;
}

// The header fields of an object whose file was not read to its end.
const std::vector<std::string> HEADER_KEYS = {
    "header_size", "data_offset",    "width",         "height",  "colors",
    "planes",      "dot_ratio",      "saver",         "saver_hex", "mode",
    "rectangle",   "machine_info",   "user_name",     "user_name_hex", "comment",
    "comment_hex", "hidden_comment", "hidden_comment_hex", "palette"};

// A modification time as --json writes it, worked out here on its own:
// RFC 3339, UTC, nine digits of nanoseconds.
std::string rfc3339(const timespec& time) {
    struct tm parts {};
    EXPECT_NE(::gmtime_r(&time.tv_sec, &parts), nullptr);
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0, hence the two additions. The nanoseconds are
    // padded to nine digits, so 1 ns reads .000000001. For example, 981173106 s and 123456789 ns
    // become 2001-02-03T04:05:06.123456789Z.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%09ldZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<long>(time.tv_nsec));
    return text;
}

// The word struct is needed in the return type because the function stat has the same name. If the
// call fails, the test is marked as failed and a zeroed structure is returned, so callers go on
// with size 0 and time 0.
struct stat status_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// The object with the size and modification time of `path`, as the file
// system gives them.
json with_file_facts(json object, const std::string& path) {
    // The samples' modification times depend on when the files were put on this disk, so they
    // can't stand in the expected text and are read at the time of the test. The object is taken
    // by value: the caller's copy stays without these two fields.
    const struct stat st = status_of(path);
    object["size"] = st.st_size;
    object["mtime"] = rfc3339(st.st_mtim);
    return object;
}

// Takes an ordered_json because the plain json type sorts its keys, which would hide the order in
// which the program wrote them.
std::vector<std::string> keys_of(const nlohmann::ordered_json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    return keys;
}

TEST(Json, EveryFieldOfTheSamples) {
    const RunResult r = run_kelvo(SAMPLES, {"--json", "*"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::vector<json> objects = json_lines(r.out);
    // The folder holds FLOWER.MAG too, so four objects also mean that "*" picks the Pi files
    // alone. The assertion guards the indexing below.
    ASSERT_EQ(objects.size(), 4u);

    // Mode 128 is the bit 0x80, which says that the file carries no palette: the palette is null
    // and the header is the bare 18 bytes. The rectangle starts at 0,0 without machine
    // information, so its far corner is 256 - 1 and 212 - 1.
    EXPECT_EQ(objects[0], with_file_facts(json::parse(R"({
        "format": "pi", "path": "DEFPAL.PI", "path_hex": null,
        "read_end": "ok", "diagnostics": [],
        "header_size": 18, "data_offset": 18, "width": 256, "height": 212,
        "colors": 16, "planes": 4, "dot_ratio": {"vertical": 2, "horizontal": 1},
        "saver": "MSX ", "saver_hex": null, "mode": 128,
        "rectangle": {"left": 0, "top": 0, "right": 255, "bottom": 211},
        "machine_info": {"length": 0, "kind": "none", "start": null, "hex": null},
        "user_name": null, "user_name_hex": null, "comment": "", "comment_hex": null,
        "hidden_comment": "", "hidden_comment_hex": null, "palette": null})"),
                                          SAMPLES + "/DEFPAL.PI"));

    // The header size adds up from its parts: 18 fixed bytes, 5 of machine information, 39 of user
    // name and comment in Shift-JIS and 48 of palette make 110. The start point's hex is a 01 and
    // two big-endian numbers, 0020 = 32 and 0010 = 16. The far corner is 32 + 640 - 1 = 671 and 16
    // + 400 - 1 = 415.
    json flower = json::parse(R"({
        "format": "pi", "path": "FLOWER.PI", "path_hex": null,
        "read_end": "ok", "diagnostics": [],
        "header_size": 110, "data_offset": 110, "width": 640, "height": 400,
        "colors": 16, "planes": 4, "dot_ratio": {"vertical": 1, "horizontal": 1},
        "saver": "PC98", "saver_hex": null, "mode": 0,
        "rectangle": {"left": 32, "top": 16, "right": 671, "bottom": 415},
        "machine_info": {"length": 5, "kind": "start_point", "start": {"x": 32, "y": 16},
                         "hex": "0100200010"},
        "user_name": "TARO", "user_name_hex": null,
        "comment": "花の絵です\r\n二行目のコメント", "comment_hex": null,
        "hidden_comment": "", "hidden_comment_hex": null,
        "palette": ["#000000", "#000070", "#700000", "#700070", "#007000", "#007070",
                    "#707000", "#707070", "#000000", "#0000f0", "#f00000", "#f000f0",
                    "#00f000", "#00f0f0", "#f0f000", "#f0f0f0"]})");
    EXPECT_EQ(objects[1], with_file_facts(flower, SAMPLES + "/FLOWER.PI"));
    // Ties the colours written out above to the fixture's palette, so the two can't drift apart
    // unnoticed.
    EXPECT_EQ(flower["palette"], palette_json(sample_palette16()));

    // The hidden comment counts towards the header as well: 18 fixed bytes, 13 of comment, 10 of
    // hidden comment (five two-byte characters) and 48 of palette make 89.
    EXPECT_EQ(objects[2], with_file_facts(json::parse(R"({
        "format": "pi", "path": "HIDDEN.PI", "path_hex": null,
        "read_end": "ok", "diagnostics": [],
        "header_size": 89, "data_offset": 89, "width": 640, "height": 400,
        "colors": 16, "planes": 4, "dot_ratio": {"vertical": 0, "horizontal": 0},
        "saver": "FM-R", "saver_hex": null, "mode": 0,
        "rectangle": {"left": 0, "top": 0, "right": 639, "bottom": 399},
        "machine_info": {"length": 0, "kind": "none", "start": null, "hex": null},
        "user_name": null, "user_name_hex": null,
        "comment": "Secret garden", "comment_hex": null,
        "hidden_comment": "隠れたメモ", "hidden_comment_hex": null,
        "palette": ["#000000", "#000070", "#700000", "#700070", "#007000", "#007070",
                    "#707000", "#707070", "#000000", "#0000f0", "#f00000", "#f000f0",
                    "#00f000", "#00f0f0", "#f0f000", "#f0f0f0"]})"),
                                          SAMPLES + "/HIDDEN.PI"));

    json sky = json::parse(R"({
        "format": "pi", "path": "SKY256.PI", "path_hex": null,
        "read_end": "ok", "diagnostics": [],
        "header_size": 795, "data_offset": 795, "width": 512, "height": 512,
        "colors": 256, "planes": 8, "dot_ratio": {"vertical": 0, "horizontal": 0},
        "saver": "X68K", "saver_hex": null, "mode": 0,
        "rectangle": {"left": 0, "top": 0, "right": 511, "bottom": 511},
        "machine_info": {"length": 0, "kind": "none", "start": null, "hex": null},
        "user_name": null, "user_name_hex": null,
        "comment": "256色の空", "comment_hex": null,
        "hidden_comment": "", "hidden_comment_hex": null})");
    // 256 entries are too many to write out, so they come from the fixture. The size and one entry
    // are then checked by hand below, without the help of palette_json. The header is 18 + 9 bytes
    // of comment + 768 of palette = 795.
    sky["palette"] = palette_json(sample_palette256());
    EXPECT_EQ(objects[3], with_file_facts(sky, SAMPLES + "/SKY256.PI"));
    EXPECT_EQ(objects[3]["palette"].size(), 256u);
    EXPECT_EQ(objects[3]["palette"][1], "#030405");
}

TEST(Json, EveryPiObjectHasTheSameKeysInTheSameOrder) {
    TempDir dir;
    dir.write("A.PI", pi_file({}));
    dir.write("B.PI", "not a picture");
    PiFields odd;
    odd.planes = 1;
    dir.write("C.PI", pi_file(odd));
    dir.write("D.PI", pi_header_bytes({}).substr(0, 10));
    const RunResult r = run_kelvo(dir.path(), {"--json", "*"});
    // The 1 comes from D.PI, whose header breaks off after 10 of its 18 fixed bytes. A file that
    // is no picture or has an odd plane count leaves the status at 0, as the other tests here
    // show.
    EXPECT_EQ(r.status, 1);
    std::vector<std::vector<std::string>> keys;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        // Parsed here and not with json_lines, whose objects have lost the order of their keys.
        keys.push_back(keys_of(nlohmann::ordered_json::parse(line)));
    }
    ASSERT_EQ(keys.size(), 4u);
    // The fields known without reading the header come first. The header fields follow even for
    // B.PI and D.PI, where they are null, so a consumer finds the same keys whatever became of the
    // file.
    std::vector<std::string> expected = {"format", "path",  "path_hex",   "size",
                                         "mtime",  "read_end", "diagnostics"};
    expected.insert(expected.end(), HEADER_KEYS.begin(), HEADER_KEYS.end());
    for (const auto& k : keys) EXPECT_EQ(k, expected);
}

void set_mtime(const std::string& path, std::int64_t seconds, long nanoseconds) {
    // The first entry is the access time, which UTIME_OMIT leaves alone; the second is the
    // modification time. Negative seconds are allowed and stand for times before 1970.
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Every object says how large its file is and when it was last changed, to
// the nanosecond, in UTC: a listing, a picture check, a MAG header, and a
// file whose header ends early or that is no Pi file at all.
TEST(Json, EachObjectCarriesItsFilesSizeAndModificationTime) {
    struct Case {
        std::int64_t seconds;
        long nanoseconds;
        const char* mtime;
    };
    // Nanoseconds count forwards from the second even before 1970: -1 s and 500000000 ns is half a
    // second before the epoch, so 23:59:59.5 and not 23:59:58.5.
    const std::vector<Case> cases = {
        {0, 0, "1970-01-01T00:00:00.000000000Z"},
        {981173106, 123456789, "2001-02-03T04:05:06.123456789Z"},
        {1709208000, 1, "2024-02-29T12:00:00.000000001Z"},
        {-1, 500000000, "1969-12-31T23:59:59.500000000Z"},
        {2147483648, 999999999, "2038-01-19T03:14:08.999999999Z"},  // past 32 bits
    };
    const Bytes whole = pi_file({});
    const Bytes cut = pi_header_bytes({}).substr(0, 10);
    const Bytes mag = mag_file({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mtime);
        TempDir dir;
        dir.write("A.PI", whole);
        dir.write("B.PI", cut);
        dir.write("C.PI", "not a picture, longer");
        dir.write("A.MAG", mag);
        // Times are set after the files are written, since writing would replace them with the
        // present time.
        for (const char* name : {"A.PI", "B.PI", "C.PI", "A.MAG"}) {
            set_mtime(dir / name, c.seconds, c.nanoseconds);
        }
        const std::vector<Args> runs = {{"--json", "*.pi"}, {"--json", "--check", "*.pi"}};
        for (const Args& args : runs) {
            SCOPED_TRACE(::testing::PrintToString(args));
            // The status is left unchecked because B.PI ends early in both runs, and what matters
            // here is that its object carries size and time all the same.
            const std::vector<json> objects = json_lines(run_kelvo(dir.path(), args).out);
            ASSERT_EQ(objects.size(), 3u);
            // 21 is the length of the text in C.PI. The three sizes differ, so a size taken from a
            // neighbouring file would show.
            const std::size_t sizes[] = {whole.size(), cut.size(), 21};
            for (std::size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(objects[i]["size"], sizes[i]);
                EXPECT_EQ(objects[i]["mtime"], c.mtime);
            }
        }
        // The name is joined to the option: -lm and "a" lists A.MAG.
        for (const Args& args : {Args{"--json", "-lma"}, Args{"--json", "--check", "-lma"}}) {
            SCOPED_TRACE(::testing::PrintToString(args));
            const json object = only_object(run_kelvo(dir.path(), args));
            EXPECT_EQ(object["format"], "mag");
            EXPECT_EQ(object["size"], mag.size());
            EXPECT_EQ(object["mtime"], c.mtime);
        }
    }
}

// Values of one file never linger in the object of the next: every object of
// a run over many different files is the one the file gets on its own.
TEST(Json, EachObjectHoldsOnlyItsOwnFile) {
    // The order matters: files with much to say stand before files with little. F0's 256 entries,
    // user name and start point come before F1's 16 entries and no machine information, F1's
    // hidden comment before F2, which has none, and F7's broken user name before the plain F8.
    // Keep such pairs together when adding files.
    std::vector<PiFields> files(9);
    files[0].planes = 8;  // 256 entries
    // The length is given because the literal holds a zero byte, which would otherwise end it
    // after "a".
    files[0].comment = "User:" + sjis("花子") + "\r\n" + Bytes("a\0b", 3);
    files[0].machine_info = start_point(3, 4);
    files[1].hidden = "\xFD";  // 16 entries after 256
    files[1].saver = Bytes("A\0\0\0", 4);
    files[2].mode = 0x80;  // no palette
    files[2].machine_info = "xyz";
    files[3].comment = Bytes(4096, 'c');
    files[4].planes = 1;
    files[6].planes = 8;
    files[6].mode = 0x80;
    files[7].comment = "User:\x85\x40";
    TempDir dir;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // This writes F5 as a plain Pi file too; the write below replaces it, so it has to stay
        // after the loop.
        dir.write("F" + std::to_string(i) + ".PI", pi_file(files[i]));
    }
    dir.write("F5.PI", "not a picture");  // between two whole reads
    const RunResult r = run_kelvo(dir.path(), {"--json", "*"});
    // F3's comment that is too long, F4's odd plane count and F5, which is no picture, are all
    // told in the objects and do not raise the status.
    EXPECT_EQ(r.status, 0);
    const std::vector<json> objects = json_lines(r.out);
    ASSERT_EQ(objects.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE("F" + std::to_string(i));
        const std::string name = "F" + std::to_string(i) + ".PI";
        TempDir alone;
        alone.write(name, dir.read(name));
        // The copy is newer: its own time, and everything else the same.
        json copy = run_one(alone, "*");
        // The time is checked on its own and then replaced by the original's, so that the
        // comparison of the whole object covers every other field.
        EXPECT_EQ(copy["mtime"], rfc3339(status_of(alone / name).st_mtim));
        copy["mtime"] = rfc3339(status_of(dir / name).st_mtim);
        EXPECT_EQ(objects[i], copy);
    }
}

TEST(Json, EachWayAReadCanEnd) {
    struct Case {
        std::string title;
        Bytes file;
        std::string read_end;
        std::vector<std::string> codes;
        // False for a file whose header was never taken in; its header fields must then all be
        // null. A flawed read still knows the header.
        bool header_known = true;
    };
    PiFields odd_planes;
    odd_planes.planes = 1;
    PiFields long_comment;
    long_comment.comment = Bytes(4096, 'a');
    PiFields long_hidden;
    long_hidden.hidden = Bytes(512, 'h');
    PiFields long_info;
    long_info.machine_info = Bytes(1536, 'm');
    PiFields zeros;
    // Two zero bytes give two diagnostics, one for each, so the expected codes name the same one
    // twice. The read still ends as "ok".
    zeros.comment = Bytes("a\0b\0c", 5);
    const std::vector<Case> cases = {
        {"fine", pi_file({}), "ok", {}},
        {"zero bytes in the comment", pi_file(zeros), "ok", {"zero_in_comment", "zero_in_comment"}},
        {"not a Pi file", "not a picture", "not_pi", {"not_pi"}, false},
        {"odd plane count", pi_file(odd_planes), "flawed", {"odd_planes"}},
        {"comment too long", pi_file(long_comment), "flawed", {"comment_too_long"}},
        {"hidden comment too long", pi_file(long_hidden), "flawed", {"hidden_too_long"}},
        {"machine information too long", pi_file(long_info), "flawed",
         {"machine_info_too_long"}},
    };
    const std::map<std::string, std::string> texts = {
        {"not_pi", "Piファイルでない"},
        {"zero_in_comment", "コメントの途中に文字コード 0 が現れた"},
        {"comment_too_long", "コメントが長すぎる"},
        {"hidden_too_long", "隠れコメントが長すぎる"},
        {"odd_planes", "16色,256色以外のPiファイル？"},
        {"machine_info_too_long", "機種依存情報がおおすぎる"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        dir.write("A.PI", c.file);
        // The name "a" finds A.PI: letter case does not count and the ending is added. run_one
        // also checks that none of these cases writes to standard error or raises the status.
        const json object = run_one(dir, "a");
        EXPECT_EQ(object["format"], "pi");
        EXPECT_EQ(object["path"], "A.PI");
        EXPECT_EQ(object["read_end"], c.read_end);
        // Starts as an array and not as a null value, so that a file without diagnostics is
        // compared with [] and not with null.
        json diagnostics = json::array();
        for (const std::string& code : c.codes) {
            // The library turns a braced list of pairs that each begin with a string into an
            // object, so this appends an object with the keys "code" and "text".
            diagnostics.push_back({{"code", code}, {"text", texts.at(code)}});
        }
        EXPECT_EQ(object["diagnostics"], diagnostics);
        if (c.header_known) {
            EXPECT_EQ(object["width"], 640);
        } else {
            for (const std::string& key : HEADER_KEYS) EXPECT_TRUE(object[key].is_null()) << key;
        }
    }
    // What the flawed reads kept.
    EXPECT_EQ(pi_object(long_comment)["comment"], Bytes(4096, 'a'));
    // The comment goes on behind a zero byte; the zeros themselves are dropped from the text.
    EXPECT_EQ(pi_object(zeros)["comment"], "abc");
    const json odd = pi_object(odd_planes);
    // The plane count is the file's own even when it is odd, while the colours fall back to 16 and
    // no palette is read.
    EXPECT_EQ(odd["planes"], 1);
    EXPECT_EQ(odd["colors"], 16);
    EXPECT_TRUE(odd["palette"].is_null());
}

// A JSON listing goes on past a file that ends early: its object says so,
// standard error names it, and the status at the end is 1.
TEST(Json, AnEarlyEndPrintsItsObjectAndTheRunGoesOn) {
    TempDir dir;
    dir.write("A.PI", pi_file({}));
    PiFields zeros;
    zeros.comment = Bytes("x\0y", 3);
    // Twenty bytes reach past the zero in the comment but not to the end of the header, so a
    // diagnostic has been recorded before the read breaks off.
    dir.write("B.PI", pi_header_bytes(zeros).substr(0, 20));
    dir.write("C.PI", pi_file({}));
    for (const std::string encoding : {"", "utf-8"}) {
        RunOptions options;
        // The empty string stands for a run without the variable. Both runs must write the same
        // bytes, so the expectations below are shared.
        if (!encoding.empty()) options.env = {{"KELVO_ENCODING", encoding}};
        const RunResult r = run_kelvo(dir.path(), {"--json", "*"}, options);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "B.PI : EOFがおかしな位置に現れた\n");
        const std::vector<json> objects = json_lines(r.out);
        ASSERT_EQ(objects.size(), 3u);
        EXPECT_EQ(objects[0]["read_end"], "ok");
        EXPECT_EQ(objects[2]["path"], "C.PI");
        EXPECT_EQ(objects[2]["read_end"], "ok");
        EXPECT_EQ(objects[1]["path"], "B.PI");
        EXPECT_EQ(objects[1]["read_end"], "early_end");
        // What was met before the end is kept; the header is not.
        EXPECT_EQ(objects[1]["diagnostics"],
                  json::parse(R"([{"code": "zero_in_comment",
                                   "text": "コメントの途中に文字コード 0 が現れた"}])"));
        EXPECT_TRUE(objects[1]["width"].is_null());
        EXPECT_TRUE(objects[1]["comment"].is_null());
    }
    // An empty file ends early too, not as "not a Pi file".
    TempDir empty;
    empty.write("E.PI", "");
    // Status 1 keeps run_one from being used here, although there is just one file.
    const RunResult r = run_kelvo(empty.path(), {"--json", "e"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(only_object(r)["read_end"], "early_end");
}

TEST(Json, PaletteNullOr16Or256Entries) {
    PiFields no_palette;
    no_palette.mode = 0x80;
    const json none = pi_object(no_palette);
    EXPECT_TRUE(none["palette"].is_null());
    EXPECT_EQ(none["mode"], 128);
    EXPECT_EQ(none["header_size"], 18);

    // A copy, so that mode 0x80 comes along: the bit also suppresses the palette of a 256-colour
    // file.
    PiFields no_palette_256 = no_palette;
    no_palette_256.planes = 8;
    EXPECT_TRUE(pi_object(no_palette_256)["palette"].is_null());

    PiFields sixteen;
    // 3 + 45 bytes make the 48 of sixteen entries; the first differs from the rest so that a
    // shifted read would show.
    sixteen.palette = Bytes("\x12\x34\x56", 3) + Bytes(45, '\xff');
    const json p16 = pi_object(sixteen);
    ASSERT_EQ(p16["palette"].size(), 16u);
    EXPECT_EQ(p16["palette"][0], "#123456");
    EXPECT_EQ(p16["palette"][15], "#ffffff");
    EXPECT_EQ(p16["data_offset"], 18 + 48);

    PiFields full;
    full.planes = 8;
    full.mode = 0x01;  // the other mode bits are carried along
    const json p256 = pi_object(full);
    EXPECT_EQ(p256["colors"], 256);
    EXPECT_EQ(p256["mode"], 1);
    EXPECT_EQ(p256["palette"], palette_json(sample_palette256()));
    // The palette counts as part of the header: 18 + 768 = 786 here, 18 + 48 = 66 with sixteen
    // entries.
    EXPECT_EQ(p256["header_size"], 18 + 768);
}

// Checks how the record's kind, its start and the picture's rectangle hang together. Each far
// corner is start + size - 1: a start of 1,2 with 640 by 400 dots gives 640,401, and one of
// 65535,40000 gives 66174,40399, more than 16 bits can hold.
TEST(Json, EachKindOfMachineDependentInformation) {
    struct Case {
        std::string title;
        Bytes info;
        std::string kind;
        json start;
        json rectangle;  // width 640, height 400
    };
    const json origin = {{"left", 0}, {"top", 0}, {"right", 639}, {"bottom", 399}};
    const std::vector<Case> cases = {
        {"none", "", "none", nullptr, origin},
        {"start point", start_point(32, 16), "start_point", {{"x", 32}, {"y", 16}},
         {{"left", 32}, {"top", 16}, {"right", 671}, {"bottom", 415}}},
        // Five bytes that are no start point record still give the rectangle
        // its corner, as the reports show it.
        {"unknown, 5 bytes", Bytes("\x02\x00\x20\x00\x10", 5), "unknown", nullptr,
         {{"left", 32}, {"top", 16}, {"right", 671}, {"bottom", 415}}},
        {"unknown, 6 bytes", start_point(1, 2) + "z", "unknown", nullptr,
         {{"left", 1}, {"top", 2}, {"right", 640}, {"bottom", 401}}},
        {"unknown, 3 bytes", "abc", "unknown", nullptr, origin},
        // Numbers are the file's unsigned 16-bit values, and the corner sums
        // do not wrap.
        {"start point above 32767", start_point(65535, 40000), "start_point",
         {{"x", 65535}, {"y", 40000}},
         {{"left", 65535}, {"top", 40000}, {"right", 66174}, {"bottom", 40399}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        PiFields f;
        f.machine_info = c.info;
        const json object = pi_object(f);
        // Both branches have to be json values for the conditional to compile. Empty information
        // is expected as null, not as an empty string.
        const json expected_hex = c.info.empty() ? json(nullptr) : json(hex(c.info));
        EXPECT_EQ(object["machine_info"], (json{{"length", c.info.size()},
                                                {"kind", c.kind},
                                                {"start", c.start},
                                                {"hex", expected_hex}}));
        EXPECT_EQ(object["rectangle"], c.rectangle);
    }
    // Of more than the reader keeps, the hex holds the 1,536 bytes kept.
    PiFields f;
    // Two different letters show which part is kept: the first 1,536 bytes, all "a". The length
    // field still counts all 41,536.
    f.machine_info = Bytes(1536, 'a') + Bytes(40000, 'b');
    const json big = pi_object(f);
    EXPECT_EQ(big["read_end"], "flawed");
    EXPECT_EQ(big["machine_info"]["length"], 41536);
    EXPECT_EQ(from_hex(big["machine_info"]["hex"]), Bytes(1536, 'a'));
    // The whole size, where the reports show its low 16 bits signed.
    EXPECT_EQ(big["header_size"], 18 + 41536 + 48);
    EXPECT_EQ(big["data_offset"], 18 + 41536 + 48);
}

// 40000 does not fit a signed 16-bit number, so it would come out negative if read as one. With a
// height of 0 the bottom is 0 + 0 - 1 = -1: the corners, unlike the sizes, can be negative.
TEST(Json, WidthAndHeightAreUnsigned) {
    PiFields f;
    f.width = 40000;
    f.height = 0;
    const json object = pi_object(f);
    EXPECT_EQ(object["width"], 40000);
    EXPECT_EQ(object["height"], 0);
    EXPECT_EQ(object["rectangle"],
              (json{{"left", 0}, {"top", 0}, {"right", 39999}, {"bottom", -1}}));
}

TEST(Json, BrokenTextsKeepTheirExactBytes) {
    // 0x85 0x40 is no character of code page 932, nor is a lone 0xFD.
    const Bytes broken_user = "T\x85\x40R";
    const Bytes broken_comment = sjis("花") + "\x85\x40" + "\xFD" + "ok\r\n" + sjis("二行目");
    const Bytes broken_hidden = "\xFD\xFE";
    PiFields f;
    // "User:" and the line end only mark off the user name. They belong to neither text, so
    // neither hex field holds them.
    f.comment = "User:" + broken_user + "\r\n" + broken_comment;
    f.hidden = broken_hidden;
    // The literal is split because A, B and C are hex digits and would be taken into the escape
    // \xFD.
    f.saver = "\xFD" "ABC";
    const json object = pi_object(f);
    // Bytes that don't convert are no flaw of the file: the read ends as "ok", and the hex fields
    // alone tell of them.
    EXPECT_EQ(object["read_end"], "ok");
    EXPECT_EQ(from_hex(object["user_name_hex"]), broken_user);
    EXPECT_EQ(from_hex(object["comment_hex"]), broken_comment);
    EXPECT_EQ(from_hex(object["hidden_comment_hex"]), broken_hidden);
    EXPECT_EQ(from_hex(object["saver_hex"]), "\xFD" "ABC");
    // The text shows each byte it cannot convert as \xHH and the rest as text.
    EXPECT_EQ(object["comment"], "花\\x85@\\xFDok\r\n二行目");
    EXPECT_EQ(object["user_name"], "T\\x85@R");
    EXPECT_EQ(object["saver"], "\\xFDABC");

    // A saver name with a zero byte shows up to it; the hex keeps all four.
    PiFields zero;
    zero.saver = Bytes("AB\0C", 4);
    const json z = pi_object(zero);
    EXPECT_EQ(z["saver"], "AB");
    EXPECT_EQ(z["saver_hex"], "41420043");
}

TEST(Json, FileNamesInShiftJisAndUtf8) {
    TempDir dir;
    PiFields f;
    dir.write(sjis("雪") + ".pi", pi_file(f));
    dir.write("夏の花.pi", pi_file(f));
    dir.write("\x85\x40.pi", pi_file(f));  // no valid Shift-JIS, no valid UTF-8
    ::mkdir((dir / "sub").c_str(), 0755);
    dir.write("sub/" + sjis("雪") + ".PI", pi_file(f));
    // "*" does not go down into sub, which is why the second pattern is needed. The objects follow
    // the patterns, so the file in sub comes last.
    const RunResult r = run_kelvo(dir.path(), {"--json", "*", "sub/*"});
    EXPECT_EQ(r.status, 0);
    const std::vector<json> objects = json_lines(r.out);
    ASSERT_EQ(objects.size(), 4u);
    // Byte order: 0x85, then 0x90 (Shift-JIS 雪), then 0xE5 (UTF-8 夏).
    EXPECT_EQ(objects[0]["path"], "\\x85@.pi");
    EXPECT_EQ(from_hex(objects[0]["path_hex"]), "\x85\x40.pi");
    // A Shift-JIS name converted exactly still is not its own bytes.
    EXPECT_EQ(objects[1]["path"], "雪.pi");
    EXPECT_EQ(from_hex(objects[1]["path_hex"]), sjis("雪") + ".pi");
    EXPECT_EQ(objects[2]["path"], "夏の花.pi");
    // Null says that the path, written in UTF-8, is the file's exact name. Of the four names this
    // one alone qualifies.
    EXPECT_TRUE(objects[2]["path_hex"].is_null());
    EXPECT_EQ(objects[3]["path"], "sub/雪.PI");
    EXPECT_EQ(from_hex(objects[3]["path_hex"]), "sub/" + sjis("雪") + ".PI");
}

// Nothing in a line can drive a terminal that shows it: the C0 controls,
// DEL and the C1 controls are escaped in every string, names included, and
// read back as the texts they stand for.
TEST(Json, ControlCharactersAreEscapedInEveryString) {
    TempDir dir;
    PiFields f;
    f.comment = "User:\x08\x1b]0;title\x07\r\nclear\x1b[2J\x7f";
    f.hidden = "\x1b]52;c;QQ==\x07";
    // The bytes C2 9B are U+009B, the last-but-four of the C1 controls, which end at U+009F. C2 A0
    // is the first character behind them and must stay as it is, so the name tests both sides of
    // that border.
    const Bytes name = "n\x1b\xc2\x9b\xc2\xa0.pi";  // UTF-8: ESC, CSI, then a no-break space
    dir.write(name, pi_file(f));
    const RunResult r = run_kelvo(dir.path(), {"--json", "*"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Looks for the raw bytes in the output itself, since a JSON parser would undo the escapes.
    // The line feed is not in the list because it ends each line.
    for (const char* raw : {"\x1b", "\x07", "\x08", "\x7f", "\xc2\x9b", "\r"}) {
        EXPECT_EQ(r.out.find(raw), Bytes::npos) << "raw " << hex(raw) << " in " << r.out;
    }
    for (const char* escaped : {R"("path":"n\u001b\u009b)" "\xc2\xa0" R"(.pi")",
                                R"("user_name":"\b\u001b]0;title\u0007")",
                                R"("comment":"clear\u001b[2J\u007f")",
                                R"("hidden_comment":"\u001b]52;c;QQ==\u0007")"}) {
        EXPECT_NE(r.out.find(escaped), Bytes::npos) << escaped << " not in " << r.out;
    }
    const json object = only_object(r);
    EXPECT_EQ(object["path"], name);
    EXPECT_EQ(object["user_name"], "\x08\x1b]0;title\x07");
    EXPECT_EQ(object["comment"], "clear\x1b[2J\x7f");
}

// What a consumer does with each line: open path_hex when it is there,
// else path. Every listed file opens, and it is the file listed.
TEST(Json, EveryListedPathOpens) {
    TempDir dir;
    const std::vector<Bytes> names = {sjis("夏の花") + ".pi", "夏の花2.pi", "\x85\x40.pi",
                                      "ascii.pi", "esc\x1b[2J.pi", "c1\xc2\x9b.pi"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        PiFields f;
        // The number marks the file, so that its content can be recognised below. With ten names
        // or more, "file 1" would also be found in "file 10" and the check would lose its force.
        f.comment = "file " + std::to_string(i);
        dir.write(names[i], pi_file(f));
    }
    const RunResult r = run_kelvo(dir.path(), {"--json", "*"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<json> objects = json_lines(r.out);
    ASSERT_EQ(objects.size(), names.size());
    std::vector<Bytes> opened;
    for (const json& object : objects) {
        const Bytes path = object["path_hex"].is_null() ? object["path"].get<std::string>()
                                                        : from_hex(object["path_hex"]);
        const Bytes bytes = dir.read(path);
        EXPECT_EQ(bytes.substr(0, 2), "Pi") << path;
        // Opening a Pi file is not enough: the comment in the object must be in the bytes just
        // read, so a path attached to another file's object fails.
        EXPECT_NE(bytes.find(object["comment"].get<std::string>()), Bytes::npos) << path;
        opened.push_back(path);
    }
    std::vector<Bytes> sorted = names;
    // std::string compares its characters as unsigned bytes, so names that begin with 0x85 or 0xE5
    // sort behind the ASCII ones, the order in which the listing is expected.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(opened, sorted);
}

TEST(Json, MagHeaders) {
    // Letter case does not count in a MAG name either: "flower" finds FLOWER.MAG.
    const RunResult r = run_kelvo(SAMPLES, {"--json", "-lmflower"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(only_object(r), with_file_facts(json::parse(R"({
        "format": "mag", "path": "FLOWER.MAG", "path_hex": null,
        "width": 640, "height": 400, "colors": 16,
        "dot_ratio": {"vertical": 2, "horizontal": 1},
        "saver": "MPS ", "saver_hex": null, "start": {"x": 8, "y": 4},
        "rectangle": {"left": 8, "top": 4, "right": 647, "bottom": 403},
        "user_name": "HANAKO", "user_name_hex": null,
        "comment": "MAGから取ったコメント", "comment_hex": null,
        "palette": ["#07000e", "#1c1523", "#312a38", "#463f4d", "#5b5462", "#706977",
                    "#857e8c", "#9a93a1", "#afa8b6", "#c4bdcb", "#d9d2e0", "#eee7f5",
                    "#03fc0a", "#18111f", "#2d2634", "#423b49"]})"),
                                              SAMPLES + "/FLOWER.MAG"));

    TempDir dir;
    MagFields wide;  // 256 colours, no user name, a broken comment
    // In a MAG file this bit means 256 colours; in a Pi file the same value means that there is no
    // palette.
    wide.mode = 0x80;
    wide.user = sjis(">謎<");
    wide.comment = "a\xFD" "b";
    wide.start_x = 10;
    wide.start_y = 20;
    // A MAG header gives both corners, and the size follows from them: 649 - 10 + 1 = 640 and 419
    // - 20 + 1 = 400.
    wide.end_x = 649;
    wide.end_y = 419;
    dir.write("A.MAG", mag_file(wide));
    MagFields backwards;  // the end before the start
    backwards.start_x = 100;
    // The width becomes 49 - 100 + 1 = -50 and is shown as it is, without an error.
    backwards.end_x = 49;
    dir.write("B.MAG", mag_file(backwards));
    const RunResult m = run_kelvo(dir.path(), {"--json", "-lm*"});
    EXPECT_EQ(m.status, 0);
    const std::vector<json> objects = json_lines(m.out);
    ASSERT_EQ(objects.size(), 2u);
    const json& a = objects[0];
    EXPECT_EQ(a["path"], "A.MAG");
    EXPECT_EQ(a["colors"], 256);
    EXPECT_EQ(a["palette"].size(), 256u);
    EXPECT_EQ(a["dot_ratio"], (json{{"vertical", 0}, {"horizontal", 0}}));
    EXPECT_TRUE(a["user_name"].is_null());
    EXPECT_EQ(a["comment"], "a\\xFDb");
    EXPECT_EQ(from_hex(a["comment_hex"]), "a\xFD" "b");
    EXPECT_EQ(a["width"], 640);
    EXPECT_EQ(a["height"], 400);
    EXPECT_EQ(a["rectangle"], (json{{"left", 10}, {"top", 20}, {"right", 649}, {"bottom", 419}}));
    const json& b = objects[1];
    EXPECT_EQ(b["user_name"], "TARO");
    EXPECT_EQ(b["width"], -50);
    EXPECT_EQ(b["rectangle"], (json{{"left", 100}, {"top", 0}, {"right", 49}, {"bottom", 399}}));

    // A file that is no MAG file ends the listing with its message.
    dir.write("C.MAG", "MAKI01  and more");
    const RunResult bad = run_kelvo(dir.path(), {"--json", "-lm*"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(json_lines(bad.out).size(), 2u);
    EXPECT_EQ(bad.err, "C.MAG はMAGファイルでない\n");
}

TEST(Json, StandardOutputStaysPureWhenNamesMatchNothing) {
    TempDir dir;
    dir.write("A.PI", pi_file({}));
    dir.write("B.PI", "not a picture");
    // The name that matches nothing stands between others to show that the run goes on, and "a" is
    // given twice because a repeated name is listed again.
    const RunResult r = run_kelvo(dir.path(), {"--json", "a", "b", "nothing", "a"});
    EXPECT_EQ(r.status, 1);
    // The message names the file with the ending .pi that was added to the argument.
    EXPECT_EQ(r.err, "ファイル nothing.pi がみつかりません\n");
    // The run goes on behind the name that matched nothing.
    const std::vector<json> objects = json_lines(r.out);
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0]["read_end"], "ok");
    EXPECT_EQ(objects[1]["read_end"], "not_pi");
    EXPECT_EQ(objects[2]["path"], "A.PI");
}

TEST(Json, StandardOutputStaysPureWhenAFileCannotBeOpened) {
    // Root is needed to start the program as another user, and root itself could read a file of
    // mode 0000, so the fault would not occur.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run kelvo as an unprivileged user";
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    for (const std::string name : {"A.PI", "B.PI", "C.PI"}) {
        dir.write(name, pi_file({}));
        ::chmod((dir / name).c_str(), 0644);
    }
    ::chmod((dir / "B.PI").c_str(), 0000);
    RunOptions nobody;
    nobody.as_user = NOBODY;
    const RunResult r = run_kelvo(dir.path(), {"--json", "*"}, nobody);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "B.PI をオープンできません (許可がありません)\n");
    const std::vector<json> objects = json_lines(r.out);
    // The locked file gets a message but no object, and the listing goes on to C.PI.
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0]["path"], "A.PI");
    EXPECT_EQ(objects[1]["path"], "C.PI");
}

TEST(Json, TheSameWhateverKelvoEncodingSays) {
    TempDir dir;
    PiFields f;
    // Names and texts in both encodings, and one byte that is valid in neither role, so that a
    // conversion depending on the variable would change the output.
    f.comment = "User:" + sjis("花子") + "\r\n" + sjis("春") + "\xFD";
    dir.write(sjis("雪") + ".pi", pi_file(f));
    dir.write("夏.pi", pi_file(f));
    for (const Args& args : {Args{"--json", "*", "nothing"}, Args{"--json", "*"},
                             Args{"--json", "-lmFLOWER"}, Args{"--json", "-x"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        // The MAG case needs FLOWER.MAG, which is in the samples and not in the temporary folder.
        const std::string where = args[1] == "-lmFLOWER" ? SAMPLES : dir.path();
        const RunResult unset = run_kelvo(where, args);
        // The unknown option -x is the one case without objects. This keeps the comparisons below
        // from passing on empty outputs.
        EXPECT_EQ(json_lines(unset.out).empty(), args[1] == "-x");
        for (const std::string encoding : {"utf-8", "sjis", "shift_jis"}) {
            RunOptions options;
            options.env = {{"KELVO_ENCODING", encoding}};
            const RunResult r = run_kelvo(where, args, options);
            EXPECT_EQ(r.out, unset.out) << encoding;
            EXPECT_EQ(r.err, unset.err) << encoding;
            EXPECT_EQ(r.status, unset.status) << encoding;
        }
    }
}

// Under --json even the help and version texts leave standard output empty, with status 0 because
// they were asked for; option errors give 1. The order of --json and the other option makes no
// difference to this.
TEST(Json, OtherTextsGoToStandardErrorInUtf8) {
    struct Case {
        Args args;
        int status;
        std::string err;  // its first line
    };
    const std::vector<Case> cases = {
        {{"--json", "-?"}, 0, BANNER},
        {{"--help", "--json"}, 0, BANNER},
        {{"--json", "--version"}, 0, "Kelvo v" + VERSION},
        {{"--json", "-x", "flower"}, 1, "kelvo:オプションがおかしい(-? または - で説明を表示)"},
        {{"--json"}, 1, "kelvo:ファイル名が指定されていない"},
        {{"--json", "-t"}, 1, "kelvo:ファイル名が指定されていない"},
    };
    // In Japanese, whose texts are those of the Shift-JIS side.
    RunOptions japanese;
    japanese.env = {{"LANG", "ja_JP.UTF-8"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const RunResult r = run_kelvo(SAMPLES, c.args, japanese);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        // The first line is enough to tell the texts apart. Where there is no line feed, find
        // gives npos and the whole text is compared.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err);
    }
    // An unknown KELVO_ENCODING is refused, in UTF-8 all the same.
    RunOptions odd;
    // The value is given in Shift-JIS, and the message must show it converted to UTF-8.
    odd.env = {{"KELVO_ENCODING", sjis("雪")}};
    const RunResult r = run_kelvo(SAMPLES, {"--json", "*"}, odd);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("kelvo: KELVO_ENCODING=雪 is not known")) << r.err;
}

TEST(Json, EditOptionsAreRefusedBeforeAnyFileIsTouched) {
    const std::string refused = "kelvo: --json はヘッダを変更するオプションといっしょには使えません\n";
    // Includes edits joined with -l or -t, which do not turn them into mere reports, and the MAG
    // listings by -lm without a name or with one that stand for edits when a Pi name follows.
    const std::vector<Args> edits = {
        {"-uX"}, {"-u"},     {"-hX"},       {"-h"},        {"-iAB"},  {"-n2,1"},
        {"-n"},  {"-o1,2"},  {"-k"},        {"-p"},        {"-pB"},   {"-p-"},
        {"-8"},  {"-cC.TXT"}, {"-m"},       {"-mFLOWER"},  {"-lm"},   {"-lmFLOWER"},
        {"=new comment"},    {"\"new"},     {"-uX", "-l"}, {"-uX", "-t"}, {"-z0", "-k"}};
    for (const Args& edit : edits) {
        SCOPED_TRACE(::testing::PrintToString(edit));
        TempDir dir;
        dir.write("FLOWER.PI", pi_file({}));
        // The files that options such as -mFLOWER and -cC.TXT name are there, so the refusal can't
        // come from a missing file.
        dir.write("FLOWER.MAG", mag_file({}));
        dir.write("B.RGB", Bytes(48, '\x01'));
        dir.write("C.TXT", "text\n");
        const auto before = dir.snapshot();
        Args args = {"--json", "flower"};
        args.insert(args.begin() + 1, edit.begin(), edit.end());
        // "=" takes everything behind it as the comment, so it has to come last; put before
        // "flower" it would swallow the name.
        if (edit[0].starts_with('=')) args = {"--json", "flower", edit[0]};
        // The answer "y" is ready on standard input: if an edit got as far as asking, it would be
        // carried out and show in the snapshot.
        const RunResult r = run_kelvo(dir.path(), args, RunOptions{.input = "y\n"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, refused);
        EXPECT_EQ(dir.snapshot(), before);
    }
}

TEST(Json, ReportModesGiveWayAndRgbFilesAreWritten) {
    TempDir dir;
    dir.write("A.PI", pi_file({}));
    PiFields sky;
    sky.planes = 8;
    dir.write("S.PI", pi_file(sky));
    const RunResult plain = run_kelvo(dir.path(), {"--json", "*"});
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(json_lines(plain.out).size(), 2u);
    for (const std::string mode : {"-t", "-d", "-l"}) {
        // The report mode stands before --json and still has no effect: the output is byte for
        // byte that of the plain run.
        const RunResult r = run_kelvo(dir.path(), {mode, "--json", "*"});
        EXPECT_EQ(r.out, plain.out) << mode;
        EXPECT_EQ(r.status, 0);
    }
    EXPECT_FALSE(dir.exists("A.RGB"));
    // -r keeps its effect beside --json, with nothing added to standard output. The file it writes
    // holds 16 entries of 3 bytes, 48 in all.
    const RunResult r = run_kelvo(dir.path(), {"--json", "-r", "*"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, plain.out);
    EXPECT_TRUE(dir.exists("A.RGB"));
    EXPECT_FALSE(dir.exists("S.RGB"));  // 256 colours: no .RGB file
    EXPECT_EQ(dir.read("A.RGB").size(), 48u);
}

TEST(Json, ObjectsComeInTheOrderOfTheReports) {
    TempDir dir;
    for (const std::string name : {"b2.pi", "a.PI", "B1.pi", "c.Pi"}) dir.write(name, pi_file({}));
    // The order of the arguments wins over that of the names: c, then what b* matches, then a.
    // Within b*, B1 comes before b2 whether letter case counts or not.
    const RunResult r = run_kelvo(dir.path(), {"--json", "c", "b*", "a"});
    std::vector<std::string> paths;
    for (const json& object : json_lines(r.out)) paths.push_back(object["path"]);
    EXPECT_EQ(paths, (std::vector<std::string>{"c.Pi", "B1.pi", "b2.pi", "a.PI"}));
}

TEST(Json, AnArgumentBehindEqualsIsPartOfTheComment) {
    // "=" takes the rest of the line as the comment, "--json" included: an
    // ordinary edit, answered no here.
    TempDir dir;
    dir.write("A.PI", pi_file({}));
    // No JSON comes out of this run: --json was taken into the comment, joined by a space, and the
    // prompt appears in Shift-JIS as in any ordinary edit.
    const RunResult r = run_kelvo(dir.path(), {"a", "=x", "--json"}, RunOptions{.input = "n\n"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(sjis("コメント:x --json")), Bytes::npos);
}

TEST(Json, AFullStandardOutputEndsTheRunWithStatusOne) {
    TempDir dir;
    // Numbers from 100 give every name three digits. With 200 objects the output is large, and the
    // exact comparison below asks for a single message, not one for each file.
    for (int i = 0; i < 200; ++i) dir.write("P" + std::to_string(100 + i) + ".PI", pi_file({}));
    RunOptions options;
    // On Linux, writing to /dev/full fails as on a disk without space, which is the reason the
    // message gives in brackets.
    options.stdout_to = Stdout::dev_full;
    const RunResult r = run_kelvo(dir.path(), {"--json", "*"}, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kelvo: 標準出力に書き込めません (デバイスに空き領域がありません)\n");
}

}  // namespace
}  // namespace kelvo::testing
