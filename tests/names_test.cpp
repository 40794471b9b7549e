// File names: extensions, the bare name, and opening a built name when the
// file on disk differs from it in letter case.
#include <gtest/gtest.h>

#include <sys/stat.h>  // mkdir
#include <unistd.h>    // dup, dup2, chdir, getcwd, symlink

#include <cstdio>
#include <string>
#include <vector>

#include "names/chars.h"
#include "names/names.h"
#include "names/open.h"
#include "support/fixtures.h"

namespace kelvo::names {
namespace {

using kelvo::testing::sjis;
using kelvo::testing::TempDir;

TEST(MakeName, ReplacesTheExtensionOfTheFilePart) {
    struct Case {
        std::string name;
        std::string extension;
        std::string expected;
    };
    const std::string long_name(5000, 'n');
    const std::string long_dir = std::string(3000, 'd') + ".d/";
    const std::vector<Case> cases = {
        {"x", "pi", "x.pi"},
        {"x.pic", "pi", "x.pi"},
        {"x.", "pi", "x.pi"},
        {"x.y.z", "pi", "x.y.pi"},
        {"X.PI", "pi", "X.pi"},
        {"dir.d/x", "pi", "dir.d/x.pi"},
        {"dir.d/x.y", "pi", "dir.d/x.pi"},
        {"../x", "pi", "../x.pi"},
        {"./x", "pi", "./x.pi"},
        {"../../x", "pi", "../../x.pi"},
        {".x", "pi", ".x.pi"},
        {"..x", "pi", "..x.pi"},
        {".x.y", "pi", ".x.pi"},
        {"dir/.x", "pi", "dir/.x.pi"},
        {"dir/..x", "pi", "dir/..x.pi"},
        {"a:x", "pi", "a:x.pi"},
        {".\\x", "pi", ".\\x.pi"},
        {"..\\x", "pi", "..\\x.pi"},
        {"a\\b.c\\x", "pi", "a\\b.pi"},  // '\' is part of the name
        {"*", "pi", "*.pi"},
        {"*.*", "pi", "*.pi"},
        {"pic*", "pi", "pic*.pi"},
        {"\x88\x9f.txt", "pi", "\x88\x9f.pi"},
        {"PIC1.PI", "$$$", "PIC1.$$$"},
        {"dir.d/PIC1.PI", "BAK", "dir.d/PIC1.BAK"},
        {"PIC1", "RGB", "PIC1.RGB"},
        // An empty extension removes the old one.
        {"x.pi", "", "x"},
        {"x", "", "x"},
        {"x.", "", "x"},
        {"x.y.z", "", "x.y"},
        {"dir.d/x", "", "dir.d/x"},
        {".x", "", ".x"},
        {"../x.pi", "", "../x"},
        // Nothing is cut, however long the name.
        {long_name, "pi", long_name + ".pi"},
        {long_name + ".txt", "pi", long_name + ".pi"},
        {long_dir + long_name, "pi", long_dir + long_name + ".pi"},
        {long_dir + long_name, "", long_dir + long_name},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("name \"" + c.name.substr(0, 40) + "\" (" + std::to_string(c.name.size()) +
                     " bytes) extension \"" + c.extension + "\"");
        EXPECT_EQ(make_name(c.name, c.extension), c.expected);
    }
}

TEST(HasExtension, ComparesTheFilePartsExtensionWithoutCase) {
    struct Case {
        std::string name;
        std::string extension;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"a.MAG", "MAG", true},
        {"a.mag", "MAG", true},
        {"FOO.Mag", "MAG", true},
        {"dir/x.y.rgb", "RGB", true},
        {"a.MAGX", "MAG", false},
        {"a.MA", "MAG", false},
        {"aMAG", "MAG", false},
        {"a", "MAG", false},
        {"dir.mag/x", "MAG", false},
        {".mag", "MAG", false},
        {"..mag", "MAG", false},
        {"dir/.mag", "MAG", false},
        {"x..mag", "MAG", true},
        {"a.pi", "MAG", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("name \"" + c.name + "\" extension \"" + c.extension + "\"");
        EXPECT_EQ(has_extension(c.name, c.extension), c.expected);
    }
}

TEST(BaseName, FollowsTheLastSlashOutsideDoubleByteCharacters) {
    struct Case {
        std::string name;
        std::string base;
        std::string bare;
    };
    const std::vector<Case> cases = {
        {"dir/PIC", "PIC", "PIC"},
        {"PIC", "PIC", "PIC"},
        {"a/b/c.pi", "c.pi", "c"},
        {"/x.pi", "x.pi", "x"},
        {"dir/", "", ""},
        {"a:PIC.PI", "a:PIC.PI", "a:PIC"},
        {"A:\\DIR\\PIC.PI", "A:\\DIR\\PIC.PI", "A:\\DIR\\PIC"},
        {"dir.d/x", "x", "x"},
        {"../x.pi", "x.pi", "x"},
        {"dir/.x.pi", ".x.pi", ".x"},
        {"\x88\x9f/x.pi", "x.pi", "x"},
        {"\x83\x5c/x.pi", "x.pi", "x"},
        {"dir/\x83\x5c.pi", "\x83\x5c.pi", "\x83\x5c"},
        // A '/' right behind a lead byte is that character's second byte.
        {"dir/\x81/x.pi", "\x81/x.pi", "\x81/x"},
        {"\x81/x", "\x81/x", "\x81/x"},
        {"a/\x81//x", "x", "x"},
        {"a/\x81", "\x81", "\x81"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("name \"" + c.name + "\"");
        EXPECT_EQ(base_name(c.name), c.base);
        EXPECT_EQ(bare_name(c.name), c.bare);
    }
}

// A name that is UTF-8 through and through is split at its last '/': the
// last byte of 夏 (E5 A4 8F) or of ら (E3 82 89) is no lead byte there.
TEST(BaseName, UsesTheLastSlashOfAUtf8Name) {
    struct Case {
        std::string name;
        std::string directory;
        std::string base;
        std::string bare;
    };
    const std::vector<Case> cases = {
        {"夏/花.pi", "夏/", "花.pi", "花"},
        {"さくら/夏の花.pi", "さくら/", "夏の花.pi", "夏の花"},
        {"a/夏/b.pi", "a/夏/", "b.pi", "b"},
        {"夏/", "夏/", "", ""},
        {"夏.d/x", "夏.d/", "x", "x"},
        {"ﾅｺﾙﾙ.pi", "", "ﾅｺﾙﾙ.pi", "ﾅｺﾙﾙ"},
        {"/夏.pi", "/", "夏.pi", "夏"},
        // Not valid UTF-8 (a Shift-JIS byte at the end): read as Shift-JIS,
        // and the 0x8F of 夏 takes the '/' behind it as its second byte.
        {"夏/花\x83\x5c.pi", "", "夏/花\x83\x5c.pi", "夏/花\x83\x5c"},
        // The Shift-JIS 夏 (89 C4) before a '/'.
        {"\x89\xc4/\x89\xd4.pi", "\x89\xc4/", "\x89\xd4.pi", "\x89\xd4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("name \"" + c.name + "\"");
        EXPECT_EQ(directory_part(c.name), c.directory);
        EXPECT_EQ(base_name(c.name), c.base);
        EXPECT_EQ(bare_name(c.name), c.bare);
    }
}

TEST(SameNameIgnoringCase, FoldsEveryAsciiLetterOfAUtf8Name) {
    struct Case {
        std::string a;
        std::string b;
        bool same;
    };
    const std::vector<Case> cases = {
        // Read as Shift-JIS, the 8F of 夏 would take the letter behind it.
        {"夏photo.mag", "夏PHOTO.MAG", true},
        {"さくらb.rgb", "さくらB.RGB", true},
        {"夏photo.mag", "夏photo.mag", true},
        {"夏photo.mag", "夏phot0.mag", false},
        {"夏.mag", "花.mag", false},
        {"ｱ.mag", "ｲ.MAG", false},
        // Shift-JIS names as before: 83 61 and 83 41 are two characters.
        {"\x83\x61" "b.mag", "\x83\x61" "B.MAG", true},
        {"\x83\x61.mag", "\x83\x41.mag", false},
        {"abc", "ABC", true},
        {"abc", "ABCD", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("names \"" + c.a + "\" and \"" + c.b + "\"");
        EXPECT_EQ(same_name_ignoring_case(c.a, c.b), c.same);
        EXPECT_EQ(same_name_ignoring_case(c.b, c.a), c.same);
    }
}

TEST(Chars, ShiftJisReadsOneCharacter) {
    struct Case {
        std::string text;
        std::size_t position;
        std::uint32_t code;
        std::size_t next;
    };
    const std::vector<Case> cases = {
        {"A", 0, 'A', 1},
        {"A\x88\x9f", 1, 0x889F, 3},
        {"\x80" "A", 0, 0x80, 1},
        {"\x81" "A", 0, 0x8141, 2},
        {"\x9f" "A", 0, 0x9F41, 2},
        {"\xa0" "A", 0, 0xA0, 1},
        {"\xdf" "A", 0, 0xDF, 1},
        {"\xe0" "A", 0, 0xE041, 2},
        {"\xfc\xfc", 0, 0xFCFC, 2},
        {"\xfd" "A", 0, 0xFD, 1},
        {"\xff", 0, 0xFF, 1},
        {"\x83\x5c", 0, 0x835C, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\" at " + std::to_string(c.position));
        const Char f = fetch_char(c.text, c.position, TextRule::shift_jis);
        EXPECT_EQ(f.code, c.code);
        EXPECT_EQ(f.next, c.next);
    }
    // The end of the text, and a lead byte with nothing behind it, read as
    // the end.
    EXPECT_EQ(fetch_char("", 0, TextRule::shift_jis).code, 0u);
    EXPECT_EQ(fetch_char("AB", 2, TextRule::shift_jis).code, 0u);
    EXPECT_EQ(fetch_char("\x88", 0, TextRule::shift_jis).code, 0u);
    EXPECT_EQ(fetch_char("A\xfc", 1, TextRule::shift_jis).code, 0u);
}

// A walk gives every character with the bytes it takes up; a lead byte cut
// off by the end comes last, with code 0, and only then does the text end
// inside a character.
TEST(Chars, AWalkCoversEveryByteOnce) {
    struct Step {
        std::uint32_t code;
        std::size_t at;
        std::size_t next;
    };
    struct Case {
        std::string text;
        TextRule rule;
        std::vector<Step> steps;
        bool cut;
    };
    const std::vector<Case> cases = {
        {"", TextRule::shift_jis, {}, false},
        {"a/", TextRule::shift_jis, {{'a', 0, 1}, {'/', 1, 2}}, false},
        {"\x83\x5c/", TextRule::shift_jis, {{0x835C, 0, 2}, {'/', 2, 3}}, false},
        {"\x81/", TextRule::shift_jis, {{0x812F, 0, 2}}, false},
        {"\xb1\x88", TextRule::shift_jis, {{0xB1, 0, 1}, {0, 1, 2}}, true},
        {std::string("A\0", 2), TextRule::shift_jis, {{'A', 0, 1}, {0, 1, 2}}, false},
        {"a夏", TextRule::utf8, {{'a', 0, 1}, {UTF8_CODE_BASE + 0x590F, 1, 4}}, false},
        {"夏", TextRule::shift_jis, {{0xE5A4, 0, 2}, {0, 2, 3}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\"");
        std::vector<Step> steps;
        for (const CharAt ch : CharWalk(c.text, c.rule)) {
            EXPECT_EQ(ch.size(), ch.next - ch.at);
            steps.push_back({ch.code, ch.at, ch.next});
        }
        ASSERT_EQ(steps.size(), c.steps.size());
        for (std::size_t i = 0; i < steps.size(); ++i) {
            EXPECT_EQ(steps[i].code, c.steps[i].code) << "step " << i;
            EXPECT_EQ(steps[i].at, c.steps[i].at) << "step " << i;
            EXPECT_EQ(steps[i].next, c.steps[i].next) << "step " << i;
        }
        EXPECT_EQ(ends_inside_char(c.text, c.rule), c.cut);
    }
    // A walk may start inside the text.
    std::vector<std::uint32_t> codes;
    for (const CharAt ch : CharWalk("ab\x88\x9f", TextRule::shift_jis, 1)) codes.push_back(ch.code);
    EXPECT_EQ(codes, (std::vector<std::uint32_t>{'b', 0x889F}));
}

// Which rule reads a text, and the codes its characters get.
TEST(Chars, Utf8ThroughAndThroughIsReadAsUtf8) {
    struct Case {
        std::string text;
        TextRule rule;
    };
    const std::vector<Case> cases = {
        {"", TextRule::shift_jis},
        {"abc.pi", TextRule::shift_jis},  // ASCII reads alike either way
        {"夏の花.pi", TextRule::utf8},
        {"ﾅｺﾙﾙ.pi", TextRule::utf8},
        {"é", TextRule::utf8},
        {"\xf0\x9f\x98\x80", TextRule::utf8},  // U+1F600, four bytes
        {"\x89\xc4.pi", TextRule::shift_jis},   // Shift-JIS 夏
        {"\xb1\xb2", TextRule::shift_jis},       // half-width ｱｲ in Shift-JIS
        {"夏\x83\x5c", TextRule::shift_jis},     // UTF-8 then Shift-JIS
        {"\xe5\xa4", TextRule::shift_jis},       // a sequence cut short
        {"\xc0\xaf", TextRule::shift_jis},       // an overlong '/'
        {"\xed\xa0\x80", TextRule::shift_jis},  // a surrogate
        {"\xf4\x90\x80\x80", TextRule::shift_jis},  // above U+10FFFF
        {"\x80", TextRule::shift_jis},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\"");
        EXPECT_EQ(rule_of(c.text), c.rule);
    }
    struct CodeCase {
        std::string text;
        std::size_t position;
        TextRule rule;
        std::uint32_t code;
        std::size_t next;
    };
    const std::vector<CodeCase> codes = {
        {"夏", 0, TextRule::utf8, UTF8_CODE_BASE + 0x590F, 3},
        {"a夏", 0, TextRule::utf8, 'a', 1},
        {"a夏", 1, TextRule::utf8, UTF8_CODE_BASE + 0x590F, 4},
        {"é", 0, TextRule::utf8, UTF8_CODE_BASE + 0xE9, 2},
        {"ｱ", 0, TextRule::utf8, UTF8_CODE_BASE + 0xFF71, 3},
        {"\xf0\x9f\x98\x80", 0, TextRule::utf8, UTF8_CODE_BASE + 0x1F600, 4},
        {"夏", 0, TextRule::shift_jis, 0xE5A4, 2},
        {"夏", 2, TextRule::shift_jis, 0, 3},  // 8F, a lead byte at the end
        {"", 0, TextRule::utf8, 0, 0},
    };
    for (const CodeCase& c : codes) {
        SCOPED_TRACE("text \"" + c.text + "\" at " + std::to_string(c.position));
        const Char ch = fetch_char(c.text, c.position, c.rule);
        EXPECT_EQ(ch.code, c.code);
        EXPECT_EQ(ch.next, c.next);
    }
    // Every UTF-8 code lies above every Shift-JIS code.
    EXPECT_GT(UTF8_CODE_BASE + 0x80, 0xFCFFu);
}


std::string content_of(platform::File& file) {
    std::string bytes;
    std::uint8_t buffer[256];
    for (platform::SystemResult<std::size_t> got = file.read(buffer); got && *got > 0;
         got = file.read(buffer)) {
        bytes.append(reinterpret_cast<const char*>(buffer), *got);
    }
    return bytes;
}

TEST(OpenExisting, PrefersTheExactNameThenTheFirstCaseVariant) {
    TempDir root;
    for (const char* name :
         {"a.mag", "A.MAG", "a.MAG", "pic1.mag", "x.Rgb", "X.rgb", "\x83\x61" "b.mag"}) {
        root.write(name, std::string("content of ") + name);
    }
    ::mkdir((root / "DIR").c_str(), 0755);
    root.write("DIR/f.c", "content of DIR/f.c");
    ::symlink("A.MAG", (root / "link.MAG").c_str());
    // A directory of exactly the name is no file to open; its case variant is.
    root.write("p.mag", "content of p.mag");
    ::mkdir((root / "p.MAG").c_str(), 0755);
    struct Case {
        std::string name;
        std::string opened;
    };
    const std::vector<Case> cases = {
        {"a.mag", "a.mag"},
        {"a.MAG", "a.MAG"},
        {"A.MAG", "A.MAG"},
        {"A.mag", "A.MAG"},  // no exact name: "A.MAG" is first in byte order
        {"a.Mag", "A.MAG"},
        {"PIC1.MAG", "pic1.mag"},
        {"pic1.MAG", "pic1.mag"},
        {"x.RGB", "X.rgb"},
        {"x.Rgb", "x.Rgb"},
        {"DIR/F.C", "DIR/f.c"},
        {"LINK.mag", "link.MAG"},
        {"\x83\x61" "B.MAG", "\x83\x61" "b.mag"},  // letters outside the character fold
        {"p.MAG", "p.mag"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("name " + c.name);
        fault::Result<OpenedFile> opened = open_existing(root / c.name);
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->name, root / c.opened);
        EXPECT_EQ(content_of(opened->file),
                  "content of " + (c.opened == "link.MAG" ? "A.MAG" : c.opened));
    }
}

TEST(OpenExisting, RelativeNameOpensInTheCurrentDirectory) {
    TempDir root;
    root.write("pic1.mag", "content");
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir(root.path().c_str()), 0);
    fault::Result<OpenedFile> opened = open_existing("PIC1.MAG");
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->name, "pic1.mag");
    EXPECT_EQ(content_of(opened->file), "content");
    ASSERT_EQ(::chdir(previous), 0);
}

TEST(OpenExisting, MissingFileIsTheOpenFaultOfTheBuiltName) {
    TempDir root;
    root.write("a.mag", "x");
    ::mkdir((root / "sub.mag").c_str(), 0755);
    ::mkdir((root / "dir").c_str(), 0755);
    root.write("dir/b.mag", "x");
    ::symlink("nowhere", (root / "dangling.mag").c_str());
    root.write("\x83\x61.mag", "x");
    const std::vector<std::string> names = {
        "b.mag",         // no such file in any case
        "SUB.MAG",       // only a directory of that name
        "DANGLING.MAG",  // only a link to nothing
        "DIR/b.mag",     // the directory part is not folded
        "nosuch/a.mag",
        "a.ma",
        "\x83\x41.mag",  // 0x83 0x41 and 0x83 0x61 are two different characters
    };
    for (const std::string& name : names) {
        SCOPED_TRACE("name " + name);
        const std::string built = root / name;
        const fault::Result<OpenedFile> opened = open_existing(built);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.fault(), fault::cannot_open(built, ENOENT));
    }
}

}  // namespace
}  // namespace kelvo::names
