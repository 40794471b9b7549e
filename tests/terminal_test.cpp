// Kelvo at a user's terminal: UTF-8 where the terminal's locale writes
// UTF-8 and KELVO_ENCODING says nothing, Shift-JIS bytes in a pipe or a
// file. Each case runs the built binary with its standard output (and, where
// it matters, standard error) on a pseudo-terminal.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/fixtures.h"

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

TEST(Terminal, AUtf8LocaleOnATerminalGetsUtf8) {
    if (const std::optional<std::string> reason = no_terminal()) GTEST_SKIP() << *reason;
    TempDir dir;
    const std::vector<EncodingCase> cases = {
        {"LC_ALL UTF-8, a terminal", Stdout::terminal, {{"LC_ALL", "C.UTF-8"}}, Side::utf8},
        {"LANG UTF-8, a terminal", Stdout::terminal, {{"LANG", "C.UTF-8"}}, Side::utf8},
        {"LC_CTYPE UTF-8, a terminal", Stdout::terminal, {{"LC_CTYPE", "C.UTF-8"}}, Side::utf8},
        {"empty KELVO_ENCODING", Stdout::terminal,
         {{"LC_ALL", "C.UTF-8"}, {"KELVO_ENCODING", ""}}, Side::utf8},
        {"the C locale, a terminal", Stdout::terminal, {{"LANG", "C"}}, Side::shift_jis},
        {"LC_ALL C over LANG UTF-8", Stdout::terminal,
         {{"LANG", "C.UTF-8"}, {"LC_ALL", "C"}}, Side::shift_jis},
        {"UTF-8 locale, a pipe", Stdout::pipe, {{"LC_ALL", "C.UTF-8"}}, Side::shift_jis},
        {"KELVO_ENCODING wins", Stdout::terminal,
         {{"LC_ALL", "C.UTF-8"}, {"KELVO_ENCODING", "sjis"}}, Side::shift_jis},
        {"KELVO_ENCODING in a pipe", Stdout::pipe, {{"KELVO_ENCODING", "utf-8"}}, Side::utf8},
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

}  // namespace
}  // namespace kelvo::testing
