// A walk of a tree (--recursive) that another program changes while it
// runs: a file or a folder swapped for a symbolic link to something outside
// the tree is refused, and nothing outside the tree is read, edited or
// written beside. The fault shim holds the run at a chosen step while the
// test makes the swap, so the race is the same every time.
#include <gtest/gtest.h>

#include <sys/stat.h>  // mkdir
#include <unistd.h>    // symlink, unlink

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace kelvo::testing {
namespace {

using Args = std::vector<std::string>;

constexpr int FILES = 2000;

std::string file_name(int index) {
    char name[16];
    std::snprintf(name, sizeof name, "F%04d.PI", index);
    return name;
}

Bytes tagged(const std::string& tag) {
    PiFields f;
    f.comment = tag;
    return pi_file(f);
}

// The file as the edit saves it: the user line in front of the comment.
Bytes edited(const std::string& tag) { return tagged("User:EDITED\r\n" + tag); }

// t/F0001.PI ... t/F2000.PI and t/sub/G.PI inside the tree; out/VICTIM.PI
// and out/G.PI outside it.
void make_tree(const TempDir& dir) {
    ASSERT_EQ(::mkdir((dir / "t").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "t/sub").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "out").c_str(), 0755), 0);
    for (int i = 1; i <= FILES; ++i) dir.write("t/" + file_name(i), tagged(file_name(i)));
    dir.write("t/sub/G.PI", tagged("inside"));
    dir.write("out/VICTIM.PI", tagged("victim"));
    dir.write("out/G.PI", tagged("outside"));
}

// The last file becomes a link to the victim, the folder one to out/.
void swap_for_links(const TempDir& dir) {
    const std::string last = dir / ("t/" + file_name(FILES));
    ASSERT_EQ(::unlink(last.c_str()), 0);
    ASSERT_EQ(::symlink("../out/VICTIM.PI", last.c_str()), 0);
    std::filesystem::rename(dir / "t/sub", dir / "sub.old");
    ASSERT_EQ(::symlink("../out", (dir / "t/sub").c_str()), 0);
}

// Runs kelvo held at `pause` (the fault shim's) while the swap is made.
RunResult run_with_swap(const TempDir& dir, const Args& args, const std::string& pause,
                        bool& paused) {
    return run_kelvo_pausing(dir, args, pause, [&dir] { swap_for_links(dir); }, &paused);
}

using Snapshot = std::map<std::string, Bytes>;

const Snapshot OUTSIDE = {{"G.PI", tagged("outside")}, {"VICTIM.PI", tagged("victim")}};

Snapshot snapshot_of(const std::string& folder) {
    Snapshot files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::FILE* f = std::fopen(entry.path().c_str(), "rb");
        Bytes bytes;
        if (f != nullptr) {
            for (int c; (c = std::fgetc(f)) != EOF;) bytes += static_cast<char>(c);
            std::fclose(f);
        }
        files[entry.path().filename()] = bytes;
    }
    return files;
}

const std::string LOOP_FILE =
    "t/" + file_name(FILES) + " をオープンできません (Too many levels of symbolic links)\n";
const std::string LOOP_FOLDER = "t/sub をオープンできません (Not a directory)\n";
// The same on the UTF-8 side, where the C library gives its reasons in the
// language of the messages (Japanese, as the tests run).
const std::string LOOP_FILE_UTF8 =
    "t/" + file_name(FILES) + " をオープンできません (シンボリックリンクの階層が多すぎます)\n";
const std::string LOOP_FOLDER_UTF8 = "t/sub をオープンできません (ディレクトリではありません)\n";

// An edit of the whole tree, the swap made during the first save.
TEST(WalkRace, AnEditNeverLeavesTheTree) {
    TempDir dir;
    make_tree(dir);
    bool paused = false;
    const RunResult r = run_with_swap(dir, {"--recursive", "-z0", "-uEDITED", "t"},
                                      "pause-at-fsync:1", paused);
    ASSERT_TRUE(paused);
    EXPECT_EQ(snapshot_of(dir / "out"), OUTSIDE);
    EXPECT_EQ(r.status, 1);
    // A collection's messages are on standard error.
    EXPECT_EQ(utf8(r.err), LOOP_FILE + LOOP_FOLDER);
    EXPECT_EQ(r.out, "");
    // Every file that stayed in the tree was edited, with its backup.
    for (int i = 1; i < FILES; ++i) {
        const std::string name = file_name(i);
        ASSERT_EQ(dir.read("t/" + name), edited(name)) << name;
        ASSERT_EQ(dir.read("t/" + name.substr(0, 5) + ".BAK"), tagged(name)) << name;
    }
    EXPECT_EQ(dir.read("sub.old/G.PI"), tagged("inside"));
}

// Listings and checks read nothing outside the tree either.
TEST(WalkRace, AListingNeverReadsOutsideTheTree) {
    // A collection's messages are on standard error: in UTF-8 beside JSON,
    // in Shift-JIS beside the check.
    struct Case {
        Args args;
        Bytes messages;
    };
    const Case cases[] = {
        {{"--json", "--recursive", "t"}, LOOP_FILE_UTF8 + LOOP_FOLDER_UTF8},
        {{"--check", "--recursive", "t"}, sjis(LOOP_FILE + LOOP_FOLDER)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        TempDir dir;
        make_tree(dir);
        bool paused = false;
        // Held at the first file's open: the top folder's names are read.
        const RunResult r = run_with_swap(dir, c.args, "pause-at-open:2", paused);
        ASSERT_TRUE(paused);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.messages);
        EXPECT_EQ(r.out.find("victim"), Bytes::npos);
        EXPECT_EQ(r.out.find("outside"), Bytes::npos);
        EXPECT_NE(r.out.find(file_name(FILES - 1)), Bytes::npos);
        EXPECT_EQ(snapshot_of(dir / "out"), OUTSIDE);
    }
}

}  // namespace
}  // namespace kelvo::testing
