// Kelvo at a user's terminal: UTF-8 where the terminal's locale writes
// UTF-8 and KELVO_ENCODING says nothing, Shift-JIS bytes in a pipe or a
// file; a summary (and, for long work, a progress display) on a terminal's
// standard error, never in a pipe or a file. Each case runs the built binary with its standard output (and, where
// it matters, standard error) on a pseudo-terminal.
#include <gtest/gtest.h>

#include <fcntl.h>     // open
#include <sys/stat.h>  // mkdir, mkfifo
#include <unistd.h>    // write, close

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/fixtures.h"
#include "support/picture_encoder.h"

namespace kelvo::testing {
namespace {

using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;

enum class Side { utf8, shift_jis };

struct EncodingCase {
    const char* what;
    Stdout stdout_to;
    Env env;
    Side expected;
};

// The UTF-8 locale is a Japanese one, so that the texts are the Shift-JIS
// side's, converted.
TEST(Terminal, AUtf8LocaleOnATerminalGetsUtf8) {
    if (const std::optional<std::string> reason = no_terminal()) GTEST_SKIP() << *reason;
    TempDir dir;
    const std::vector<EncodingCase> cases = {
        {"LC_ALL UTF-8, a terminal", Stdout::terminal, {{"LC_ALL", "ja_JP.UTF-8"}}, Side::utf8},
        {"LANG UTF-8, a terminal", Stdout::terminal, {{"LANG", "ja_JP.UTF-8"}}, Side::utf8},
        {"LC_CTYPE UTF-8, a terminal", Stdout::terminal, {{"LC_CTYPE", "ja_JP.UTF-8"}, {"LC_MESSAGES", "ja_JP.UTF-8"}}, Side::utf8},
        {"empty KELVO_ENCODING", Stdout::terminal,
         {{"LC_ALL", "ja_JP.UTF-8"}, {"KELVO_ENCODING", ""}}, Side::utf8},
        {"the C locale, a terminal", Stdout::terminal, {{"LANG", "C"}}, Side::shift_jis},
        {"LC_ALL C over LANG UTF-8", Stdout::terminal,
         {{"LANG", "ja_JP.UTF-8"}, {"LC_ALL", "C"}}, Side::shift_jis},
        {"UTF-8 locale, a pipe", Stdout::pipe, {{"LC_ALL", "ja_JP.UTF-8"}}, Side::shift_jis},
        {"KELVO_ENCODING wins", Stdout::terminal,
         {{"LC_ALL", "ja_JP.UTF-8"}, {"KELVO_ENCODING", "sjis"}}, Side::shift_jis},
        {"KELVO_ENCODING in a pipe", Stdout::pipe,
         {{"KELVO_ENCODING", "utf-8"}, {"LANG", "ja_JP.UTF-8"}}, Side::utf8},
    };
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(c.what);
        RunOptions options;
        options.stdout_to = c.stdout_to;
        options.env = c.env;
        const RunResult usage = run_kelvo(dir.path(), {"-?"}, options);
        EXPECT_EQ(usage.status, 0);
        const std::string banner = c.expected == Side::utf8 ? BANNER : sjis(BANNER);
        EXPECT_EQ(usage.out.substr(0, banner.size() + 1), banner + "\n");
        EXPECT_EQ(usage.err, "");
        // A message: on the UTF-8 side on standard error, on the Shift-JIS
        // side where it always was.
        const RunResult missing = run_kelvo(dir.path(), {"-d", "NOSUCH"}, options);
        const std::string message = "ファイル NOSUCH.pi がみつかりません\n";
        if (c.expected == Side::utf8) {
            EXPECT_EQ(missing.err, message);
            EXPECT_EQ(missing.out.find("NOSUCH"), Bytes::npos) << missing.out;
        } else {
            EXPECT_EQ(missing.err, "");
            EXPECT_NE(missing.out.find(sjis(message)), Bytes::npos) << missing.out;
        }
    }
}

// A whole 16-colour picture of 8 by 4 dots.
Bytes picture() {
    const Dots dots = make_dots(8, 4, 16, [](std::uint32_t x, std::uint32_t y) {
        return static_cast<std::uint8_t>((x * 3 + y * 5 + x * y) % 16);
    });
    return pi_picture_file(pi_fields_for(dots), dots);
}

// Three whole pictures, one cut short, one that is no Pi file and one
// whose header ends early, in two folders.
void make_tree(const TempDir& dir) {
    for (const char* folder : {"coll", "coll/sub", "out"}) {
        ASSERT_EQ(::mkdir((dir / folder).c_str(), 0755), 0) << folder;
    }
    const Bytes whole = picture();
    dir.write("coll/A.PI", whole);
    dir.write("coll/B.PI", whole);
    dir.write("coll/sub/C.PI", whole);
    dir.write("coll/sub/HALF.PI", whole.substr(0, whole.size() - 20));
    dir.write("coll/sub/NOTES.PI", "not a picture");
    dir.write("coll/sub/CUT.PI", whole.substr(0, 10));
}

RunOptions at_terminal() {
    RunOptions options;
    options.stderr_terminal = true;
    return options;
}

struct SummaryCase {
    const char* what;
    std::vector<std::string> args;
    Bytes summary;  // the last line of standard error
};

TEST(Summary, EveryLongRunEndsWithOneOnATerminal) {
    if (const std::optional<std::string> reason = no_terminal()) GTEST_SKIP() << *reason;
    const std::vector<SummaryCase> cases = {
        {"check", {"--check", "--recursive", "coll"}, "6 checked: 3 whole, 3 damaged\n"},
        {"check of a pattern", {"--check", "coll/*"}, "2 checked: 2 whole, 0 damaged\n"},
        {"png", {"--png=out", "--recursive", "coll"},
         "6 checked: 3 whole, 3 damaged; 4 PNG files written\n"},
        {"listing", {"-t", "--recursive", "coll"}, "5 listed, 1 failed\n"},
        {"names not found", {"-t", "--literal", "coll/A.PI", "GONE.PI", "NONE.PI"},
         "1 listed, 2 failed\n"},
        {"a pattern that finds nothing", {"-d", "--recursive", "coll", "NOSUCH"},
         "5 listed, 1 failed, 1 not found\n"},
        {"edit", {"-z0", "-iPC98", "--recursive", "coll/sub"}, "2 saved, 1 unchanged, 1 failed\n"},
    };
    for (const SummaryCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        make_tree(dir);
        const RunResult r = run_kelvo(dir.path(), c.args, at_terminal());
        ASSERT_GE(r.err.size(), c.summary.size()) << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - c.summary.size()), c.summary) << r.err;
        // Never in a pipe, nor with --quiet.
        const RunResult piped = run_kelvo(dir.path(), c.args);
        EXPECT_EQ(piped.err.find(c.summary), Bytes::npos) << piped.err;
        std::vector<std::string> quiet = c.args;
        quiet.push_back("--quiet");
        const RunResult hushed = run_kelvo(dir.path(), quiet, at_terminal());
        EXPECT_EQ(hushed.err.find(c.summary), Bytes::npos) << hushed.err;
        EXPECT_EQ(hushed.status, r.status);
    }
}

