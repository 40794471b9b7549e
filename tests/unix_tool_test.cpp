// What Kelvo owes the shell it runs in: the two long options, and standard
// output that cannot be written ending the run with a message on standard
// error and status 1 (SIGPIPE keeping its usual effect).
#include <gtest/gtest.h>

#include <algorithm>

#include <csignal>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace kelvo::testing {
namespace {

using Args = std::vector<std::string>;

Bytes option_error() {
    return "kelvo:" + sjis("オプションがおかしい(-? または - で説明を表示)\n");
}

TEST(LongOptions, HelpPrintsTheUsageAndVersionTheVersion) {
    TempDir dir;
    dir.write("A.PI", pi_file({}));
    const RunResult usage = run_kelvo(dir.path(), {"-?"});
    ASSERT_EQ(usage.status, 0);
    const RunResult help = run_kelvo(dir.path(), {"--help"});
    EXPECT_EQ(help.status, 0);
    // The usage text, then one line for each long option and variable.
    ASSERT_EQ(help.out.substr(0, usage.out.size()), usage.out);
    const Bytes more = "\n" + help.out.substr(usage.out.size());
    for (const char* name : {"--json", "--apply=FILE", "--dry-run", "--literal",
                             "--files0-from=FILE", "--recursive", "--keep-backup",
                             "--wait=SECONDS", "--check", "--png=DIR", "--overwrite",
                             "--square-dots", "--gallery=DIR", "--help", "--version", "KELVO_ENCODING=utf-8",
                             "NO_COLOR"}) {
        EXPECT_NE(more.find(std::string("\n ") + name + " "), Bytes::npos) << name;
    }
    EXPECT_EQ(std::count(more.begin(), more.end(), '\n'), 18);
    EXPECT_EQ(help.err, "");
    // "kelvo" alone keeps the usage text as it is.
    EXPECT_EQ(run_kelvo(dir.path(), {}).out, usage.out);

    const RunResult version = run_kelvo(dir.path(), {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "Kelvo v" + VERSION + "\n");

    // Either one ends the run before any file is looked at or edited.
    const Bytes before = dir.read("A.PI");
    for (const Args& args : {Args{"-z0", "-uX", "--help", "A"}, Args{"-z0", "-uX", "A", "--version"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        EXPECT_EQ(run_kelvo(dir.path(), args).status, 0);
        EXPECT_EQ(dir.read("A.PI"), before);
        EXPECT_FALSE(dir.exists("A.BAK"));
    }
}

TEST(LongOptions, EveryOtherDoubleDashArgumentIsTheOptionError) {
    TempDir dir;
    dir.write("A.PI", pi_file({}));
    for (const std::string option :
         {"--", "--HELP", "--help=1", "--helpme", "--versions", "--json5", "--verbose", "--wait",
          "--wait=", "--wait=-1", "--wait=+1", "--wait=1s", "--wait=86401", "--wait=99999999999",
          "--keep-backup=1", "--keep-backups", "--png", "--png=", "--checks"}) {
        SCOPED_TRACE(option);
        const RunResult r = run_kelvo(dir.path(), {option, "A"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, option_error());
    }
    // The longest wait, and no wait, are taken.
    for (const std::string option : {"--wait=86400", "--wait=0"}) {
        SCOPED_TRACE(option);
        EXPECT_EQ(run_kelvo(dir.path(), {option, "-z0", "-uW", "A"}).status, 0);
    }
    // "-h" stays the hidden comment: an edit, not a help text.
    const RunResult hidden = run_kelvo(dir.path(), {"-z0", "-hSECRET", "A"});
    EXPECT_EQ(hidden.status, 0);
    EXPECT_EQ(hidden.out, "");
    EXPECT_NE(dir.read("A.PI").find("SECRET"), Bytes::npos);
}

Bytes cannot_write_output(const std::string& reason) {
    return "kelvo: " + sjis("標準出力に書き込めません (") + reason + ")\n";
}

// Where standard output goes, and why writing there fails.
struct Case {
    std::string what;
    Stdout target;
    std::string reason;
};

// A directory of Pi files whose detailed listing is many kilobytes, so that
// standard output fails in the middle of the run, not only at its end.
void write_many_files(const TempDir& dir) {
    for (int i = 0; i < 100; ++i) dir.write("P" + std::to_string(100 + i) + ".PI", pi_file({}));
}

TEST(OutputFailure, FullDiskOrClosedOutputEndsTheRunWithStatusOne) {
    TempDir dir;
    write_many_files(dir);
    for (const Case& c : {Case{"/dev/full", Stdout::dev_full, "No space left on device"},
                          Case{"closed", Stdout::closed, "Bad file descriptor"}}) {
        for (const Args& args : {Args{"-l", "*"}, Args{"*"}, Args{"-d", "P100"}, Args{"-?"}}) {
            SCOPED_TRACE(c.what + " " + ::testing::PrintToString(args));
            RunOptions options;
            options.stdout_to = c.target;
            const RunResult r = run_kelvo(dir.path(), args, options);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, cannot_write_output(c.reason));
        }
    }
}

TEST(OutputFailure, AnEditWhoseQuestionCannotBeShownChangesNothing) {
    TempDir dir;
    dir.write("A.PI", pi_file({}));
    const auto before = dir.snapshot();
    RunOptions options;
    options.stdout_to = Stdout::dev_full;
    options.input = "y\n";
    const RunResult r = run_kelvo(dir.path(), {"-uX", "A"}, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, cannot_write_output("No space left on device"));
    EXPECT_EQ(dir.snapshot(), before);
}

// What an edit shows reaches standard output before the save begins: when
// it cannot, nothing is saved, so that the status tells the truth.
TEST(OutputFailure, AnEditWhoseBlocksCannotBeShownIsNotSaved) {
    for (const Case& c : {Case{"/dev/full", Stdout::dev_full, "No space left on device"},
                          Case{"closed", Stdout::closed, "Bad file descriptor"}}) {
        for (const Args& args : {Args{"-z", "-uFULL", "A"}, Args{"-z", "-b", "-uFULL", "A"}}) {
            SCOPED_TRACE(c.what + " " + ::testing::PrintToString(args));
            TempDir dir;
            dir.write("A.PI", pi_file({}));
            const auto before = dir.snapshot();
            RunOptions options;
            options.stdout_to = c.target;
            const RunResult r = run_kelvo(dir.path(), args, options);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, cannot_write_output(c.reason));
            EXPECT_EQ(dir.snapshot(), before);
        }
    }
}

TEST(OutputFailure, ABrokenPipeEndsTheRunBySigpipe) {
    TempDir dir;
    write_many_files(dir);
    RunOptions options;
    options.stdout_to = Stdout::broken_pipe;
    const RunResult r = run_kelvo(dir.path(), {"-l", "*"}, options);
    EXPECT_EQ(r.status, 128 + SIGPIPE);
    EXPECT_EQ(r.err, "");
}

TEST(OutputFailure, ASilentEditStillSucceedsWithoutAnyOutput) {
    // Nothing is written, so nothing can fail: -z0 works with no standard
    // output at all.
    TempDir dir;
    dir.write("A.PI", pi_file({}));
    RunOptions options;
    options.stdout_to = Stdout::closed;
    const RunResult r = run_kelvo(dir.path(), {"-z0", "-uX", "A"}, options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(dir.read("A.PI").find("User:X\r\n"), Bytes::npos);
}

}  // namespace
}  // namespace kelvo::testing
