// The user's language on the UTF-8 side, through the message catalogue:
// Japanese for a Japanese locale (the Shift-JIS side's very texts, in
// UTF-8), English for every other and for C; the locale variables in their
// POSIX order. The default Shift-JIS side keeps its bytes in every locale.
// The texts the program prints are the ones po/kelvo.pot lists, and the
// Japanese catalogue holds them all.
#include <gtest/gtest.h>

#include <sys/stat.h>  // mkdir

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/fixtures.h"

namespace kelvo::testing {
namespace {

using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;

const std::string SOURCE_DIR = KELVO_SOURCE_DIR;
const std::string ENGLISH_BANNER = "Kelvo v" + VERSION + " : lists and changes the headers of Pi files";

// The locale variables as `env` has them, and no other.
RunResult kelvo_in(const Env& env, const std::vector<std::string>& args) {
    TempDir dir;
    RunOptions options;
    options.env = {{"LC_MESSAGES", std::nullopt}};
    options.env.insert(options.env.end(), env.begin(), env.end());
    return run_kelvo(dir.path(), args, options);
}

std::string first_line(const Bytes& text) { return text.substr(0, text.find('\n')); }

struct LanguageCase {
    const char* what;
    Env env;
    bool japanese;
};

TEST(Language, ChosenByTheLocaleVariablesInTheirOrder) {
    const std::vector<LanguageCase> cases = {
        {"LANG Japanese", {{"LANG", "ja_JP.UTF-8"}}, true},
        {"LANG English", {{"LANG", "en_US.UTF-8"}}, false},
        {"LANG C", {{"LANG", "C"}}, false},
        {"LANG POSIX", {{"LANG", "POSIX"}}, false},
        {"LC_ALL over LANG", {{"LANG", "en_US.UTF-8"}, {"LC_ALL", "ja_JP.UTF-8"}}, true},
        {"LC_MESSAGES over LANG", {{"LANG", "C"}, {"LC_MESSAGES", "ja_JP.UTF-8"}}, true},
        {"LC_ALL over LC_MESSAGES",
         {{"LC_MESSAGES", "ja_JP.UTF-8"}, {"LC_ALL", "en_US.UTF-8"}}, false},
        {"LANGUAGE over LANG", {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "ja"}}, true},
        {"LANGUAGE English", {{"LANG", "ja_JP.UTF-8"}, {"LANGUAGE", "en"}}, false},
        {"LANGUAGE, first known", {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "xx:ja:en"}}, true},
        {"C ignores LANGUAGE", {{"LC_ALL", "C"}, {"LANGUAGE", "ja"}}, false},
    };
    const Bytes japanese_usage = utf8(kelvo_in({}, {"-?"}).out);
    for (const LanguageCase& c : cases) {
        SCOPED_TRACE(c.what);
        Env env = c.env;
        env.push_back({"KELVO_ENCODING", "utf-8"});
        const RunResult usage = kelvo_in(env, {"-?"});
        EXPECT_EQ(usage.status, 0);
        if (c.japanese) {
            EXPECT_EQ(usage.out, japanese_usage);
        } else {
            EXPECT_EQ(first_line(usage.out), ENGLISH_BANNER);
            EXPECT_EQ(usage.out.find("use: Kelvo"), Bytes::npos) << usage.out;
        }
        // The default side: the same bytes whatever the locale.
        EXPECT_EQ(kelvo_in(c.env, {"--help"}).out, kelvo_in({}, {"--help"}).out);
    }
}

TEST(Language, EnglishHelpReadsAsOneText) {
    const RunResult help = kelvo_in({{"LANG", "C"}, {"KELVO_ENCODING", "utf-8"}}, {"--help"});
    EXPECT_EQ(help.status, 0);
    std::istringstream lines(help.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, ENGLISH_BANNER);
    std::getline(lines, line);
    EXPECT_EQ(line, "usage: kelvo [options] pifile[.Pi]...");
    // Plain ASCII, the options in the column they always had.
    for (std::getline(lines, line); lines; std::getline(lines, line)) {
        for (const char c : line) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << line;
        EXPECT_TRUE(line.starts_with(" ")) << line;
    }
}

// The msgids of a .pot or .po file, their C escapes undone.
std::vector<std::string> msgids_of(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> ids;
    std::string line;
    bool in_id = false;
    const auto unquoted = [](const std::string& quoted) {
        std::string text;
        for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
            if (quoted[i] == '\\' && i + 2 < quoted.size()) {
                const char e = quoted[++i];
                text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
            } else {
                text += quoted[i];
            }
        }
        return text;
    };
    while (std::getline(in, line)) {
        if (line.starts_with("msgid ")) {
            ids.push_back(unquoted(line.substr(6)));
            in_id = true;
        } else if (in_id && line.starts_with("\"")) {
            ids.back() += unquoted(line);
        } else {
            in_id = false;
        }
    }
    return ids;
}

