// The shipped samples are exactly what the sample builder makes, and Kelvo
// lists them as a user first sees them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "support/fixtures.h"
#include "support/picture_decoding.h"
#include "support/samples.h"

namespace kelvo::testing {
namespace {

const std::string SAMPLES = std::string(KELVO_SOURCE_DIR) + "/samples";

TEST(Samples, CommittedFilesAreTheBuiltOnes) {
    // Going by the builder's list means a sample changed in only one place, the builder or the
    // directory, fails here under its own name.
    for (const auto& [name, bytes] : sample_files()) {
        SCOPED_TRACE(name);
        std::ifstream in(SAMPLES + "/" + name, std::ios::binary);
        ASSERT_TRUE(in) << "missing sample";
        // The extra parentheses keep this from being parsed as a function declaration.
        const Bytes committed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(committed, bytes);
    }
}

TEST(Samples, EveryPictureIsWhole) {
    for (const auto& [name, bytes] : sample_files()) {
        SCOPED_TRACE(name);
        // The suffix match is case-sensitive, and any name not ending in ".MAG" goes to the Pi
        // decoder.
        const bool mag = name.ends_with(".MAG");
        const Decoded decoded = mag ? decode_mag_bytes(bytes) : decode_pi_bytes(bytes);
        // This has to be an ASSERT, because the lines below dereference the format.
        ASSERT_TRUE(decoded.format);
        EXPECT_TRUE(decoded.result.whole());
        EXPECT_EQ(decoded.result.rows, decoded.format->height);
        // Without this, a picture of height 0 would pass the row check with 0 equal to 0.
        EXPECT_GT(decoded.format->height, 0u);
    }
}

TEST(Samples, BriefListing) {
    const RunResult r = run_kelvo(SAMPLES, {"*"});
    EXPECT_EQ(r.status, 0);
    // The last column gives inclusive corners: FLOWER starts at (32,16) and is 640*400, so it ends
    // at 32+640-1 = 671 and 16+400-1 = 415.
    EXPECT_EQ(r.out,
              "FileName Col Size      Dot   Save ExSz\n"
              "-------- --- --------- ----- ---- ---- --------------------------------------\n"
              "DEFPAL    16  256*212   2:1  MSX     0 (0,0)-(255,211)\n"
              "FLOWER    16  640*400   1:1  PC98    5 (32,16)-(671,415)\n"
              "HIDDEN    16  640*400   0:0  FM-R    0 (0,0)-(639,399)\n"
              "SKY256   256  512*512   0:0  X68K    0 (0,0)-(511,511)\n");
}

TEST(Samples, CommentListing) {
    const RunResult r = run_kelvo(SAMPLES, {"-d", "*"});
    EXPECT_EQ(r.status, 0);
    // Only FLOWER's row ends in "\r\n"; the comparison is exact, so that "\r" has to stay.
    EXPECT_EQ(r.out, "FileName UserName           Comment\n"
                     "-------- ------------------ -------------------------------------------------\n"
                     "DEFPAL                      \n"
                     "FLOWER   TARO               " + sjis("花の絵です") + "\r\n"
                     "HIDDEN                      Secret garden\n"
                     "SKY256                      " + sjis("256色の空") + "\n");
}

}  // namespace
}  // namespace kelvo::testing
