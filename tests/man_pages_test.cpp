// The manual pages: groff renders both without a single warning, and the
// report examples they show are what Kelvo prints for the bundled samples.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace kelvo::testing {
namespace {

const std::string SOURCE_DIR = KELVO_SOURCE_DIR;
const std::vector<std::string> PAGES = {"man/kelvo.1", "man/ja/kelvo.1", "man/kelvo-sjis-view.1",
                                        "man/ja/kelvo-sjis-view.1"};
// The pages that show report examples.
const std::vector<std::string> KELVO_PAGES = {"man/kelvo.1", "man/ja/kelvo.1"};

bool in_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ManPage : public ::testing::TestWithParam<std::string> {};
class KelvoManPage : public ::testing::TestWithParam<std::string> {};

// groff 1.22.4 (Debian 12) reads its input as Latin-1, and its default
// PostScript device has no Japanese glyphs. So the pages are rendered as
// man(1) renders them in a UTF-8 locale: -K utf8 runs preconv, which turns
// the UTF-8 text into groff's glyphs, and -Tutf8 draws them; -ww turns on
// every warning and -z throws the formatted page away. The command is
//     groff -K utf8 -Tutf8 -man -ww -z PAGE
// and it must print nothing at all.
TEST_P(ManPage, GroffRendersItWithoutAWarning) {
    if (!in_path("groff")) {
        GTEST_SKIP() << "groff is not installed (Debian package groff-base; "
                        "`bash scripts/deps.sh --tests` installs it)";
    }
    const ProgramResult r = run_program(
        {"groff", "-K", "utf8", "-Tutf8", "-man", "-ww", "-z", SOURCE_DIR + "/" + GetParam()}, ".");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "");
}

// The text of a no-fill example line as the reader sees it. Only the escapes
// that the examples use are known; any other fails the comparison loudly.
std::string unescape(const std::string& line) {
    std::string text;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\') {
            text += line[i];
            continue;
        }
        const std::string rest = line.substr(i + 1);
        if (rest.starts_with("-")) {
            text += '-';
            i += 1;
        } else if (rest.starts_with("(aq")) {
            text += '\'';
            i += 3;
        } else if (rest.starts_with("(dq")) {
            text += '"';
            i += 3;
        } else if (rest.starts_with("&")) {
            i += 1;
        } else {
            ADD_FAILURE() << "unknown escape in example line: " << line;
            text += line[i];
        }
    }
    return text;
}

struct Example {
    std::string command;                // behind the "$ " prompt
    std::vector<std::string> expected;  // the lines the page shows below it
};

// Every .EX block that begins with "$ kelvo": a command and what it prints.
std::vector<Example> examples_in(const std::string& page) {
    std::vector<std::vector<std::string>> blocks;
    bool in_block = false;
    std::istringstream lines(page);
    for (std::string line; std::getline(lines, line);) {
        if (line == ".EX") {
            blocks.emplace_back();
            in_block = true;
        } else if (line == ".EE") {
            in_block = false;
        } else if (in_block) {
            blocks.back().push_back(unescape(line));
        }
    }
    std::vector<Example> examples;
    for (const std::vector<std::string>& block : blocks) {
        if (block.empty() || !block.front().starts_with("$ kelvo")) continue;
        examples.push_back({block.front().substr(2), {block.begin() + 1, block.end()}});
    }
    return examples;
}

// Output lines without the CR of Kelvo's CR LF comment lines and without
// trailing blanks, which a manual page cannot show.
std::vector<std::string> shown_lines(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The examples were made in a copy of samples/, with `kelvo` on PATH and
// iconv converting the Shift-JIS output to UTF-8.
TEST_P(KelvoManPage, ReportExamplesAreWhatKelvoPrintsForTheSamples) {
    const std::vector<Example> examples = examples_in(read_file(SOURCE_DIR + "/" + GetParam()));
    ASSERT_FALSE(examples.empty()) << "no \"$ kelvo\" example found";
    const TempDir dir;
    for (const auto& entry : std::filesystem::directory_iterator(SOURCE_DIR + "/samples")) {
        std::filesystem::copy_file(entry.path(), dir / entry.path().filename().string());
    }
    const std::string bin_dir = std::filesystem::path(kelvo_binary()).parent_path().string();
    for (const Example& example : examples) {
        SCOPED_TRACE(example.command);
        const ProgramResult r = run_program(
            {"/bin/sh", "-c", "PATH='" + bin_dir + "':\"$PATH\"; " + example.command}, dir.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(shown_lines(r.output), example.expected);
    }
    // The examples only list: the samples are as they were.
    for (const auto& entry : std::filesystem::directory_iterator(SOURCE_DIR + "/samples")) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(dir.read(name), read_file(entry.path().string())) << name;
    }
}

// "man/ja/kelvo.1" is shown as man_ja_kelvo_1.
std::string page_test_name(const ::testing::TestParamInfo<std::string>& param) {
    std::string name = param.param;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Pages, ManPage, ::testing::ValuesIn(PAGES), page_test_name);
INSTANTIATE_TEST_SUITE_P(Pages, KelvoManPage, ::testing::ValuesIn(KELVO_PAGES), page_test_name);

}  // namespace
}  // namespace kelvo::testing
