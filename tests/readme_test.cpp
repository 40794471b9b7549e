// The README's examples run exactly as written. Every ```console block is a
// piece of one shell session: its "$ " lines are commands, the lines below
// each command what it prints (trailing blanks and carriage returns aside,
// which Markdown does not keep). The session starts at the top of a
// checkout (here a scratch directory with `build` and `samples`), as the
// README says, with TMPDIR inside it. An answer typed at the Y/N question
// ("変更してよろしいですか(Y or N) ? y") is fed as standard input instead,
// so it is not part of what the program prints. The session runs twice, as
// a reader who takes the tour again runs it.
#include <gtest/gtest.h>


#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace kelvo::testing {
namespace {

namespace fs = std::filesystem;

struct Example {
    std::string command;
    std::string input;                  // the answers typed at the question
    std::vector<std::string> expected;  // output lines
    int line = 0;                       // where the command stands in README.md
};

// The question in English, as the README shows it, and in Japanese.
const std::vector<std::string> PROMPTS = {"Save the change (Y or N)? ",
                                          "変更してよろしいですか(Y or N) ? "};

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string trimmed(std::string line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    return line;
}

std::vector<Example> examples_in(const std::string& readme) {
    std::vector<Example> examples;
    std::istringstream lines(readme);
    bool in_console = false;
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        if (!in_console) {
            in_console = line == "```console";
            continue;
        }
        if (line == "```") {
            in_console = false;
        } else if (line.starts_with("$ ")) {
            examples.push_back({line.substr(2), "", {}, number});
        } else if (!examples.empty()) {
            examples.back().expected.push_back(line);
        }
    }
    // An answer at the question is typed, not printed: the program's output
    // goes on right behind the question.
    for (Example& e : examples) {
        std::vector<std::string> shown;
        for (const std::string& line : e.expected) {
            bool asked = false;
            for (const std::string& prompt : PROMPTS) {
                const std::size_t at = line.rfind(prompt);
                if (asked || at == std::string::npos || at + prompt.size() >= line.size()) continue;
                e.input += line.substr(at + prompt.size()) + "\n";
                shown.push_back(line.substr(0, at + prompt.size()));
                asked = true;
            }
            if (!asked) shown.push_back(line);
        }
        e.expected = shown;
    }
    return examples;
}

// Lines as compared: trailing blanks dropped, and a question joined with
// the line that follows it, as the program prints them without the typed
// answer's line end.
std::vector<std::string> normalised(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    bool join = false;
    for (const std::string& line : lines) {
        if (join && !out.empty()) {
            out.back() += line;
        } else {
            out.push_back(line);
        }
        join = false;
        for (const std::string& prompt : PROMPTS) join = join || line.ends_with(prompt);
    }
    for (std::string& line : out) line = trimmed(line);
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

// The session as one bash script: before each command a marker line, and
// each command's standard input from its answers (or nothing). A here
// document, not a pipe, so that "cd" and "export" stay in force.
std::string session_script(const std::vector<Example>& examples, const std::string& marker) {
    std::string script = "exec 2>&1\n";
    for (std::size_t i = 0; i < examples.size(); ++i) {
        script += "printf '\\n%s\\n' " + quoted(marker + " " + std::to_string(i)) + "\n";
        script += "{ " + examples[i].command + "\n} <<'KELVO_README_INPUT'\n" + examples[i].input +
                  "KELVO_README_INPUT\n";
    }
    return script;
}

std::string run_session(const std::string& directory, const std::string& script) {
    return run_program({"/bin/bash", "--noprofile", "--norc", "-c", script}, directory,
                       {{"TMPDIR", directory + "/tmp"}, {"KELVO_ENCODING", std::nullopt},
                        {"NO_COLOR", std::nullopt}, {"LANG", "C.UTF-8"}, {"LC_ALL", std::nullopt},
                        {"LC_CTYPE", std::nullopt}, {"LC_MESSAGES", std::nullopt},
                        {"LANGUAGE", std::nullopt}})
        .output;
}

TEST(Readme, EveryConsoleExampleRunsAsWritten) {
    const std::vector<Example> examples =
        examples_in(read_file(std::string(KELVO_SOURCE_DIR) + "/README.md"));
    ASSERT_GT(examples.size(), 10u) << "no ```console examples found in README.md";

    // A scratch checkout: the built programs in build/, a copy of samples/.
    TempDir checkout;
    const fs::path binaries = fs::path(kelvo_binary()).parent_path();
    fs::create_directory_symlink(binaries, checkout / "build");
    fs::copy(std::string(KELVO_SOURCE_DIR) + "/samples", checkout / "samples");
    fs::create_directory(checkout / "tmp");
    ASSERT_TRUE(fs::exists(binaries / "kelvo-sjis-view")) << "the build puts kelvo-sjis-view there";

    // A reader may take the tour again: the second session, in the same
    // checkout and TMPDIR as the first, prints the same.
    const std::string marker = "@@kelvo-readme-example@@";
    for (const char* session : {"first session", "second session"}) {
        SCOPED_TRACE(session);
        const std::string output = run_session(checkout.path(), session_script(examples, marker));
        std::vector<std::vector<std::string>> actual(examples.size());
        int current = -1;
        for (const std::string& line : split_lines(output)) {
            if (line.starts_with(marker + " ")) {
                current = std::stoi(line.substr(marker.size() + 1));
            } else if (current >= 0) {
                actual[static_cast<std::size_t>(current)].push_back(line);
            }
        }
        for (std::size_t i = 0; i < examples.size(); ++i) {
            const Example& e = examples[i];
            SCOPED_TRACE("README.md line " + std::to_string(e.line) + ": $ " + e.command);
            EXPECT_EQ(normalised(actual[i]), normalised(e.expected));
        }
    }
}

}  // namespace
}  // namespace kelvo::testing
