// Kelvo over collections: literal names, NUL-separated name lists, folder
// trees, and runs that go on past a file that fails. Every case runs the
// built binary in a scratch directory.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/stat.h>  // mkdir, chmod
#include <unistd.h>    // symlink

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace kelvo::testing {
namespace {

using json = nlohmann::json;
using Args = std::vector<std::string>;

// A Pi file whose comment is its own tag, so that a listing shows which
// file each line is.
Bytes tagged(const std::string& tag) {
    PiFields f;
    f.comment = tag;
    return pi_file(f);
}

// A Pi file that ends inside its header.
Bytes truncated() { return pi_header_bytes({}).substr(0, 10); }

void make_folder(const TempDir& dir, const std::string& name) {
    ASSERT_EQ(::mkdir((dir / name).c_str(), 0755), 0) << name;
}

// The "path" of every JSON line, in order.
std::vector<std::string> listed_paths(const Bytes& out) {
    std::vector<std::string> paths;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const json object = json::parse(line);
        paths.push_back(object["path_hex"].is_null() ? object["path"].get<std::string>()
                                                     : "hex:" + object["path_hex"].get<std::string>());
    }
    return paths;
}

Bytes nul_joined(const std::vector<std::string>& names) {
    Bytes list;
    for (const std::string& name : names) list += name + '\0';
    return list;
}

// ---------------------------------------------------------------- literal

TEST(Literal, EveryArgumentIsTheExactNameOfOneFile) {
    TempDir dir;
    for (const std::string name : {"a[1].pi", "a1.pi", "star*.pi", "starry.pi", "O.BAK", "O.PI"}) {
        dir.write(name, tagged(name));
    }
    const RunResult r = run_kelvo(dir.path(), {"--json", "--literal", "a[1].pi", "star*.pi", "O.BAK"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(listed_paths(r.out), (std::vector<std::string>{"a[1].pi", "star*.pi", "O.BAK"}));

    // Without --literal the same arguments are patterns.
    const RunResult patterns = run_kelvo(dir.path(), {"--json", "a[1].pi", "star*.pi"});
    EXPECT_EQ(listed_paths(patterns.out),
              (std::vector<std::string>{"a1.pi", "star*.pi", "starry.pi"}));
}

TEST(Literal, AnEditChangesOnlyTheFileNamed) {
    TempDir dir;
    dir.write("star*.pi", tagged("one"));
    dir.write("starry.pi", tagged("two"));
    const RunResult r = run_kelvo(dir.path(), {"--literal", "-z0", "-b", "-uX", "star*.pi"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(dir.read("star*.pi").find("User:X\r\n"), Bytes::npos);
    EXPECT_EQ(dir.read("starry.pi"), tagged("two"));
}

// A name that leads to no file, or to a file that ends early, gets its
// message naming it and why, on standard error; the others are still
// listed, each by its path, and the status says that something failed.
TEST(Literal, TheRunGoesOnPastAFileThatFails) {
    TempDir dir;
    dir.write("A.PI", tagged("a"));
    dir.write("CUT.PI", truncated());
    dir.write("C.PI", tagged("c"));
    const RunResult r =
        run_kelvo(dir.path(), {"--literal", "-d", "A.PI", "GONE.PI", "CUT.PI", "C.PI"});
    EXPECT_EQ(r.status, 1);
    const Bytes heading = "FileName UserName           Comment\n"
                          "-------- ------------------ "
                          "-------------------------------------------------\n";
    EXPECT_EQ(r.out, heading + "A.PI                        a\n"
                               "C.PI                        c\n");
    EXPECT_EQ(r.err, sjis("GONE.PI をオープンできません (No such file or directory)\n") +
                         sjis("CUT.PI : EOFがおかしな位置に現れた\n"));
}

// A folder named as a file is told as a folder in every way of reading it,
// not as a header that ends at once; the files beside it are still read.
TEST(Literal, AFolderNamedAsAFileIsToldAsOne) {
    TempDir dir;
    dir.write("A.PI", tagged("a"));
    make_folder(dir, "SUB.PI");
    // --json speaks UTF-8 on standard error, in the locale's language.
    const struct {
        Args mode;
        Bytes told;
    } cases[] = {
        {{"-d"}, sjis("SUB.PI をオープンできません (Is a directory)\n")},
        {{"--check"}, sjis("SUB.PI をオープンできません (Is a directory)\n")},
        {{"--json"}, "SUB.PI をオープンできません (ディレクトリです)\n"},
    };
    for (const auto& c : cases) {
        Args args = c.mode;
        args.insert(args.end(), {"--literal", "SUB.PI", "A.PI"});
        const RunResult r = run_kelvo(dir.path(), args);
        EXPECT_EQ(r.status, 1) << c.mode[0];
        EXPECT_EQ(r.err, c.told) << c.mode[0];
        EXPECT_NE(r.out.find("A.PI"), Bytes::npos) << c.mode[0] << ": " << r.out;
    }
}

// A device or an empty FIFO named as a file is told as what it is, not as
// a file that ends inside its header; a FIFO that carries a picture is
// still read as one.
TEST(Literal, ADeviceNamedAsAFileIsToldAsOne) {
    TempDir dir;
    dir.write("A.PI", tagged("a"));
    const Bytes null_told = sjis("/dev/null は通常のファイルではありません (character special file)\n");
    const struct {
        Args mode;
        Bytes told;
    } cases[] = {
        {{"-d"}, null_told},
        {{"--check"}, null_told},
        {{"--png=out"}, null_told},
        {{"--json"}, "/dev/null は通常のファイルではありません (character special file)\n"},
    };
    for (const auto& c : cases) {
        Args args = c.mode;
        args.insert(args.end(), {"--literal", "/dev/null", "A.PI"});
        const RunResult r = run_kelvo(dir.path(), args);
        EXPECT_EQ(r.status, 1) << c.mode[0];
        EXPECT_EQ(r.err, c.told) << c.mode[0];
        EXPECT_NE(r.out.find("A.PI"), Bytes::npos) << c.mode[0] << ": " << r.out;
        EXPECT_EQ(r.out.find("/dev/null"), Bytes::npos) << c.mode[0] << ": " << r.out;
    }
    // A gallery makes no card of either.
    make_folder(dir, "SUB.PI");
    const RunResult gallery =
        run_kelvo(dir.path(), {"--gallery=g", "--literal", "/dev/null", "SUB.PI", "A.PI"});
    EXPECT_EQ(gallery.status, 1);
    EXPECT_EQ(gallery.err, null_told + sjis("SUB.PI をオープンできません (Is a directory)\n"));
    const Bytes cards = dir.read("g/catalogue.jsonl");
    EXPECT_EQ(std::count(cards.begin(), cards.end(), '\n'), 1) << cards;
    EXPECT_NE(cards.find("\"path\":\"A.PI\""), Bytes::npos) << cards;
    RunOptions empty;
    const RunResult fifo = run_kelvo(dir.path(), {"--literal", "-d", "/dev/stdin"}, empty);
    EXPECT_EQ(fifo.status, 1);
    EXPECT_EQ(fifo.err, sjis("/dev/stdin は通常のファイルではありません (fifo)\n"));
    RunOptions picture;
    picture.input = tagged("piped");
    const RunResult piped = run_kelvo(dir.path(), {"--literal", "-d", "/dev/stdin"}, picture);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_NE(piped.out.find("piped"), Bytes::npos) << piped.out;
}

// Without a collection option a failure still ends the run, as ever.
TEST(Literal, WithoutTheCollectionOptionsAnEarlyEndEndsTheRun) {
    TempDir dir;
    dir.write("A.PI", tagged("a"));
    dir.write("B.PI", truncated());
    dir.write("C.PI", tagged("c"));
    const RunResult r = run_kelvo(dir.path(), {"-d", "*"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(sjis("EOFがおかしな位置に現れた\n")), Bytes::npos);
    EXPECT_EQ(r.out.find("C    "), Bytes::npos);
    EXPECT_EQ(r.out.substr(r.out.size() - sjis("EOFがおかしな位置に現れた\n").size()),
              sjis("EOFがおかしな位置に現れた\n"));
}

// On the UTF-8 side the messages of an early end and of an open name the
// file, in a run that ends there as in one that goes on.
TEST(Literal, OnTheUtf8SideAnEarlyEndNamesTheFile) {
    TempDir dir;
    dir.write("A.PI", tagged("a"));
    dir.write("B.PI", truncated());
    dir.write("C.PI", tagged("c"));
    RunOptions utf8_side;
    utf8_side.env = {{"KELVO_ENCODING", "utf-8"}};
    const RunResult r = run_kelvo(dir.path(), {"-d", "*"}, utf8_side);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "B.PI : EOFがおかしな位置に現れた\n");
    EXPECT_EQ(r.out.find("c\n"), Bytes::npos);
    EXPECT_NE(r.out.find("\nA                           a\n"), Bytes::npos) << r.out;
}

// ------------------------------------------------------------ files0-from

TEST(Files0From, NamesSeparatedByZeroBytesFromStandardInputOrAFile) {
    TempDir dir;
    const std::vector<std::string> names = {"a b.pi", "new\nline.pi", "x*.pi", sjis("夏の花") + ".pi"};
    for (const std::string& name : names) dir.write(name, tagged("t"));
    RunOptions options;
    options.input = nul_joined(names);
    const RunResult r = run_kelvo(dir.path(), {"--json", "--files0-from=-"}, options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> listed = listed_paths(r.out);
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[0], "a b.pi");
    EXPECT_EQ(listed[1], "new\nline.pi");
    EXPECT_EQ(listed[2], "x*.pi");
    EXPECT_EQ(listed[3], "hex:" + std::string("89c482cc89d42e7069"));

    // From a file, the last name without its zero byte, a missing one between.
    dir.write("list", "x*.pi" + Bytes(1, '\0') + "none.pi" + Bytes(1, '\0') + "a b.pi");
    const RunResult from_file = run_kelvo(dir.path(), {"--json", "--files0-from=list"});
    EXPECT_EQ(from_file.status, 1);
    EXPECT_EQ(from_file.err, "none.pi をオープンできません (そのようなファイルやディレクトリはありません)\n");
    EXPECT_EQ(listed_paths(from_file.out), (std::vector<std::string>{"x*.pi", "a b.pi"}));
}

TEST(Files0From, AHundredThousandNames) {
    TempDir dir;
    constexpr int COUNT = 100000;
    std::vector<std::string> names;
    names.reserve(COUNT);
    const Bytes file = tagged("t");
    for (int i = 0; i < COUNT; ++i) {
        names.push_back("P" + std::to_string(1000000 + i) + ".PI");
        dir.write(names.back(), file);
    }
    // The list in a file: standard input is fed before the output is read.
    dir.write("list", nul_joined(names));
    const RunResult r = run_kelvo(dir.path(), {"-t", "--files0-from=list"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), COUNT + 2);
    EXPECT_NE(r.out.find("\nP1099999.PI  16  640*400"), Bytes::npos);
}

TEST(Files0From, NamesOnStandardInputLeaveNoRoomForAnswers) {
    TempDir dir;
    dir.write("A.PI", tagged("a"));
    const Bytes before = dir.read("A.PI");
    RunOptions options;
    options.input = nul_joined({"A.PI"});
    const RunResult ask = run_kelvo(dir.path(), {"-uX", "--files0-from=-"}, options);
    EXPECT_EQ(ask.status, 1);
    EXPECT_EQ(ask.out, "");
    EXPECT_EQ(ask.err, "kelvo: " + sjis("--files0-from=- は標準入力から名前を読むので、"
                                         "変更には -z か -z0 を指定してください\n"));
    EXPECT_EQ(dir.read("A.PI"), before);
    // Without the question the edit goes through.
    const RunResult silent = run_kelvo(dir.path(), {"-z0", "-uX", "--files0-from=-"}, options);
    EXPECT_EQ(silent.status, 0);
    EXPECT_NE(dir.read("A.PI").find("User:X\r\n"), Bytes::npos);
}

// A list that fails to read part way (the shim fails reads past 4 KiB), or
// a folder given as the list, ends the run there with status 1: the names
// read whole before it are taken, the one cut short and the rest are not.
TEST(Files0From, AListThatCannotBeReadEndsTheRun) {
    constexpr int COUNT = 400;
    constexpr int WHOLE = 4096 / 12;  // names of 11 bytes and their zero byte
    std::vector<std::string> names;
    for (int i = 0; i < COUNT; ++i) names.push_back("P" + std::to_string(1000000 + i) + ".PI");
    struct Case {
        const char* title;
        std::string list;
        bool from_input;
        int edited;
        Bytes err;
    };
    const std::vector<Case> cases = {
        {"a file", "list", false, WHOLE, "\nlist をオープンできません\n"},
        {"standard input", "-", true, WHOLE, "\nstandard input をオープンできません\n"},
        {"a folder", "sub", false, 0, "\nsub をオープンできません\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        make_folder(dir, "sub");
        for (const std::string& name : names) dir.write(name, tagged("t"));
        const Bytes untouched = dir.read(names[0]);
        RunOptions options;
        options.faults = "read-eio-after-4k";
        if (c.from_input) {
            options.input = nul_joined(names);
        } else {
            dir.write("list", nul_joined(names));
        }
        const RunResult r =
            run_kelvo(dir.path(), {"-z0", "-uX", "--files0-from=" + c.list}, options);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, sjis(c.err));
        int edited = 0;
        for (const std::string& name : names) {
            const Bytes now = dir.read(name);
            if (now == untouched) continue;
            EXPECT_EQ(edited, &name - names.data()) << name << " edited after one that was not";
            EXPECT_NE(now.find("User:X\r\n"), Bytes::npos) << name;
            ++edited;
        }
        EXPECT_EQ(edited, c.edited);
    }
}

// -------------------------------------------------------------- recursive

// A tree with odd names: folders depth first, each folder's entries in byte
// order, only names ending in ".pi" in any case, no dot-files or
// dot-folders, no links followed.
TEST(Recursive, AFolderStandsForEveryPiFileBeneathIt) {
    TempDir dir;
    make_folder(dir, "top");
    make_folder(dir, "top/b");
    make_folder(dir, "top/b/[x]");
    make_folder(dir, "top/.hidden");
    make_folder(dir, "top/" + sjis("冬"));
    dir.write("top/z.pi", tagged("z"));
    dir.write("top/A.PI", tagged("A"));
    dir.write("top/b/c.Pi", tagged("c"));
    dir.write("top/b/[x]/d*.pi", tagged("d"));
    dir.write("top/b/e.txt", tagged("e"));
    dir.write("top/.dot.pi", tagged("dot"));
    dir.write("top/.hidden/h.pi", tagged("h"));
    dir.write("top/" + sjis("冬") + "/" + sjis("雪") + ".pi", tagged("snow"));
    dir.write("top/" + std::string("春") + ".pi", tagged("spring"));
    dir.write("elsewhere.pi", tagged("x"));
    ASSERT_EQ(::symlink("../elsewhere.pi", (dir / "top/link.pi").c_str()), 0);
    ASSERT_EQ(::symlink("b", (dir / "top/folder-link").c_str()), 0);

    const RunResult r = run_kelvo(dir.path(), {"--json", "--recursive", "top"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(listed_paths(r.out),
              (std::vector<std::string>{"top/A.PI", "top/b/[x]/d*.pi", "top/b/c.Pi", "top/z.pi",
                                        "hex:746f702f937e2f90e12e7069", "top/春.pi"}));

    // A trailing slash, and a file argument beside the folder.
    const RunResult more = run_kelvo(dir.path(), {"--json", "--recursive", "top/b/", "elsewhere"});
    EXPECT_EQ(listed_paths(more.out),
              (std::vector<std::string>{"top/b/[x]/d*.pi", "top/b/c.Pi", "elsewhere.pi"}));
}

TEST(Recursive, AnUnreadableFolderIsReportedAndTheWalkGoesOn) {
    if (!can_run_unprivileged()) GTEST_SKIP() << "needs root to run kelvo as an unprivileged user";
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    make_folder(dir, "t");
    make_folder(dir, "t/a");
    make_folder(dir, "t/locked");
    make_folder(dir, "t/z");
    dir.write("t/a/1.pi", tagged("1"));
    dir.write("t/locked/2.pi", tagged("2"));
    dir.write("t/z/3.pi", tagged("3"));
    dir.write("t/z/cut.pi", truncated());
    ::chmod((dir / "t/locked").c_str(), 0000);
    RunOptions nobody;
    nobody.as_user = NOBODY;
    const RunResult r = run_kelvo(dir.path(), {"--json", "--recursive", "t"}, nobody);
    ::chmod((dir / "t/locked").c_str(), 0755);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "t/locked をオープンできません (許可がありません)\n"
                     "t/z/cut.pi : EOFがおかしな位置に現れた\n");
    EXPECT_EQ(listed_paths(r.out),
              (std::vector<std::string>{"t/a/1.pi", "t/z/3.pi", "t/z/cut.pi"}));
}

TEST(Recursive, EditsEveryFileOnce) {
    TempDir dir;
    make_folder(dir, "archive");
    make_folder(dir, "archive/disk1");
    dir.write("archive/one.pi", tagged("1"));
    dir.write("archive/disk1/two.PI", tagged("2"));
    ASSERT_EQ(::link((dir / "archive/one.pi").c_str(), (dir / "archive/disk1/same.pi").c_str()), 0);
    const RunResult r = run_kelvo(dir.path(), {"--recursive", "-z0", "-iPC98", "archive"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    PiFields one;
    one.comment = "1";
    one.saver = "PC98";
    PiFields two = one;
    two.comment = "2";
    EXPECT_EQ(dir.read("archive/disk1/same.pi"), pi_file(one));
    EXPECT_EQ(dir.read("archive/disk1/two.PI"), pi_file(two));
    // The file behind both hard links was edited once, under the name the
    // walk found first (disk1 comes before one.pi); the other name keeps it.
    EXPECT_EQ(dir.read("archive/one.pi"), tagged("1"));
    EXPECT_EQ(dir.read("archive/disk1/same.BAK"), tagged("1"));
    EXPECT_FALSE(dir.exists("archive/one.BAK"));

    // --json still takes no edit.
    const RunResult json_edit = run_kelvo(dir.path(), {"--json", "--recursive", "-uX", "archive"});
    EXPECT_EQ(json_edit.status, 1);
    EXPECT_EQ(json_edit.out, "");
}

// ------------------------------------------------------ patterns in UTF-8

// In UTF-8 a pattern matches a name by its characters, whether the name is
// stored in Shift-JIS (as an old archive unpacks) or in UTF-8.
TEST(Utf8Patterns, MatchNamesStoredInEitherEncoding) {
    TempDir dir;
    dir.write(sjis("夏の花") + ".pi", tagged("sjis"));
    dir.write("夏山.pi", tagged("utf8"));
    dir.write(sjis("冬") + ".pi", tagged("winter"));
    dir.write("natsu.pi", tagged("ascii"));
    const std::string summer_sjis = "hex:" + std::string("89c482cc89d42e7069");
    struct Case {
        Args args;
        std::vector<std::string> paths;
    };
    for (const Case& c : std::vector<Case>{
             {{"--json", "夏*"}, {summer_sjis, "夏山.pi"}},
             {{"--json", "[夏冬]*"}, {summer_sjis, "hex:937e2e7069", "夏山.pi"}},
             {{"--json", "?の花"}, {summer_sjis}},
             {{"--json", "夏の花"}, {summer_sjis}},
             {{"--json", "夏山"}, {"夏山.pi"}},
         }) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const RunResult r = run_kelvo(dir.path(), c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(listed_paths(r.out), c.paths);
    }
    // The UTF-8 side shows both in UTF-8.
    RunOptions utf8_side;
    utf8_side.env = {{"KELVO_ENCODING", "utf-8"}};
    const RunResult shown = run_kelvo(dir.path(), {"-d", "夏*"}, utf8_side);
    EXPECT_EQ(shown.status, 0);
    EXPECT_NE(shown.out.find("\n夏の花   "), Bytes::npos) << shown.out;
    EXPECT_NE(shown.out.find("\n夏山     "), Bytes::npos) << shown.out;
    // On the Shift-JIS side the bytes typed are matched as they stand.
    const RunResult plain = run_kelvo(dir.path(), {"-d", "夏*"});
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.out.find(sjis("夏の花")), Bytes::npos);
}

}  // namespace
}  // namespace kelvo::testing
