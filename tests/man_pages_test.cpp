// The manual pages: their sources hold text and newlines only; groff renders
// each without a single warning, and what it renders is what the source says,
// with no control byte and no font escape left in it; the pages name the
// version the program does; and the report examples they show are what
// Kelvo prints for the bundled samples.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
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
// The build writes each page from its source under the same name, with the
// version filled in.
const std::string BUILD_DIR = KELVO_BUILD_DIR;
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

// "line N: byte 0x0c" for every byte below 0x20 but the newline, and DEL: a
// form feed typed where "\f" was meant passes groff without a warning.
std::vector<std::string> control_bytes(const std::string& text) {
    std::vector<std::string> found;
    int line = 1;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\n') {
            ++line;
        } else if (byte < 0x20 || byte == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02x", byte);
            found.push_back("line " + std::to_string(line) + ": byte " + hex);
        }
    }
    return found;
}

// A font escape (\fB, \fI, \fP, \f(CW, \f[...]) that reached the reader
// as text instead of changing the font.
std::vector<std::string> font_escapes(const std::string& rendered) {
    std::vector<std::string> found;
    std::istringstream lines(rendered);
    for (std::string line; std::getline(lines, line);) {
        for (std::size_t at = line.find("\\f"); at != std::string::npos;
             at = line.find("\\f", at + 1)) {
            const char next = at + 2 < line.size() ? line[at + 2] : ' ';
            if (std::isupper(static_cast<unsigned char>(next)) || next == '(' || next == '[') {
                found.push_back(line);
                break;
            }
        }
    }
    return found;
}

// The page as man(1) shows it in a UTF-8 terminal, as plain text: -P-cbou
// makes grotty draw neither SGR sequences nor overstrikes, so that every
// byte of the output is the reader's text.
ProgramResult rendered(const std::string& page) {
    return run_program({"groff", "-K", "utf8", "-Tutf8", "-man", "-P-cbou", page}, ".");
}

// The arguments of a macro line, quotes removed ("" inside quotes is a
// quote).
std::vector<std::string> macro_arguments(const std::string& rest) {
    std::vector<std::string> args;
    std::size_t i = 0;
    while (i < rest.size()) {
        if (rest[i] == ' ') {
            ++i;
            continue;
        }
        std::string arg;
        if (rest[i] == '"') {
            for (++i; i < rest.size(); ++i) {
                if (rest[i] == '"' && i + 1 < rest.size() && rest[i + 1] == '"') {
                    arg += '"';
                    ++i;
                } else if (rest[i] == '"') {
                    ++i;
                    break;
                } else {
                    arg += rest[i];
                }
            }
        } else {
            while (i < rest.size() && rest[i] != ' ') arg += rest[i++];
        }
        args.push_back(arg);
    }
    return args;
}

// What the reader sees of a piece of source text: the escapes the pages use
// turned into their characters, font changes and \c into nothing, a comment
// cut off. Another escape fails the test, so that a new one gets a meaning
// here before a page uses it.
std::string meant(const std::string& text) {
    struct Escape {
        std::string source;
        std::string shown;
    };
    static const std::vector<Escape> escapes = {
        {"\\-", "-"},  {"\\(dq", "\""}, {"\\(aq", "'"}, {"\\(bu", "•"},
        {"\\(lq", "“"}, {"\\(rq", "”"},  {"\\e", "\\"},  {"\\\\", "\\"},
        {"\\&", ""},   {"\\c", ""},      {"\\fI", ""},   {"\\fB", ""},
        {"\\fR", ""},  {"\\fP", ""},  {"\\*[kelvo-version]", VERSION},
    };
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '\\') {
            out += text[i++];
            continue;
        }
        if (text.compare(i, 2, "\\\"") == 0) break;  // a comment to the end of the line
        const auto escape = std::find_if(escapes.begin(), escapes.end(), [&](const Escape& e) {
            return text.compare(i, e.source.size(), e.source) == 0;
        });
        if (escape == escapes.end()) {
            ADD_FAILURE() << "no meaning known for the escape in: " << text;
            out += text[i++];
            continue;
        }
        out += escape->shown;
        i += escape->source.size();
    }
    return out;
}

