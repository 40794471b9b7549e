// What Kelvo owes the shell it runs in: the two long options, and standard
// output that cannot be written ending the run with a message on standard
// error and status 1 (SIGPIPE keeping its usual effect).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <csignal>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/picture_encoder.h"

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
                             "--square-dots", "--gallery=DIR", "--jobs=N", "--no-archives",
                             "--quiet", "--help", "--version", "--", "KELVO_ENCODING=utf-8",
                             "NO_COLOR"}) {
        EXPECT_NE(more.find(std::string("\n ") + name + " "), Bytes::npos) << name;
    }
    EXPECT_EQ(std::count(more.begin(), more.end(), '\n'), 22);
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

// A long option that is wrong says which it is and what is wrong with it,
// before any file is looked at; a short one keeps the option error.
TEST(LongOptions, AWrongLongOptionNamesItselfAndWhatIsWrong) {
    struct Case {
        Args args;
        std::string message;  // readable; shown in Shift-JIS
    };
    const std::vector<Case> cases = {
        {{"--bogus", "A"}, "kelvo: --bogus というオプションはありません (--help で一覧を表示)\n"},
        {{"--verbose", "A"}, "kelvo: --verbose というオプションはありません (--help で一覧を表示)\n"},
        {{"--recursiv", "A"}, "kelvo: --recursiv というオプションはありません。--recursive のことですか？\n"},
        {{"--rec", "A"}, "kelvo: --rec というオプションはありません。--recursive のことですか？\n"},
        {{"--HELP", "A"}, "kelvo: --HELP というオプションはありません。--help のことですか？\n"},
        {{"--helpme", "A"}, "kelvo: --helpme というオプションはありません。--help のことですか？\n"},
        {{"--versions", "A"}, "kelvo: --versions というオプションはありません。--version のことですか？\n"},
        {{"--json5", "A"}, "kelvo: --json5 というオプションはありません。--json のことですか？\n"},
        {{"--keep-backups", "A"}, "kelvo: --keep-backups というオプションはありません。--keep-backup のことですか？\n"},
        {{"--chekc", "A"}, "kelvo: --chekc というオプションはありません。--check のことですか？\n"},
        {{"--pgn=out", "A"}, "kelvo: --pgn というオプションはありません。--png のことですか？\n"},
        {{"--help=1", "A"}, "kelvo: --help は値をとりません (--help=1)\n"},
        {{"--keep-backup=1", "A"}, "kelvo: --keep-backup は値をとりません (--keep-backup=1)\n"},
        {{"--json=", "A"}, "kelvo: --json は値をとりません (--json=)\n"},
        {{"A", "--png"}, "kelvo: --png には DIR を指定してください\n"},
        {{"--png=", "A"}, "kelvo: --png には DIR を指定してください\n"},
        {{"--png", "", "A"}, "kelvo: --png には DIR を指定してください\n"},
        {{"A", "--apply"}, "kelvo: --apply には FILE を指定してください\n"},
        {{"A", "--files0-from"}, "kelvo: --files0-from には FILE を指定してください\n"},
        {{"A", "--wait"}, "kelvo: --wait には SECONDS を指定してください\n"},
        {{"--wait=", "A"}, "kelvo: --wait には SECONDS を指定してください\n"},
        {{"--wait=-1", "A"}, "kelvo: --wait の値 -1 がおかしい (0 から 86400 までの秒数)\n"},
        {{"--wait=+1", "A"}, "kelvo: --wait の値 +1 がおかしい (0 から 86400 までの秒数)\n"},
        {{"--wait=1s", "A"}, "kelvo: --wait の値 1s がおかしい (0 から 86400 までの秒数)\n"},
        {{"--wait", "86401", "A"}, "kelvo: --wait の値 86401 がおかしい (0 から 86400 までの秒数)\n"},
        {{"--wait=99999999999", "A"}, "kelvo: --wait の値 99999999999 がおかしい (0 から 86400 までの秒数)\n"},
        // The value is the next argument, whatever it looks like.
        {{"--wait", "A"}, "kelvo: --wait の値 A がおかしい (0 から 86400 までの秒数)\n"},
        // The first wrong option ends the run.
        {{"--bogus", "--wait=x", "A"}, "kelvo: --bogus というオプションはありません (--help で一覧を表示)\n"},
    };
    TempDir dir;
    dir.write("A.PI", pi_file({}));
    const auto before = dir.snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const RunResult r = run_kelvo(dir.path(), c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, sjis(c.message));
        EXPECT_EQ(r.err, "");
    }
    // With UTF-8 on the user's side the same words come in UTF-8.
    RunOptions utf8;
    utf8.env = {{"KELVO_ENCODING", "utf-8"}};
    for (const Case& c : {cases[2], cases[14], cases[23]}) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const RunResult r = run_kelvo(dir.path(), c.args, utf8);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out + r.err, c.message);
    }
    EXPECT_EQ(dir.snapshot(), before);
    // A short option keeps its message.
    for (const Args& args : {Args{"-q", "A"}, Args{"-json", "A"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const RunResult r = run_kelvo(dir.path(), args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, option_error());
    }
}

// An option that takes a value takes it behind "=" or as the next argument,
// alike: the same output and the same files, each run in a directory of its
// own.
TEST(LongOptions, AValueMayFollowAsTheNextArgument) {
    const auto prepare = [](const TempDir& dir) {
        dir.write("A.PI", pi_picture_file({}, make_dots(8, 4, 16, [](std::uint32_t x, std::uint32_t y) {
                                               return static_cast<std::uint8_t>((x + y) % 16);
                                           })));
        // One time for both directories, which a JSON line shows.
        std::filesystem::last_write_time(dir / "A.PI", std::filesystem::file_time_type{});
        dir.write("names", Bytes("A.PI\0", 5));
        std::filesystem::create_directory(dir / "out");
        std::filesystem::create_directory(dir / "-out");
    };
    struct Case {
        Args spaced;
        Args joined;
    };
    const std::vector<Case> cases = {
        {{"--files0-from", "names"}, {"--files0-from=names"}},
        {{"--wait", "0", "-z", "-uW", "A"}, {"--wait=0", "-z", "-uW", "A"}},
        {{"--json", "--wait", "86400", "A"}, {"--json", "--wait=86400", "A"}},
        {{"--png", "out", "A"}, {"--png=out", "A"}},
        {{"--png", "-out", "A"}, {"--png=-out", "A"}},
        {{"--gallery", "out", "A"}, {"--gallery=out", "A"}},
        {{"--check", "--files0-from", "-"}, {"--check", "--files0-from=-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.spaced));
        RunOptions options;
        options.input = Bytes("A.PI\0", 5);
        TempDir joined_dir;
        TempDir spaced_dir;
        prepare(joined_dir);
        prepare(spaced_dir);
        const RunResult joined = run_kelvo(joined_dir.path(), c.joined, options);
        const RunResult spaced = run_kelvo(spaced_dir.path(), c.spaced, options);
        EXPECT_EQ(joined.status, 0);
        EXPECT_EQ(spaced.status, 0);
        TempDir untouched;
        prepare(untouched);
        EXPECT_TRUE(!spaced.out.empty() || spaced_dir.snapshot() != untouched.snapshot())
            << "the run did nothing";
        EXPECT_EQ(spaced.out, joined.out);
        EXPECT_EQ(spaced.err, joined.err);
        EXPECT_EQ(spaced_dir.snapshot(), joined_dir.snapshot());
    }
    // Where the PNG files went, the folder named behind the option.
    TempDir dir;
    prepare(dir);
    ASSERT_EQ(run_kelvo(dir.path(), {"--png", "-out", "A"}).status, 0);
    EXPECT_TRUE(dir.exists("-out/A.png"));
    EXPECT_FALSE(dir.exists("out/A.png"));
}

// The catalogue of --apply may follow it too.
TEST(LongOptions, ApplyTakesItsCatalogueAsTheNextArgument) {
    TempDir dir;
    dir.write("A.PI", pi_file({}));
    const RunResult listed = run_kelvo(dir.path(), {"--json", "A"});
    ASSERT_EQ(listed.status, 0);
    Bytes line = listed.out;
    const std::string comment = "\"comment\":\"\"";
    const std::size_t at = line.find(comment);
    ASSERT_NE(at, Bytes::npos) << line;
    line.replace(at, comment.size(), "\"comment\":\"NEW\"");
    dir.write("catalogue.jsonl", line);
    const RunResult dry = run_kelvo(dir.path(), {"--dry-run", "--apply", "catalogue.jsonl"});
    const RunResult joined = run_kelvo(dir.path(), {"--dry-run", "--apply=catalogue.jsonl"});
    EXPECT_EQ(dry.status, 0);
    EXPECT_NE(dry.out.find("\"result\":\"would_save\""), Bytes::npos) << dry.out;
    EXPECT_EQ(dry.out, joined.out);
    const RunResult saved = run_kelvo(dir.path(), {"--apply", "catalogue.jsonl"});
    EXPECT_EQ(saved.status, 0);
    EXPECT_NE(saved.out.find("\"result\":\"saved\""), Bytes::npos) << saved.out;
    EXPECT_NE(dir.read("A.PI").find("NEW"), Bytes::npos);
}

// "--" ends the options: behind it every argument is a file name, even one
// that begins with "-", '"' or "=".
TEST(LongOptions, DoubleDashEndsTheOptions) {
    TempDir dir;
    dir.write("-N.PI", pi_file({}));
    dir.write("=E.PI", pi_file({}));
    dir.write("A.PI", pi_file({}));
    const RunResult r = run_kelvo(dir.path(), {"-t", "--", "-n", "=e", "a"});
    EXPECT_EQ(r.status, 0);
    const RunResult each = run_kelvo(dir.path(), {"-t", "--", "-n"});
    EXPECT_EQ(each.status, 0);
    EXPECT_NE(each.out.find("-N "), Bytes::npos) << each.out;
    const RunResult listed = run_kelvo(dir.path(), {"-t", "./-N.PI", "./=E.PI", "A.PI"});
    EXPECT_EQ(listed.status, 0);
    // The same rows as the names given otherwise, in the same order.
    EXPECT_EQ(r.out, listed.out);
    // Options before it still count: an edit, then a file called "-z0".
    dir.write("-Z0.PI", pi_file({}));
    const Bytes before = dir.read("-Z0.PI");
    const RunResult edit = run_kelvo(dir.path(), {"-z0", "-uNEW", "--", "-z0"});
    EXPECT_EQ(edit.status, 0);
    EXPECT_NE(dir.read("-Z0.PI"), before);
    EXPECT_NE(dir.read("-Z0.PI").find("NEW"), Bytes::npos);
    // A second "--" is a file name.
    const RunResult twice = run_kelvo(dir.path(), {"--", "--"});
    EXPECT_EQ(twice.status, 1);
    EXPECT_NE(twice.out.find(sjis("ファイル --.pi がみつかりません")), Bytes::npos) << twice.out;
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
