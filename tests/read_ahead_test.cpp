// Listings that read ahead. Opens made slow (the fault shim's slow-open)
// start Kelvo's threads; everything the user sees must then be what the
// same run shows reading one file at a time: the output, every message, the
// status. A run that ends early opens no more than the window ahead of the
// file it ends at, and a run that may write opens one file at a time.
#include <gtest/gtest.h>

#include <sys/stat.h>  // mkdir, mkfifo, chmod
#include <unistd.h>    // symlink

#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/fixtures.h"

namespace kelvo::testing {
namespace {

using Args = std::vector<std::string>;

// How far ahead of the file at hand Kelvo opens files.
constexpr int WINDOW = 64;
constexpr int FILES = 160;

std::string file_name(int index) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d.pi", index);
    return name;
}

Bytes tagged(int index) {
    PiFields f;
    f.comment = "file " + std::to_string(index);
    f.hidden = index % 2 == 0 ? "even" : "";
    f.planes = index % 3 == 0 ? 8 : 4;
    return pi_file(f);
}

Bytes truncated() { return pi_header_bytes({}).substr(0, 10); }

// FILES tagged files f000.pi, f001.pi, ... in `folder` ("" for the top).
void make_files(const TempDir& dir, const std::string& folder = "") {
    const std::string prefix = folder.empty() ? "" : folder + "/";
    if (!folder.empty()) {
        ASSERT_EQ(::mkdir((dir / folder).c_str(), 0755), 0);
    }
    for (int i = 0; i < FILES; ++i) dir.write(prefix + file_name(i), tagged(i));
}

// The indexes of the files f<NNN>.pi named in an open log.
std::set<int> opened_indexes(const std::string& log) {
    std::set<int> indexes;
    std::ifstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.rfind("/f");
        const std::size_t start = at == std::string::npos ? 0 : at + 1;
        if (line.size() == start + 7 && line[start] == 'f' && line.ends_with(".pi")) {
            indexes.insert(std::stoi(line.substr(start + 1, 3)));
        }
    }
    return indexes;
}

struct Outcome {
    RunResult result;
    std::set<int> opened;
};

// Runs kelvo with the open log, with opens made slow (reading ahead) or not.
Outcome run_logged(const TempDir& dir, const Args& args, bool slow, RunOptions options = {}) {
    const std::string log = dir / (slow ? "slow.log" : "plain.log");
    std::remove(log.c_str());
    options.open_log = log;
    if (slow) options.faults += options.faults.empty() ? "slow-open" : ",slow-open";
    Outcome outcome{run_kelvo(dir.path(), args, options), opened_indexes(log)};
    std::remove(log.c_str());
    return outcome;
}

void expect_same_as_one_at_a_time(const TempDir& dir, const Args& args,
                                  const RunOptions& options = {}) {
    const Outcome plain = run_logged(dir, args, false, options);
    const Outcome slow = run_logged(dir, args, true, options);
    EXPECT_EQ(slow.result.out, plain.result.out);
    EXPECT_EQ(slow.result.err, plain.result.err);
    EXPECT_EQ(slow.result.status, plain.result.status);
    EXPECT_FALSE(plain.result.out.empty() && plain.result.err.empty());
}

struct Case {
    const char* what;
    std::function<void(const TempDir&)> make;
    Args args;
    std::vector<std::pair<std::string, std::optional<std::string>>> env = {};
};

void with_files(const TempDir& dir) { make_files(dir); }

// A name whose file has gone: the folder lists it, the open fails.
void with_a_dangling_link(const TempDir& dir) {
    make_files(dir);
    std::remove((dir / file_name(70)).c_str());
    ASSERT_EQ(::symlink("gone.pi", (dir / file_name(70)).c_str()), 0);
}

const Case CASES[] = {
    {"a brief listing", with_files, {"-t", "*"}},
    {"the plain listing", with_files, {"*"}},
    {"comments", with_files, {"-d", "*"}},
    {"detailed blocks", with_files, {"-l", "*"}},
    {"detailed blocks in UTF-8", with_files, {"-l", "*"}, {{"KELVO_ENCODING", "utf-8"}}},
    {"JSON", with_files, {"--json", "*"}},
    {"a truncated file ends the run",
     [](const TempDir& dir) {
         make_files(dir);
         dir.write(file_name(50), truncated());
     },
     {"-t", "*"}},
    {"JSON goes on past a truncated file",
     [](const TempDir& dir) {
         make_files(dir);
         dir.write(file_name(50), truncated());
         dir.write(file_name(120), truncated());
     },
     {"--json", "*"}},
    {"a name whose file has gone (a dangling link) ends the run",
     with_a_dangling_link,
     {"-t", "*"}},
    {"JSON goes on past a name whose file has gone",
     with_a_dangling_link,
     {"--json", "*"}},
    {"a FIFO and a folder among the files",
     [](const TempDir& dir) {
         make_files(dir);
         std::remove((dir / file_name(30)).c_str());
         ASSERT_EQ(::mkfifo((dir / file_name(30)).c_str(), 0644), 0);
         std::remove((dir / file_name(90)).c_str());
         ASSERT_EQ(::mkdir((dir / file_name(90)).c_str(), 0755), 0);
     },
     {"--json", "*"}},
    {"patterns that match nothing between those that do", with_files,
     {"-t", "f00*", "none*", "f1*", "f0[5-9]*", "nothing"}},
    {"literal names, some missing",
     with_files,
     {"--literal", "-t", "f001.pi", "missing.pi", "f002.pi", "f*.pi", "f003.pi"}},
    {"a folder tree",
     [](const TempDir& dir) {
         ASSERT_EQ(::mkdir((dir / "top").c_str(), 0755), 0);
         make_files(dir, "top/a");
         make_files(dir, "top/b");
         dir.write("top/b/" + file_name(40), truncated());
     },
     {"--recursive", "-t", "top"}},
    {"a NUL-separated list",
     [](const TempDir& dir) {
         make_files(dir);
         Bytes list;
         for (int i = FILES - 1; i >= 0; i -= 3) list += file_name(i) + '\0';
         list += std::string("missing.pi") + '\0' + file_name(5);
         dir.write("list", list);
     },
     {"--files0-from", "list", "-d"}},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

class ReadAheadCase : public ::testing::TestWithParam<Case> {};

TEST_P(ReadAheadCase, ShowsWhatReadingOneFileAtATimeShows) {
    const Case& c = GetParam();
    TempDir dir;
    c.make(dir);
    RunOptions options;
    options.env = c.env;
    expect_same_as_one_at_a_time(dir, c.args, options);
}

INSTANTIATE_TEST_SUITE_P(Listings, ReadAheadCase, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             std::string name;
                             for (const char* p = param.param.what; *p != '\0'; ++p) {
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             }
                             return name;
                         });

