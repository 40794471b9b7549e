// The reports of a collection (--recursive, --literal, --files0-from): every
// row and every message names its file by its path, the name column is as
// wide as the longest path, and messages go to standard error, so that the
// report on standard output can be kept in a file. A plain run keeps its
// bytes. Every case runs the built binary on a tree built from bytes.
#include <gtest/gtest.h>

#include <sys/stat.h>  // mkdir

#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/picture_encoder.h"

namespace kelvo::testing {
namespace {

using Args = std::vector<std::string>;

const RunOptions UTF8{.env = {{"KELVO_ENCODING", "utf-8"}}};

// A 16-colour picture of 8 by 4 dots, whole, with a user name and comment.
Bytes picture(const std::string& user, const std::string& comment) {
    const Dots dots = make_dots(8, 4, 16, [](std::uint32_t x, std::uint32_t y) {
        return static_cast<std::uint8_t>((x * 3 + y * 5 + x * y) % 16);
    });
    PiFields fields = pi_fields_for(dots);
    fields.comment = "User:" + user + "\r\n" + comment;
    fields.saver = "PC98";
    return pi_picture_file(fields, dots);
}

// The same picture, its data cut behind the header and a few bytes.
Bytes cut_picture() {
    const Bytes whole = picture("CUT", "cut");
    return whole.substr(0, whole.size() - 20);
}

// A tree as an archivist has one: the same name in two folders, a name
// with blanks longer than the table's column, a Shift-JIS name, a file that
// is no Pi file, one whose header ends early and one whose picture stops
// short. The walk takes each folder's entries in byte order.
class CollectionTree : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* folder : {"coll", "coll/disk1", "coll/disk2"}) {
            ASSERT_EQ(::mkdir((dir / folder).c_str(), 0755), 0) << folder;
        }
        dir.write("coll/CUT.pi", pi_header_bytes({}).substr(0, 10));
        dir.write("coll/FLOWER copy 1.pi", picture("HANAKO", "copy"));
        dir.write("coll/NOTES.pi", "not a picture");
        dir.write("coll/disk1/FLOWER.PI", picture("TARO", "one"));
        dir.write("coll/disk1/HALF.PI", cut_picture());
        dir.write("coll/disk2/FLOWER.PI", picture("TARO", "two"));
        dir.write("coll/" + sjis("夏") + ".pi", picture("JIRO", "summer"));
    }

    TempDir dir;
};

const std::string BRIEF_ROW_REST = "  16    8*4     0:0  PC98    0 (0,0)-(7,3)\n";

TEST_F(CollectionTree, TheBriefTableNamesEveryRowByItsPath) {
    const RunResult r = run_kelvo(dir.path(), {"-t", "--recursive", "coll"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "FileName              Col Size      Dot   Save ExSz\n"
              "--------------------- --- --------- ----- ---- ---- "
              "--------------------------------------\n"
              "coll/FLOWER copy 1.pi" + BRIEF_ROW_REST +
              "coll/disk1/FLOWER.PI " + BRIEF_ROW_REST +
              "coll/disk1/HALF.PI   " + BRIEF_ROW_REST +
              "coll/disk2/FLOWER.PI " + BRIEF_ROW_REST +
              "coll/" + sjis("夏") + ".pi           " + BRIEF_ROW_REST);
    EXPECT_EQ(r.err, sjis("coll/CUT.pi : EOFがおかしな位置に現れた\n"
                          "coll/NOTES.pi : Piファイルでない\n"));
}

TEST_F(CollectionTree, TheCommentTableLinesUpOnTheUtf8SideToo) {
    const std::string rule = "--------------------- ------------------ "
                             "-------------------------------------------------\n";
    const RunResult sjis_side = run_kelvo(dir.path(), {"-d", "--recursive", "coll"});
    EXPECT_EQ(sjis_side.out, "FileName              UserName           Comment\n" + rule +
                                 "coll/FLOWER copy 1.pi HANAKO             copy\n"
                                 "coll/disk1/FLOWER.PI  TARO               one\n"
                                 "coll/disk1/HALF.PI    CUT                cut\n"
                                 "coll/disk2/FLOWER.PI  TARO               two\n"
                                 "coll/" + sjis("夏") + ".pi            JIRO               summer\n");
    // In UTF-8 the wide character fills two columns, as its two bytes do in
    // Shift-JIS: the padding is the same.
    const RunResult utf8_side = run_kelvo(dir.path(), {"-d", "--recursive", "coll"}, UTF8);
    EXPECT_EQ(utf8_side.out, utf8(sjis_side.out));
    EXPECT_EQ(utf8_side.err, "coll/CUT.pi : EOFがおかしな位置に現れた\n"
                             "coll/NOTES.pi : Piファイルでない\n");
    EXPECT_EQ(utf8_side.status, 1);
}

// Every line of a file that is not whole carries the word a user greps
// for, and the messages stay apart.
TEST_F(CollectionTree, TheCheckMarksEveryFileThatIsNotWhole) {
    const RunResult r = run_kelvo(dir.path(), {"--check", "--recursive", "coll"}, UTF8);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "coll/CUT.pi           : 壊れています  EOFがおかしな位置に現れた\n"
              "coll/FLOWER copy 1.pi : 完全です      4/4行\n"
              "coll/NOTES.pi         : 壊れています  Piファイルでない\n"
              "coll/disk1/FLOWER.PI  : 完全です      4/4行\n"
              "coll/disk1/HALF.PI    : 壊れています  0/4行  データがオフセット 84 で終わる\n"
              "coll/disk2/FLOWER.PI  : 完全です      4/4行\n"
              "coll/夏.pi            : 完全です      4/4行\n");
    EXPECT_EQ(r.err, "coll/CUT.pi : EOFがおかしな位置に現れた\n");
}

TEST_F(CollectionTree, TheDetailedBlockAndItsMessagesNameThePath) {
    const RunResult r = run_kelvo(dir.path(), {"-l", "--literal", "coll/NOTES.pi",
                                               "coll/disk2/FLOWER.PI"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, r.out.find('(')), "[FILE]  coll/disk2/FLOWER.PI               ");
    EXPECT_EQ(r.err, sjis("coll/NOTES.pi : Piファイルでない\n"));
}

// Without a collection option the reports keep their bytes: the bare name
// in eight columns, the diagnostic a line of the table, every message on
// standard output.
TEST_F(CollectionTree, APlainRunKeepsItsBytes) {
    const RunResult r = run_kelvo(dir / "coll", {"-t", "n*", "f*", "c*"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "FileName Col Size      Dot   Save ExSz\n"
              "-------- --- --------- ----- ---- ---- --------------------------------------\n" +
                  sjis("NOTES    : Piファイルでない\n") + "FLOWER copy 1" + BRIEF_ROW_REST +
                  sjis("EOFがおかしな位置に現れた\n"));
    EXPECT_EQ(r.err, "");
}

// --files0-from names its rows as the list gives them, widest first or not.
TEST_F(CollectionTree, AListOfNamesWidensTheColumnToItsLongest) {
    const Bytes list = std::string("coll/disk2/FLOWER.PI") + '\0' + "coll/FLOWER copy 1.pi" + '\0';
    dir.write("list", list);
    const RunResult r = run_kelvo(dir.path(), {"--files0-from=list"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "FileName              Col Size      Dot   Save ExSz\n"
              "--------------------- --- --------- ----- ---- ---- "
              "--------------------------------------\n"
              "coll/disk2/FLOWER.PI " + BRIEF_ROW_REST +
              "coll/FLOWER copy 1.pi" + BRIEF_ROW_REST);
    EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace kelvo::testing
