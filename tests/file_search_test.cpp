// The file search over real directories: which entries a pattern yields, in
// what order, and how the directory part and the names come back.
#include <gtest/gtest.h>

#include <sys/socket.h>  // socket, bind
#include <sys/stat.h>    // mkdir, mkfifo
#include <sys/un.h>      // sockaddr_un
#include <unistd.h>      // chdir, getcwd, symlink, close

#include <cstdio>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "search/file_search.h"
#include "support/fixtures.h"

namespace kelvo::search {

std::ostream& operator<<(std::ostream& out, SearchResult result) {
    return out << static_cast<int>(result);
}

namespace {

using enum SearchResult;
using kelvo::testing::TempDir;

enum class Kind { file, directory, fifo, socket, link };

struct Entry {
    Kind kind;
    std::string name;    // relative to the scratch directory
    std::string target;  // for links
};

Entry file(std::string name) { return {Kind::file, std::move(name), {}}; }
Entry dir(std::string name) { return {Kind::directory, std::move(name), {}}; }
Entry fifo(std::string name) { return {Kind::fifo, std::move(name), {}}; }
Entry socket_at(std::string name) { return {Kind::socket, std::move(name), {}}; }
Entry link(std::string name, std::string target) {
    return {Kind::link, std::move(name), std::move(target)};
}

void check(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Creates the entry, and the directories above it as needed.
void make(const TempDir& root, const Entry& entry) {
    for (std::size_t slash = entry.name.find('/'); slash != std::string::npos;
         slash = entry.name.find('/', slash + 1)) {
        ::mkdir((root / entry.name.substr(0, slash)).c_str(), 0755);
    }
    const std::string path = root / entry.name;
    switch (entry.kind) {
        case Kind::file:
            root.write(entry.name, "content of " + entry.name);
            break;
        case Kind::directory:
            check(::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST, "mkdir " + path);
            break;
        case Kind::fifo:
            check(::mkfifo(path.c_str(), 0644) == 0, "mkfifo " + path);
            break;
        case Kind::socket: {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            check(fd >= 0, "socket");
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            check(path.size() < sizeof address.sun_path, "socket path too long");
            std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
            const int rc = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
            ::close(fd);
            check(rc == 0, "bind " + path);
            break;
        }
        case Kind::link:
            check(::symlink(entry.target.c_str(), path.c_str()) == 0, "symlink " + path);
            break;
    }
}

// Runs the search from inside the directory, so that patterns and results
// read as a user in that directory types and sees them.
class InsideDirectory {
public:
    explicit InsideDirectory(const std::string& path) {
        char buffer[4096];
        check(::getcwd(buffer, sizeof buffer) != nullptr, "getcwd");
        previous_ = buffer;
        check(::chdir(path.c_str()) == 0, "chdir " + path);
    }
    ~InsideDirectory() { (void)::chdir(previous_.c_str()); }
    InsideDirectory(const InsideDirectory&) = delete;
    InsideDirectory& operator=(const InsideDirectory&) = delete;

private:
    std::string previous_;
};

// Every name one search yields. The search must end with NO_MORE, and go on
// answering NO_MORE.
std::vector<std::string> all_found(FileSearch& search, const std::string& pattern) {
    std::vector<std::string> found;
    std::string result;
    SearchResult rc = search.start(pattern, result);
    while (rc == FOUND) {
        found.push_back(result);
        if (found.size() > 100000) break;
        rc = search.next(result);
    }
    EXPECT_EQ(rc, NO_MORE);
    EXPECT_EQ(search.next(result), NO_MORE);
    EXPECT_EQ(search.next(result), NO_MORE);
    return found;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string printable(const std::string& text) {
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

struct SearchCase {
    std::string pattern;  // "{dir}" stands for the scratch directory's path
    std::vector<std::string> expected;
};

struct DirectoryCases {
    std::string what;
    std::vector<Entry> entries;
    std::vector<SearchCase> searches;
};

void run_cases(const std::vector<DirectoryCases>& tables) {
    for (const DirectoryCases& table : tables) {
        SCOPED_TRACE(table.what);
        TempDir root;
        for (const Entry& entry : table.entries) make(root, entry);
        InsideDirectory inside(root.path());
        FileSearch search;  // one search object for the whole table, as in one run
        for (const SearchCase& c : table.searches) {
            const std::string pattern = replace_all(c.pattern, "{dir}", root.path());
            SCOPED_TRACE("pattern \"" + printable(pattern) + "\"");
            std::vector<std::string> expected;
            for (const std::string& name : c.expected) {
                expected.push_back(replace_all(name, "{dir}", root.path()));
            }
            EXPECT_EQ(all_found(search, pattern), expected);
            // The first pattern of a run in a directory is matched while the
            // directory is read; the others search the whole listing, kept.
            // Both find the same names.
            FileSearch first;
            EXPECT_EQ(all_found(first, pattern), expected) << "as the first search";
        }
    }
}

using Names = std::vector<std::string>;

TEST(FileSearch, ExtensionsAndDots) {
    run_cases({
        {"a name with and without an extension",
         {file("README"), file("README.TXT")},
         {
             {"README.*", {"README.TXT"}},
             {"README.", {"README"}},
             {"README", {"README"}},
             {"readme.*", {"README.TXT"}},
             {"readme.", {"README"}},
             {"README.TXT.", {}},  // a name with a dot gets none added
             {"README..", {}},
         }},
        {"star and dot",
         {file("A.PI"), file("B"), file("C.TXT"), file("D"), file("E.")},
         {
             {"*.*", {"A.PI", "C.TXT", "E."}},
             {"*", {"A.PI", "B", "C.TXT", "D", "E."}},
             {"*.", {"B", "D", "E."}},
             {"?.", {"B", "D", "E."}},
             {"*.PI", {"A.PI"}},
             {"E.", {"E."}},
         }},
    });
}

// The name typed, where it is there (Linux holds b.pi and B.PI side by
// side, and the name typed is the file meant); otherwise the first name in
// byte order that differs from it only in letter case.
TEST(FileSearch, LiteralPatternYieldsTheExactNameElseTheFirstCaseVariant) {
    run_cases({
        {"three case variants",
         {file("b.pi"), file("b.PI"), file("B.pi")},
         {
             {"b.pi", {"b.pi"}},
             {"b.PI", {"b.PI"}},
             {"B.PI", {"B.pi"}},
             {"?.pi", {"B.pi", "b.PI", "b.pi"}},
         }},
        {"the exact name is not the first variant",
         {file("b.pi"), file("B.PI")},
         {{"b.pi", {"b.pi"}}, {"b.Pi", {"B.PI"}}}},
        {"a single variant",
         {file("b.PI"), file("b.pi")},
         {{"B.PI", {"b.PI"}}, {"X.PI", {}}}},
    });
}

// A file-name argument gets the extension "pi"; typed with that extension in
// any letter case, it is first looked for exactly as typed, so that X.PI
// beside X.pi can be named. Otherwise it is searched for with the extension
// set, as above.
TEST(FileSearch, ANameTypedWithItsExtensionIsLookedForAsTyped) {
    TempDir root;
    for (const char* name : {"X.PI", "X.pi", "y.PI", "Z.Pi", "W.MAG", "sub/X.PI", "sub/X.pi"}) {
        make(root, file(name));
    }
    make(root, file(".H.PI"));
    make(root, dir("D.PI"));
    make(root, dir("D.pi"));
    InsideDirectory inside(root.path());
    struct Case {
        std::string typed;
        Names expected;
    };
    const std::vector<Case> cases = {
        {"X.PI", {"X.PI"}},
        {"X.pi", {"X.pi"}},
        {"X", {"X.pi"}},
        {"X.", {"X.pi"}},
        {"x.PI", {"X.PI"}},  // neither x.PI nor x.pi: the first case variant
        {"X.MAG", {"X.pi"}},
        {"y.PI", {"y.PI"}},
        {"Y.pi", {"y.PI"}},
        {"Z.PI", {"Z.Pi"}},
        {"W.MAG", {}},
        {"sub/X.PI", {"sub/X.PI"}},
        {"sub/x.pi", {"sub/X.PI"}},
        {"*.PI", {"X.PI", "X.pi", "Z.Pi", "y.PI"}},
        {"?.Pi", {"X.PI", "X.pi", "Z.Pi", "y.PI"}},
        {".H.PI", {}},
        {"D.PI", {}},
        {"D.pi", {}},
    };
    FileSearch search;
    for (const Case& c : cases) {
        SCOPED_TRACE("typed \"" + c.typed + "\"");
        Names found;
        std::string result;
        for (SearchResult rc = search.start(c.typed, "pi", result); rc == FOUND;
             rc = search.next(result)) {
            found.push_back(result);
        }
        EXPECT_EQ(found, c.expected);
        EXPECT_EQ(search.next(result), NO_MORE);
    }
}

// A directory that cannot be read ends the search like an empty one, even
// for a name that could be opened in it.
TEST(FileSearch, ADirectoryThatCannotBeReadGivesNoName) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every directory";
    TempDir root;
    make(root, file("sub/A.PI"));
    const std::string sub = root / "sub";
    ASSERT_EQ(::chmod(sub.c_str(), 0300), 0);  // names can be opened, not listed
    InsideDirectory inside(root.path());
    FileSearch search;
    std::string result;
    EXPECT_EQ(search.start("sub/A.PI", result), NO_MORE);
    EXPECT_EQ(search.start("sub/A.PI", "pi", result), NO_MORE);
    EXPECT_EQ(search.start("sub/a.pi", result), NO_MORE);
    EXPECT_EQ(search.start("sub/*", result), NO_MORE);
    ::chmod(sub.c_str(), 0755);
}

TEST(FileSearch, CaretAndBracketScanTheDirectory) {
    run_cases({
        {"'^' is a plain character that starts a scan",
         {file("PIC^1.PI"), file("pic^1.pi"), file("PIC1.PI"), file("pic1.pi")},
         {
             {"PIC^1.PI", {"PIC^1.PI", "pic^1.pi"}},
             {"PIC1.PI", {"PIC1.PI"}},
             {"PIC[1].PI", {"PIC1.PI", "pic1.pi"}},
             {"PIC[^1].PI", {}},
         }},
        {"malformed sets match nothing",
         {file("PIC1.PI"), file("PIC[1.PI"), file("A"), file("XY")},
         {
             {"PIC[1.PI", {}},
             {"*[AB", {}},
             {"[", {}},
         }},
    });
}

TEST(FileSearch, OnlyRegularFilesAndLinksToThem) {
    run_cases({
        {"entries of every kind",
         {dir("SUB.PI"), file(".dot.pi"), file(".PI"), fifo("F.PI"), socket_at("S.PI"),
          link("D.PI", "nowhere"), link("L.PI", "REAL.PI"), file("REAL.PI"),
          link("LD.PI", "SUB.PI"), link("LL.PI", "L.PI"), link("UP.PI", "../outside")},
         {
             {"*.PI", {"L.PI", "LL.PI", "REAL.PI"}},
             {"*", {"L.PI", "LL.PI", "REAL.PI"}},
             {"*.*", {"L.PI", "LL.PI", "REAL.PI"}},
             {".*", {}},
             {"?*", {"L.PI", "LL.PI", "REAL.PI"}},
             {"SUB.PI", {}},
             {".dot.pi", {}},
             {".PI", {}},
             {"F.PI", {}},
             {"S.PI", {}},
             {"D.PI", {}},
             {"LD.PI", {}},
             {"UP.PI", {}},
             {"l.pi", {"L.PI"}},
         }},
    });
}

TEST(FileSearch, DirectoryPartAsTyped) {
    run_cases({
        {"directories below the current one",
         {file("top.pi"), file("sub/a.pi"), file("sub/b.PI"), file("sub/.c.pi"), dir("sub/d.pi"),
          file("MiXeD/x.pi"), file("sub.d/y.pi")},
         {
             {"sub/*.pi", {"sub/a.pi", "sub/b.PI"}},
             {"./sub/*.pi", {"./sub/a.pi", "./sub/b.PI"}},
             {"sub//*.PI", {"sub//a.pi", "sub//b.PI"}},
             {"sub/A.PI", {"sub/a.pi"}},
             {"sub/../*.pi", {"sub/../top.pi"}},
             {"{dir}/sub/*.pi", {"{dir}/sub/a.pi", "{dir}/sub/b.PI"}},
             {"MiXeD/*", {"MiXeD/x.pi"}},
             {"MiXeD/X.PI", {"MiXeD/x.pi"}},
             {"mixed/*", {}},
             {"MIXED/x.pi", {}},
             {"sub.d/*.*", {"sub.d/y.pi"}},
             {"nosuch/*.pi", {}},
             {"nosuch/a.pi", {}},
             {"sub/", {}},
             {"", {}},
             {"sub", {}},
             {"*", {"top.pi"}},
             {"./*", {"./top.pi"}},
         }},
    });
}

TEST(FileSearch, LettersFoldOutsideDoubleByteCharacters) {
    run_cases({
        {"ASCII letters in any case",
         {file("a.pi"), file("b.PI"), file("c.Pi"), file("d.pix"), file("E.PI")},
         {
             {"*.PI", {"E.PI", "a.pi", "b.PI", "c.Pi"}},
             {"*.pi", {"E.PI", "a.pi", "b.PI", "c.Pi"}},
             {"[A-C].pI", {"a.pi", "b.PI", "c.Pi"}},
         }},
        // 0x83 0x61 and 0x83 0x41 are two different characters; neither may
        // be turned into the other.
        {"a second byte that is a lower-case letter",
         {file("\x83\x61.pi")},
         {
             {"\x83\x61.PI", {"\x83\x61.pi"}},
             {"\x83\x41.pi", {}},
             {"\x83\x41*", {}},
             {"\x83\x61*", {"\x83\x61.pi"}},
         }},
        {"a second byte that is an upper-case letter",
         {file("\x83\x41.pi")},
         {
             {"\x83\x61.pi", {}},
             {"\x83\x61*", {}},
             {"\x83\x41.Pi", {"\x83\x41.pi"}},
         }},
    });
}

TEST(FileSearch, ShiftJisNames) {
    run_cases({
        {"second bytes that look like special characters",
         {file("\x83\x5c.pi"), file("\x83\x7c.pi"), file("\x83\x61.pi"), file("\x83\x5b" "A.pi"),
          file("\x83\x5b" "a.pi"), file("\x83\x5e" "A.pi"), file("\x83\x5e" "a.pi"),
          file("\x95\x5c\x8e\xa6.pi")},
         {
             {"?.pi", {"\x83\x5c.pi", "\x83\x61.pi", "\x83\x7c.pi"}},
             {"??.pi", {"\x83\x5b" "A.pi", "\x83\x5b" "a.pi", "\x83\x5e" "A.pi", "\x83\x5e" "a.pi",
                        "\x95\x5c\x8e\xa6.pi"}},
             {"\x83\x5c.PI", {"\x83\x5c.pi"}},
             {"\x83\x7c.PI", {"\x83\x7c.pi"}},
             // Neither opens a set nor starts a scan: one name, the first variant.
             {"\x83\x5b" "a.PI", {"\x83\x5b" "A.pi"}},
             {"\x83\x5e" "a.PI", {"\x83\x5e" "A.pi"}},
             {"\x83\x5b*", {"\x83\x5b" "A.pi", "\x83\x5b" "a.pi"}},
             {"*\x8e\xa6.PI", {"\x95\x5c\x8e\xa6.pi"}},
             {"[\x83\x5c-\x83\x7c].pi", {"\x83\x5c.pi", "\x83\x61.pi", "\x83\x7c.pi"}},
         }},
        {"backslash and colon are ordinary",
         {file("a\\b.pi"), file("a:b.pi"), file("b.pi")},
         {
             {"a\\*", {"a\\b.pi"}},
             {"A:B.PI", {"a:b.pi"}},
             {"*b.pi", {"a:b.pi", "a\\b.pi", "b.pi"}},
         }},
        // A '/' right behind a lead byte belongs to that character and does
        // not end a directory part.
        {"a slash inside a double-byte character",
         {file("\x81/x.pi"), file("y.pi")},
         {
             {"\x81/*", {}},
             {"\x81/x.pi", {}},
             {"*", {"y.pi"}},
         }},
        // The matcher reads a lead byte at a name's end as the end.
        {"a name that ends in a lead byte",
         {file("AB\x88")},
         {
             {"ab", {"AB\x88"}},
             {"*", {"AB\x88"}},
             {"AB?", {}},
         }},
    });
}

// Names and patterns that are UTF-8 through and through are read by UTF-8
// characters, every other one by Shift-JIS, each by its own rule. "\x89\xc4"
// is 夏 and "\x89\xd4" 花 in Shift-JIS. Names come in byte order: abc (61),
// さくら (E3), 夏の花 (E5), 海辺の町 (E6), ﾅｺﾙﾙ (EF).
TEST(FileSearch, Utf8Names) {
    const Names five = {"abc.pi", "さくら.pi", "夏の花.pi", "海辺の町.pi", "ﾅｺﾙﾙ.pi"};
    run_cases({
        {"five UTF-8 names",
         {file("abc.pi"), file("夏の花.pi"), file("海辺の町.pi"), file("さくら.pi"), file("ﾅｺﾙﾙ.pi")},
         {
             {"*.pi", five},
             {"*", five},
             {"*.*", five},
             {"*.PI", five},
             {"夏*", {"夏の花.pi"}},
             {"夏*.pi", {"夏の花.pi"}},
             {"*の*", {"夏の花.pi", "海辺の町.pi"}},
             {"???.pi", {"abc.pi", "さくら.pi", "夏の花.pi"}},
             {"????.pi", {"海辺の町.pi", "ﾅｺﾙﾙ.pi"}},
             {"[夏海]*", {"夏の花.pi", "海辺の町.pi"}},
             {"[^夏海]*", {"abc.pi", "さくら.pi", "ﾅｺﾙﾙ.pi"}},
             {"[あ-ん]*", {"さくら.pi"}},
             {"[ｦ-ﾟ]*", {"ﾅｺﾙﾙ.pi"}},
             {"さくら.PI", {"さくら.pi"}},
             {"夏の花.pi", {"夏の花.pi"}},
             {"夏の花", {}},
             {"冬*", {}},
             {"[夏*", {}},
         }},
        {"ASCII letters fold on either side of UTF-8 characters",
         {file("夏photo.pi"), file("さくらB.Pi")},
         {
             {"夏PHOTO.PI", {"夏photo.pi"}},
             {"夏Photo.*", {"夏photo.pi"}},
             {"さくらb.pi", {"さくらB.Pi"}},
             {"*b.pi", {"さくらB.Pi"}},
             {"[あ-ん]*[a-c].PI", {"さくらB.Pi"}},
         }},
        {"ASCII, Shift-JIS and UTF-8 names side by side",
         {file("a.pi"), file("\x89\xc4.pi"), file("\x89\xd4\x89\xce.pi"), file("夏.pi"),
          file("花火.pi"), file("\x83\x5c.pi"), file("\xb1.pi"), file("ｱ.pi")},
         {
             {"*.pi", {"a.pi", "\x83\x5c.pi", "\x89\xc4.pi", "\x89\xd4\x89\xce.pi",
                       "\xb1.pi", "夏.pi", "花火.pi", "ｱ.pi"}},
             {"?.pi", {"a.pi", "\x83\x5c.pi", "\x89\xc4.pi", "\xb1.pi", "夏.pi", "ｱ.pi"}},
             {"??.pi", {"\x89\xd4\x89\xce.pi", "花火.pi"}},
             {"夏.pi", {"夏.pi"}},
             {"\x89\xc4.pi", {"\x89\xc4.pi"}},
             {"花*", {"花火.pi"}},
             {"\x89\xd4*", {"\x89\xd4\x89\xce.pi"}},
             {"ｱ*", {"ｱ.pi"}},
             {"\xb1*", {"\xb1.pi"}},
             {"[\x81\x40-\x9f\xfc].pi", {"\x83\x5c.pi", "\x89\xc4.pi"}},
             {"[一-龠].pi", {"夏.pi"}},
         }},
        {"a UTF-8 directory",
         {file("夏/花.pi"), file("夏/abc.PI"), file("さくら/ら.pi"), file("top.pi")},
         {
             {"夏/*.pi", {"夏/abc.PI", "夏/花.pi"}},
             {"夏/花.PI", {"夏/花.pi"}},
             {"夏/?.pi", {"夏/花.pi"}},
             {"さくら/*", {"さくら/ら.pi"}},
             {"./夏/[花]*", {"./夏/花.pi"}},
             {"{dir}/夏/花.pi", {"{dir}/夏/花.pi"}},
             {"*", {"top.pi"}},
         }},
    });
}

TEST(FileSearch, PatternEndingInALeadByte) {
    TempDir root;
    make(root, file("A.PI"));
    make(root, file("B.PI"));
    make(root, file("sub/C.PI"));
    InsideDirectory inside(root.path());
    FileSearch search;
    std::string result = "untouched";
    EXPECT_EQ(search.next(result), NO_MORE);  // no search begun yet
    for (const std::string pattern : {"abc\x88", "\x88", "sub/\x88", "*\x88", "sub/*\xe0"}) {
        SCOPED_TRACE("pattern \"" + printable(pattern) + "\"");
        // A wildcard search under way is dropped by the new one.
        ASSERT_EQ(search.start("*.PI", result), FOUND);
        EXPECT_EQ(result, "A.PI");
        EXPECT_EQ(search.start(pattern, result), BAD_PATTERN);
        EXPECT_EQ(search.next(result), NO_MORE);
        EXPECT_EQ(search.next(result), NO_MORE);
    }
}

TEST(FileSearch, ALiteralSearchEndsAfterItsFirstCall) {
    TempDir root;
    for (const char* name : {"PIC1.PI", "pic1.pi", "PIC2.PI"}) make(root, file(name));
    InsideDirectory inside(root.path());
    FileSearch search;
    std::string result;
    ASSERT_EQ(search.start("*", result), FOUND);
    ASSERT_EQ(search.start("pic1.Pi", result), FOUND);
    EXPECT_EQ(result, "PIC1.PI");
    EXPECT_EQ(search.next(result), NO_MORE);
    EXPECT_EQ(search.start("PIC9.PI", result), NO_MORE);
    EXPECT_EQ(search.next(result), NO_MORE);
}

TEST(FileSearch, NamesComeInByteOrder) {
    // Names that share their first eight bytes, names shorter than that, a
    // name that is the beginning of another, and bytes above 0x7F, which
    // come after every ASCII byte.
    const Names sorted = {"A.PI",          "AB.PI",         "ABCDEFGH.PI",   "ABCDEFGH1.PI",
                          "ABCDEFGH10.PI", "ABCDEFGH2.PI",  "ABCDEFGHA.PI",  "ABCDEFGI.PI",
                          "B.PI",          "Z.PI",          "a.pi",          "\x88\x9f.pi",
                          "\xe5\xa4\x8f.pi", "\xef\xbe\x85.pi"};
    TempDir root;
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) make(root, file(*it));
    InsideDirectory inside(root.path());
    FileSearch search;
    EXPECT_EQ(all_found(search, "*"), sorted);
}

TEST(FileSearch, ManyFilesManyLiteralPatterns) {
    TempDir root;
    char name[32];
    for (int i = 0; i < 3000; ++i) {
        std::snprintf(name, sizeof name, "F%04d.pi", i);
        make(root, file(name));
        if (i % 100 == 0) {
            std::snprintf(name, sizeof name, "f%04d.PI", i);
            make(root, file(name));
        }
        if (i % 10 == 0) {
            std::snprintf(name, sizeof name, "G%04d", i);
            make(root, file(name));
        }
    }
    InsideDirectory inside(root.path());
    FileSearch search;
    std::string result;
    char pattern[32];
    char expected[32];
    for (int i = 0; i < 3200; i += 3) {
        std::snprintf(pattern, sizeof pattern, "f%04d.PI", i);
        SCOPED_TRACE(pattern);
        if (i < 3000) {
            // The entry of exactly the name typed wins; else the first in
            // byte order that matches without regard to case.
            std::snprintf(expected, sizeof expected, i % 100 == 0 ? "f%04d.PI" : "F%04d.pi", i);
            ASSERT_EQ(search.start(pattern, result), FOUND);
            EXPECT_EQ(result, expected);
        } else {
            EXPECT_EQ(search.start(pattern, result), NO_MORE);
        }
        EXPECT_EQ(search.next(result), NO_MORE);
    }
    for (int i = 0; i < 3000; i += 7) {
        std::snprintf(pattern, sizeof pattern, "g%04d.", i);
        SCOPED_TRACE(pattern);
        if (i % 10 == 0) {
            std::snprintf(expected, sizeof expected, "G%04d", i);
            ASSERT_EQ(search.start(pattern, result), FOUND);
            EXPECT_EQ(result, expected);
        } else {
            EXPECT_EQ(search.start(pattern, result), NO_MORE);
        }
    }
    Names in_range;
    for (int i = 2900; i < 3000; ++i) {
        std::snprintf(name, sizeof name, "F%04d.pi", i);
        in_range.push_back(name);
    }
    in_range.push_back("f2900.PI");
    EXPECT_EQ(all_found(search, "F29[0-9][0-9].PI"), in_range);
}

}  // namespace
}  // namespace kelvo::search