TEST(ReadAhead, AnUnreadableFileIsReportedInItsPlace) {
    if (!can_run_unprivileged()) GTEST_SKIP() << "needs root to run kelvo as an unprivileged user";
    TempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    make_files(dir);
    ::chmod((dir / file_name(80)).c_str(), 0000);
    RunOptions nobody;
    nobody.as_user = NOBODY;
    expect_same_as_one_at_a_time(dir, {"--json", "*"}, nobody);
    expect_same_as_one_at_a_time(dir, {"-t", "*"}, nobody);
}

// With few descriptors to spare, reading ahead shows what reading one file
// at a time shows: no file is reported as one too many open.
TEST(ReadAhead, FewDescriptorsLeftShowNothingMore) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "top").c_str(), 0755), 0);
    make_files(dir, "top/a");
    make_files(dir, "top/b");
    for (const std::uint64_t limit : {32u}) {
        for (const Args& args : {Args{"-t", "top/a/*"}, Args{"--json", "top/b/*"},
                                 Args{"--recursive", "-t", "top"}}) {
            SCOPED_TRACE(std::to_string(limit) + " " + args[0]);
            RunOptions options;
            options.open_files_limit = limit;
            const Outcome plain = run_logged(dir, args, false, options);
            const Outcome slow = run_logged(dir, args, true, options);
            EXPECT_EQ(plain.result.status, 0);
            EXPECT_EQ(slow.result.status, 0);
            EXPECT_EQ(slow.result.err, "");
            EXPECT_EQ(slow.result.out, plain.result.out);
        }
    }
}

// Every open a reading thread makes fails for want of descriptors: each
// file is opened again in its turn, and the run shows what it shows
// reading one at a time.
TEST(ReadAhead, AFileThatFoundNoDescriptorIsOpenedInItsTurn) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "top").c_str(), 0755), 0);
    make_files(dir, "top/a");
    for (const Args& args : {Args{"-t", "top/a/*"}, Args{"--recursive", "--json", "top"}}) {
        SCOPED_TRACE(args[1]);
        const Outcome plain = run_logged(dir, args, false);
        RunOptions options;
        options.faults = "emfile-on-threads";
        const Outcome slow = run_logged(dir, args, true, options);
        EXPECT_EQ(slow.result.status, 0);
        EXPECT_EQ(slow.result.err, "");
        EXPECT_EQ(slow.result.out, plain.result.out);
    }
}

// The run ends at the truncated file: reading one at a time opens nothing
// behind it; reading ahead opens some of the files behind it, never more
// than the window, and reports none of them.
TEST(ReadAhead, ARunThatEndsEarlyOpensNoMoreThanTheWindowBeyondIt) {
    TempDir dir;
    make_files(dir);
    constexpr int END = 40;
    dir.write(file_name(END), truncated());
    const Outcome plain = run_logged(dir, {"-t", "*"}, false);
    ASSERT_NE(plain.result.status, 0);
    ASSERT_FALSE(plain.opened.empty());
    EXPECT_EQ(*plain.opened.rbegin(), END);
    EXPECT_EQ(plain.opened.size(), static_cast<std::size_t>(END + 1));

    const Outcome slow = run_logged(dir, {"-t", "*"}, true);
    EXPECT_EQ(slow.result.out, plain.result.out);
    ASSERT_FALSE(slow.opened.empty());
    EXPECT_GT(*slow.opened.rbegin(), END) << "nothing was read ahead";
    EXPECT_LT(*slow.opened.rbegin(), END + WINDOW);
    EXPECT_EQ(slow.opened.size(), static_cast<std::size_t>(*slow.opened.rbegin() + 1))
        << "a file was passed over";
}

// An edit and a palette export take one file at a time, however slow the
// opens: none behind the file the run ends at is opened.
TEST(ReadAhead, RunsThatWriteOpenOneFileAtATime) {
    for (const Args& args : {Args{"-z0", "-uX", "*"}, Args{"-r", "*"}}) {
        TempDir dir;
        make_files(dir);
        constexpr int END = 20;
        dir.write(file_name(END), truncated());
        const Outcome slow = run_logged(dir, args, true);
        ASSERT_FALSE(slow.opened.empty()) << args[0];
        EXPECT_EQ(*slow.opened.rbegin(), END) << args[0];
    }
}

}  // namespace
}  // namespace kelvo::testing