// The text a source line puts on the page; nothing for requests and macros
// that show no text of their own (and for the page header, which shows its
// arguments in another order). A line that begins with an apostrophe is
// meant as text, though groff takes it for a request and drops it.
std::string meant_line(const std::string& line) {
    if (!line.starts_with(".")) return meant(line);
    const std::size_t blank = line.find(' ');
    const std::string macro = line.substr(1, blank == std::string::npos ? blank : blank - 1);
    const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
    const std::vector<std::string> args = macro_arguments(rest);
    std::string text;
    if (macro == "B" || macro == "I" || macro == "SH" || macro == "SS" || macro == "SY") {
        for (const std::string& arg : args) text += (text.empty() ? "" : " ") + meant(arg);
    } else if (macro.size() == 2 && std::string("BIR").find(macro[0]) != std::string::npos &&
               std::string("BIR").find(macro[1]) != std::string::npos) {
        for (const std::string& arg : args) text += meant(arg);  // .BR a b shows "ab"
    } else if (macro == "IP" && !args.empty()) {
        text = meant(args.front());  // the tag; the indent is no text
    }
    return text;
}

std::string without_blanks(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c != ' ' && c != '\n') out += c;
    }
    return out;
}

// The source lines whose text is not on the rendered page, in order: each
// line's text (blanks aside, since groff fills and breaks lines) must come
// after the previous line's.
std::vector<std::string> unsaid_lines(const std::string& source, const std::string& page) {
    const std::string shown = without_blanks(page);
    std::vector<std::string> unsaid;
    std::size_t from = 0;
    std::istringstream lines(source);
    for (std::string line; std::getline(lines, line);) {
        const std::string text = without_blanks(meant_line(line));
        if (text.empty()) continue;
        const std::size_t at = shown.find(text, from);
        if (at == std::string::npos) {
            unsaid.push_back(line);
        } else {
            from = at + text.size();
        }
    }
    return unsaid;
}

std::string listed(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += "\n    " + item;
    return text;
}

TEST_P(ManPage, SourceHoldsNoControlByteButNewline) {
    const std::vector<std::string> found = control_bytes(read_file(SOURCE_DIR + "/" + GetParam()));
    EXPECT_TRUE(found.empty()) << listed(found);
}

TEST_P(ManPage, RenderedTextIsWhatTheSourceSays) {
    if (!in_path("groff")) {
        GTEST_SKIP() << "groff is not installed (Debian package groff-base; "
                        "`bash scripts/deps.sh --tests` installs it)";
    }
    const std::string page = BUILD_DIR + "/" + GetParam();
    const ProgramResult r = rendered(page);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(control_bytes(r.output).empty()) << listed(control_bytes(r.output));
    EXPECT_TRUE(font_escapes(r.output).empty()) << listed(font_escapes(r.output));
    const std::vector<std::string> unsaid = unsaid_lines(read_file(page), r.output);
    EXPECT_TRUE(unsaid.empty()) << "not on the page, or out of order:" << listed(unsaid);
    // The version in the page's footer is the program's.
    EXPECT_NE(r.output.find("Kelvo " + VERSION), std::string::npos);
    EXPECT_EQ(r.output.find("@KELVO_VERSION@"), std::string::npos);
}

// A page read straight from the source, before any build has put the
// version in, says "version" where the version goes, not the placeholder.
TEST_P(ManPage, ReadFromTheSourceItShowsNoPlaceholder) {
    if (!in_path("groff")) GTEST_SKIP() << "groff is not installed";
    const ProgramResult r = rendered(SOURCE_DIR + "/" + GetParam());
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("KELVO_VERSION"), std::string::npos);
    EXPECT_NE(r.output.find("Kelvo version"), std::string::npos);
    EXPECT_EQ(r.output.find("Kelvo " + VERSION), std::string::npos);
}

// The checks above on small pages with the faults they are there for.
TEST(ManPageChecks, CatchAFormFeedAStrayFontEscapeAndLostText) {
    if (!in_path("groff")) GTEST_SKIP() << "groff is not installed";
    struct Case {
        std::string name;
        std::string body;  // below ".TH X 1" and ".SH NAME"
        bool control = false, escape = false, unsaid = false;
    };
    const std::vector<Case> cases = {
        {"sound", ".RB \\(dq \"\\fIname\\fP.PI\" \\(dq\nends the run.\n"},
        {"form feed for \\f", ".RB \\(dq \"\fIname\fP.PI\" \\(dq\n", true},
        {"doubled backslash", "with \\\\fIname\\fP here\n", false, true},
        {"text taken for a request", "the first line\n'tis lost\n", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const std::string source = ".TH X 1\n.SH NAME\nx \\- y\n.PP\n" + c.body;
        dir.write("x.1", source);
        const ProgramResult r = rendered(dir / "x.1");
        EXPECT_EQ(!control_bytes(r.output).empty(), c.control) << r.output;
        EXPECT_EQ(!font_escapes(r.output).empty(), c.escape) << r.output;
        EXPECT_EQ(!unsaid_lines(source, r.output).empty(), c.unsaid) << r.output;
    }
}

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
        {"groff", "-K", "utf8", "-Tutf8", "-man", "-ww", "-z", BUILD_DIR + "/" + GetParam()}, ".");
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