// A template text as a pattern: each "%s" stands for any text.
bool matches(const std::string& line, const std::string& pattern) {
    const std::size_t hole = pattern.find("%s");
    if (hole == std::string::npos) return line == pattern;
    if (line.compare(0, hole, pattern, 0, hole) != 0) return false;
    const std::string rest = pattern.substr(hole + 2);
    for (std::size_t at = hole; at <= line.size(); ++at) {
        if (matches(line.substr(at), rest)) return true;
    }
    return false;
}

std::set<std::string> template_texts() {
    std::set<std::string> texts;
    for (const std::string& id : msgids_of(SOURCE_DIR + "/po/kelvo.pot")) {
        if (!id.empty()) texts.insert(id);
    }
    return texts;
}

// Every line of the English --help is a text of the catalogue's template,
// and every line of the help the template holds is printed.
TEST(Language, TheTemplateHoldsTheHelpTheProgramPrints) {
    const std::set<std::string> texts = template_texts();
    ASSERT_FALSE(texts.empty());
    const RunResult help = kelvo_in({{"LANG", "C"}, {"KELVO_ENCODING", "utf-8"}}, {"--help"});
    std::set<std::string> printed;
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) printed.insert(line + "\n");
    // The banner's template takes the version.
    const std::string banner = ENGLISH_BANNER + "\n";
    ASSERT_TRUE(printed.contains(banner));
    printed.erase(banner);
    printed.insert("Kelvo v%s : lists and changes the headers of Pi files\n");
    for (const std::string& line : printed) EXPECT_TRUE(texts.contains(line)) << line;
    for (const std::string& text : texts) {
        const bool help_line = text.starts_with(" -") || text.starts_with(" =") ||
                               text.starts_with("    ") || text.starts_with(" KELVO") ||
                               text.starts_with(" NO_COLOR");
        if (help_line) {
            EXPECT_TRUE(printed.contains(text)) << text;
        }
    }
}

// A sweep of the messages in English: every line a run writes to standard
// error is a text of the template, its names filled in. A text that
// reached the user without the catalogue would be Japanese, or not there.
TEST(Language, EveryMessageSweptIsATextOfTheTemplate) {
    const std::set<std::string> texts = template_texts();
    TempDir dir;
    dir.write("A.PI", "Pi");  // ends inside its header
    dir.write("B.PI", "not a picture");
    ::mkdir((dir / "png").c_str(), 0755);
    const std::vector<std::vector<std::string>> runs = {
        {"-x", "a"},
        {"--bogus"},
        {"--jsn", "a"},
        {"--json=1", "a"},
        {"--wait=x", "a"},
        {},
        {"-t"},
        {"NOSUCH"},
        {"--literal", "GONE.PI", "A.PI"},
        {"--json", "-uX", "a"},
        {"--check", "-r", "a"},
        {"--dry-run"},
        {"--apply=c.jsonl", "a"},
        {"-uX", "--files0-from=-"},
        {"-z0", "-ué", "a"},
        {"-t", "a"},
    };
    std::size_t lines_seen = 0;
    for (const std::vector<std::string>& args : runs) {
        SCOPED_TRACE(::testing::PrintToString(args));
        RunOptions english;
        english.env = {{"LC_MESSAGES", std::nullopt}, {"LANG", "C"}, {"KELVO_ENCODING", "utf-8"}};
        const RunResult r = run_kelvo(dir.path(), args, english);
        std::istringstream lines(r.err);
        for (std::string line; std::getline(lines, line);) {
            ++lines_seen;
            const std::string shown = line + "\n";
            const bool known = std::any_of(texts.begin(), texts.end(), [&](const std::string& text) {
                return matches(shown, text) || matches("\n" + shown, text);
            });
            EXPECT_TRUE(known) << line;
        }
    }
    EXPECT_GE(lines_seen, runs.size());
}

TEST(Language, TheJapaneseCatalogueIsComplete) {
    const ProgramResult statistics = run_program(
        {"msgfmt", "--check", "--statistics", "-o", "/dev/null", SOURCE_DIR + "/po/ja.po"},
        SOURCE_DIR, {{"LC_ALL", "C"}});
    EXPECT_EQ(statistics.status, 0) << statistics.output;
    const std::size_t count = msgids_of(SOURCE_DIR + "/po/kelvo.pot").size() - 1;  // less the header
    EXPECT_EQ(statistics.output, std::to_string(count) + " translated messages.\n");
    // The catalogue and the template know the same texts.
    const std::vector<std::string> japanese = msgids_of(SOURCE_DIR + "/po/ja.po");
    const std::vector<std::string> english = msgids_of(SOURCE_DIR + "/po/kelvo.pot");
    EXPECT_EQ(std::set<std::string>(japanese.begin(), japanese.end()),
              std::set<std::string>(english.begin(), english.end()));
}

}  // namespace
}  // namespace kelvo::testing