// On the UTF-8 side the summary is in the locale's language; the Shift-JIS
// side's is the English above in every locale.
TEST(Summary, SpeaksTheLocalesLanguageOnTheUtf8Side) {
    if (const std::optional<std::string> reason = no_terminal()) GTEST_SKIP() << *reason;
    struct Spoken {
        std::vector<std::string> args;
        Bytes english;
        Bytes japanese;
    };
    const std::vector<Spoken> cases = {
        {{"--png=out", "--recursive", "coll"},
         "6 checked: 3 whole, 3 damaged; 4 PNG files written\n",
         "6 個を検査: 完全 3, 壊れている 3; PNG ファイル 4 個を書き込み\n"},
        {{"-d", "--recursive", "coll", "NOSUCH"}, "5 listed, 1 failed, 1 not found\n",
         "5 個を表示, 失敗 1, みつからない名前 1\n"},
        {{"-z0", "-iPC98", "--recursive", "coll/sub"}, "2 saved, 1 unchanged, 1 failed\n",
         "保存 2, 変更なし 1, 失敗 1\n"},
    };
    for (const Spoken& c : cases) {
        SCOPED_TRACE(c.args.front());
        for (const char* locale : {"C", "en_US.UTF-8", "ja_JP.UTF-8"}) {
            SCOPED_TRACE(locale);
            TempDir dir;
            make_tree(dir);
            RunOptions options = at_terminal();
            options.env = {{"LC_MESSAGES", std::nullopt}, {"LANG", locale},
                           {"KELVO_ENCODING", "utf-8"}};
            const Bytes expected = std::string(locale).starts_with("ja") ? c.japanese : c.english;
            const RunResult r = run_kelvo(dir.path(), c.args, options);
            ASSERT_GE(r.err.size(), expected.size()) << r.err;
            EXPECT_EQ(r.err.substr(r.err.size() - expected.size()), expected) << r.err;
            TempDir again;
            make_tree(again);
            options.env.pop_back();
            const RunResult shift_jis = run_kelvo(again.path(), c.args, options);
            ASSERT_GE(shift_jis.err.size(), c.english.size()) << shift_jis.err;
            EXPECT_EQ(shift_jis.err.substr(shift_jis.err.size() - c.english.size()), c.english);
        }
    }
}

// The messages come first, the summary last; standard output holds the
// report alone.
TEST(Summary, ComesBehindTheMessagesAndOutsideTheReport) {
    if (const std::optional<std::string> reason = no_terminal()) GTEST_SKIP() << *reason;
    TempDir dir;
    make_tree(dir);
    const RunResult r = run_kelvo(dir.path(), {"-d", "--recursive", "coll"}, at_terminal());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, sjis("coll/sub/CUT.PI : EOFがおかしな位置に現れた\n"
                          "coll/sub/NOTES.PI : Piファイルでない\n") +
                         "5 listed, 1 failed\n");
    EXPECT_EQ(r.out.find("listed"), Bytes::npos);
}

