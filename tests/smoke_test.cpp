/*
 * Runs kelvo on one small image and compares the complete output, first of the short table and
 * then of the "-l" details, so that a broken build or fixture shows up in the simplest case.
 */
#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace kelvo::testing {
TEST(Smoke, ListsOneFile) {
    TempDir dir;
    PiFields f;
    f.comment = "User:ME\r\nhello";
    f.machine_info = start_point(32, 16);
    dir.write("SAMPLE.PI", pi_file(f));
    RunResult r = run_kelvo(dir.path(), {"sample"});
    EXPECT_EQ(r.status, 0);
    // The last column follows from the start point: 32 + 640 - 1 is 671 and 16 + 400 - 1 is 415.
    EXPECT_EQ(r.out, "FileName Col Size      Dot   Save ExSz\n"
                     "-------- --- --------- ----- ---- ---- --------------------------------------\n"
                     "SAMPLE    16  640*400   0:0  TEST    5 (32,16)-(671,415)\n");
    r = run_kelvo(dir.path(), {"-l", "sample"});
    // The 85 bytes include the 14 of the comment with its user line, the 5 of start point data and
    // the 48 of the palette.
    EXPECT_EQ(r.out, sjis("[FILE]  SAMPLE.PI                          (ﾍｯﾀﾞｻｲｽﾞ 85ﾊﾞｲﾄ)\n"
                          "    ｻｲｽﾞ: 640*400   16色  ﾄﾞｯﾄ縦横比 0:0   ｾｰﾊﾞ名:TEST\n"
                          "    (32,16)-(671,415)     始点情報有り(5ﾊﾞｲﾄ)\n"
                          "    n:R G B   0:00 00 00  1:00 00 70  2:70 00 00  3:70 00 70\n"
                          "              4:00 70 00  5:00 70 70  6:70 70 00  7:70 70 70\n"
                          "              8:00 00 00  9:00 00 f0  a:f0 00 00  b:f0 00 f0\n"
                          "              c:00 f0 00  d:00 f0 f0  e:f0 f0 00  f:f0 f0 f0\n"
                          "    ユーザ名:ME\n"
                          "    コメント:hello\n\n"));
}
}  // namespace kelvo::testing
