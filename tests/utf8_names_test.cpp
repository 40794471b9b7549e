// UTF-8 file names as a user on a UTF-8 system has them (archives unpacked
// with their names converted): found by every pattern, split at their
// directory, and looked up in any ASCII letter case, while Shift-JIS names
// beside them keep their own reading. The listings print the name bytes as
// they are stored.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace kelvo::testing {
namespace {

using Args = std::vector<std::string>;

const Bytes BRIEF_HEADING =
    "FileName Col Size      Dot   Save ExSz\n"
    "-------- --- --------- ----- ---- ---- --------------------------------------\n";
const Bytes COMMENTS_HEADING =
    "FileName UserName           Comment\n"
    "-------- ------------------ -------------------------------------------------\n";

Bytes not_found(const std::string& pattern) {
    return sjis("ファイル ") + pattern + sjis(" がみつかりません\n");
}

// The brief row of a default PiFields file; the name column is 8 bytes wide.
Bytes row(std::string name) {
    if (name.size() < 8) name.resize(8, ' ');
    return name + "  16  640*400   0:0  TEST    0 (0,0)-(639,399)\n";
}

// The comment table's row: name 8 bytes wide, user 18.
Bytes comment_row(std::string name, std::string user, const std::string& comment) {
    if (name.size() < 8) name.resize(8, ' ');
    if (user.size() < 18) user.resize(18, ' ');
    return name + " " + user + " " + comment + "\n";
}

Bytes rows(const std::vector<std::string>& names) {
    Bytes out = BRIEF_HEADING;
    for (const std::string& name : names) out += row(name);
    return out;
}

void put(const TempDir& dir, const std::string& name, const Bytes& bytes) {
    std::filesystem::create_directories(std::filesystem::path(dir / name).parent_path());
    dir.write(name, bytes);
}

// Read as Shift-JIS, the last byte of ら (E3 82 89) takes the '.' behind it
// and the last byte of 夏 (E5 A4 8F) the '*' or '/' behind it.
TEST(Utf8Names, AStarFindsAllFiveNames) {
    TempDir dir;
    for (const char* name : {"abc.pi", "夏の花.pi", "海辺の町.pi", "さくら.pi", "ﾅｺﾙﾙ.pi"}) {
        dir.write(name, pi_file({}));
    }
    // In byte order: a (61), さ (E3), 夏 (E5), 海 (E6), ﾅ (EF).
    const std::vector<std::string> five = {"abc", "さくら", "夏の花", "海辺の町", "ﾅｺﾙﾙ"};
    for (const Args& args : {Args{"*"}, Args{"-t", "*"}, Args{"*.PI"}, Args{"*.*"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const RunResult r = run_kelvo(dir.path(), args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, rows(five));
    }
    const RunResult r = run_kelvo(dir.path(), {"-d", "*"});
    EXPECT_EQ(r.status, 0);
    Bytes comments = COMMENTS_HEADING;
    for (const std::string& name : five) comments += comment_row(name, "", "");
    EXPECT_EQ(r.out, comments);
}

// One folder of ASCII, Shift-JIS and UTF-8 names; each pattern and each name
// is read by its own rule. "\x89\xc4" is 夏 and "\x89\xd4" 花 in Shift-JIS,
// "\xb1" a half-width ｱ.
TEST(Utf8Names, PatternsOverAMixedFolder) {
    TempDir dir;
    const std::vector<std::string> files = {
        "abc.pi",   "夏の花.pi", "海辺の町.pi",       "さくら.pi", "ﾅｺﾙﾙ.pi", "花.pi",
        "夏photo.pi", "\x89\xc4.pi", "\x89\xd4\x89\xce.pi", "\x83\x5c.pi", "\xb1.pi"};
    for (const std::string& name : files) dir.write(name, pi_file({}));
    struct Case {
        Args args;
        std::vector<std::string> found;
        int status = 0;
        Bytes missing;  // the pattern of the not-found message
    };
    const std::vector<Case> cases = {
        {{"夏*"}, {"夏photo", "夏の花"}},
        {{"夏の*"}, {"夏の花"}},
        // '?' is one character, three bytes in UTF-8 or two in Shift-JIS.
        {{"?"}, {"\x83\x5c", "\x89\xc4", "\xb1", "花"}},
        {{"???"}, {"abc", "さくら", "夏の花"}},
        {{"?の?"}, {"夏の花"}},
        // A set of kanji, its negation, and ranges by code point.
        {{"[夏海]*"}, {"夏photo", "夏の花", "海辺の町"}},
        {{"[夏海]?の*"}, {"海辺の町"}},
        {{"[^夏海ﾅa]*"}, {"\x83\x5c", "\x89\xc4", "\x89\xd4\x89\xce", "\xb1", "さくら", "花"}},
        {{"[あ-ん]*"}, {"さくら"}},
        {{"[ｦ-ﾟ]*"}, {"ﾅｺﾙﾙ"}},
        {{"[一-龠]*"}, {"夏photo", "夏の花", "海辺の町", "花"}},
        // Shift-JIS patterns as before.
        {{"\x89\xc4"}, {"\x89\xc4"}},
        {{"\x89\xd4*"}, {"\x89\xd4\x89\xce"}},
        {{"[\x81\x40-\x9f\xfc]"}, {"\x83\x5c", "\x89\xc4"}},
        // Without wildcards: the name in any ASCII letter case.
        {{"夏の花"}, {"夏の花"}},
        {{"さくら.PI"}, {"さくら"}},
        {{"夏PHOTO"}, {"夏photo"}},
        {{"夏Photo.pic"}, {"夏photo"}},
        {{"冬*"}, {}, 1, "冬*.pi"},
        {{"夏の"}, {}, 1, "夏の.pi"},
        {{"[夏"}, {}, 1, "[夏.pi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const RunResult r = run_kelvo(dir.path(), c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, rows(c.found) + (c.status == 0 ? "" : not_found(c.missing)));
    }
}

TEST(Utf8Names, DirectoryWithAUtf8Name) {
    TempDir dir;
    HeaderFields fields;
    fields.user = "ME";
    fields.comment = "summer";
    put(dir, "夏/花.pi", pi_file(pi_fields(fields)));
    put(dir, "夏/abc.pi", pi_file({}));
    put(dir, "さくら/ら.pi", pi_file({}));
    struct Case {
        Args args;
        Bytes out;
    };
    const std::vector<Case> cases = {
        {{"夏/*"}, BRIEF_HEADING + row("abc") + row("花")},
        {{"夏/?"}, BRIEF_HEADING + row("花")},
        {{"夏/花"}, BRIEF_HEADING + row("花")},
        {{"さくら/*"}, BRIEF_HEADING + row("ら")},
        {{"-d", "夏/[花]"}, COMMENTS_HEADING + comment_row("花", "ME", "summer")},
        // The detailed block shows the directory part as typed.
        {{"-l", "夏/花"}, detail_block("[FILE]", "夏/花.pi", fields)},
        {{"-l", "./夏/花.PI"}, detail_block("[FILE]", "./夏/花.pi", fields)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const RunResult r = run_kelvo(dir.path(), c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
    }
}

// A MAG file, an RGB file and a comment file are opened in another ASCII
// letter case when no file of exactly the name built exists. Read as
// Shift-JIS, the 8F of 夏 would take the letter behind it, which must then
// match exactly.
TEST(Utf8Names, FilesTakenInAnyLetterCase) {
    Bytes rgb;
    for (int i = 0; i < 48; ++i) rgb += static_cast<char>((i * 7 + 3) & 0x0F);
    Bytes loaded;
    for (const char c : rgb) loaded += static_cast<char>((static_cast<unsigned char>(c) << 4) & 0xFF);

    struct Case {
        const char* title;
        Args edit;
        std::string file;  // stored beside the image
        Bytes content;
        Bytes listing;  // "-d 夏photo" after the edit
    };
    const std::vector<Case> cases = {
        {"-m reads the image's MAG file", {"-m"}, "夏PHOTO.MAG", mag_file({}),
         COMMENTS_HEADING + comment_row("夏photo", "TARO", "hello")},
        {"-mNAME", {"-m夏Memo"}, "夏memo.mag", mag_file({}),
         COMMENTS_HEADING + comment_row("夏photo", "TARO", "hello")},
        {"-c reads the comment file", {"-c夏memo.txt"}, "夏MEMO.TXT", "line one\nline two\n",
         COMMENTS_HEADING + comment_row("夏photo", "", "line one\r")},
        {"-p reads the RGB file", {"-p夏colors"}, "夏Colors.rgb", rgb,
         COMMENTS_HEADING + comment_row("夏photo", "", "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        dir.write("夏photo.pi", pi_file({}));
        dir.write(c.file, c.content);
        Args args = c.edit;
        args.insert(args.end(), {"-z0", "-b", "夏photo"});
        const RunResult edit = run_kelvo(dir.path(), args);
        EXPECT_EQ(edit.status, 0);
        EXPECT_EQ(edit.out, "");
        const RunResult listing = run_kelvo(dir.path(), {"-d", "夏photo"});
        EXPECT_EQ(listing.status, 0);
        EXPECT_EQ(listing.out, c.listing);
    }
    // The palette as loaded, byte for byte.
    TempDir dir;
    dir.write("夏photo.pi", pi_file({}));
    dir.write("夏Colors.rgb", rgb);
    ASSERT_EQ(run_kelvo(dir.path(), {"-p夏colors", "-z0", "-b", "夏photo"}).status, 0);
    PiFields after;
    after.palette = loaded;
    EXPECT_EQ(dir.read("夏photo.pi"), pi_file(after));
}

}  // namespace
}  // namespace kelvo::testing