TEST(Summary, CountsAFolderTheWalkCannotRead) {
    if (const std::optional<std::string> reason = no_terminal()) GTEST_SKIP() << *reason;
    if (!can_run_unprivileged()) GTEST_SKIP() << "needs root to run kelvo as an unprivileged user";
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    make_tree(dir);
    ::chmod((dir / "coll/sub").c_str(), 0000);
    RunOptions nobody = at_terminal();
    nobody.as_user = NOBODY;
    const RunResult r = run_kelvo(dir.path(), {"--check", "--recursive", "coll"}, nobody);
    ::chmod((dir / "coll/sub").c_str(), 0755);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, sjis("coll/sub をオープンできません (Permission denied)\n") +
                         "2 checked: 2 whole, 0 damaged, 1 folder unreadable\n");
}

TEST(Summary, AnApplyRunCountsItsLines) {
    if (const std::optional<std::string> reason = no_terminal()) GTEST_SKIP() << *reason;
    TempDir dir;
    make_tree(dir);
    dir.write("c.jsonl", "{\"path\": \"coll/A.PI\", \"saver\": \"X68K\"}\n"
                         "{\"path\": \"coll/B.PI\"}\n"
                         "{\"path\": \"coll/sub/C.PI\", \"saver\": \"MSX\"}\n");
    // --apply speaks on the UTF-8 side: in English for an English locale,
    // in Japanese for a Japanese one.
    RunOptions english = at_terminal();
    english.env = {{"LC_MESSAGES", std::nullopt}, {"LANG", "en_US.UTF-8"}};
    RunOptions japanese = at_terminal();
    japanese.env = {{"LANG", "ja_JP.UTF-8"}};
    const RunResult dry = run_kelvo(dir.path(), {"--dry-run", "--apply=c.jsonl"}, english);
    EXPECT_EQ(dry.err, "2 to save, 1 unchanged, 0 skipped\n");
    EXPECT_EQ(dry.status, 0);
    EXPECT_EQ(run_kelvo(dir.path(), {"--dry-run", "--apply=c.jsonl"}, japanese).err,
              "保存する予定 2, 変更なし 1, とばす行 0\n");
    const RunResult applied = run_kelvo(dir.path(), {"--apply=c.jsonl"}, english);
    EXPECT_EQ(applied.err, "2 saved, 1 unchanged, 0 skipped\n");
    EXPECT_EQ(applied.status, 0);
    EXPECT_EQ(run_kelvo(dir.path(), {"--apply=c.jsonl"}).err, "");
}

// A NUL-separated list from a FIFO that the test feeds in two parts, a
// second and a half apart: the run has more than a second's work, and the
// display shows how far it is and in which folder, on standard error only,
// erased before the summary.
Bytes run_with_a_slow_list(const TempDir& dir, const RunOptions& options) {
    const std::string fifo = dir / "names";
    ::unlink(fifo.c_str());
    if (::mkfifo(fifo.c_str(), 0644) != 0) return "mkfifo failed";
    std::thread feeder([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        if (fd < 0) return;
        const Bytes first = std::string("coll/A.PI") + '\0' + "coll/sub/C.PI" + '\0';
        const Bytes second = std::string("coll/B.PI") + '\0';
        [[maybe_unused]] ssize_t n = ::write(fd, first.data(), first.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        n = ::write(fd, second.data(), second.size());
        ::close(fd);
    });
    const RunResult r = run_kelvo(dir.path(), {"--check", "--files0-from=names"}, options);
    feeder.join();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("\x1b"), Bytes::npos) << r.out;
    return r.err;
}

TEST(Progress, ShownOnATerminalForLongWorkAndErased) {
    if (const std::optional<std::string> reason = no_terminal()) GTEST_SKIP() << *reason;
    TempDir dir;
    make_tree(dir);
    const Bytes err = run_with_a_slow_list(dir, at_terminal());
    // "\r\x1b[K" + "2 files, N a second, coll/" as the third file, in coll/,
    // is taken up; then erased before the summary.
    const Bytes start = "\r\x1b[K2 files, ";
    ASSERT_EQ(err.substr(0, start.size()), start) << err;
    const std::size_t folder = err.find(" a second, coll/\r\x1b[K", start.size());
    EXPECT_NE(folder, Bytes::npos) << err;
    EXPECT_EQ(err.substr(folder + std::string(" a second, coll/").size()),
              "\r\x1b[K3 checked: 3 whole, 0 damaged\n");

    EXPECT_EQ(run_with_a_slow_list(dir, RunOptions{}), "");
    RunOptions quiet = at_terminal();
    EXPECT_EQ(run_kelvo(dir.path(), {"--check", "--quiet", "--literal", "coll/A.PI"}, quiet).err,
              "");
}

}  // namespace
}  // namespace kelvo::testing
