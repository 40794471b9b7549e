// The Shift-JIS texts in the sources: each is kept as byte escapes under a
// comment with its readable form, and the bytes must be exactly what iconv
// makes of that form in code page 932.
//
// A readable form is a comment line  // "text"  (C escapes \n \r \t \\ \"),
// and the line right below it holds the text's string literal or adjacent
// literals, which are concatenated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace kelvo::testing {
namespace {

struct TextCheck {
    int pairs = 0;
    std::vector<std::string> problems;
};

std::string hex(const std::string& bytes) {
    std::string out;
    char buffer[4];
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        std::snprintf(buffer, sizeof buffer, "%02x ", c);
        out += buffer;
    }
    return out;
}

// The value of a hex digit, or -1.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct Literal {
    std::string bytes;
    bool has_hex_escape = false;
    bool has_raw_high_byte = false;  // a byte above 0x7F written as itself
};

// Reads the escape after a backslash at text[i] ('\\' already passed) the way
// a C compiler does; returns false for an escape this check does not know.
bool unescape_c(const std::string& text, std::size_t& i, std::string& out, bool& hex_escape) {
    if (i >= text.size()) return false;
    const char c = text[i++];
    switch (c) {
        case 'n': out += '\n'; return true;
        case 'r': out += '\r'; return true;
        case 't': out += '\t'; return true;
        case '\\': out += '\\'; return true;
        case '"': out += '"'; return true;
        case '\'': out += '\''; return true;
        case '?': out += '?'; return true;
        case 'x': {
            // As in C, every hex digit that follows belongs to the escape.
            unsigned value = 0;
            std::size_t digits = 0;
            while (i < text.size() && hex_value(text[i]) >= 0) {
                value = value * 16 + static_cast<unsigned>(hex_value(text[i++]));
                ++digits;
                if (value > 0xFF) return false;
            }
            if (digits == 0) return false;
            out += static_cast<char>(value);
            hex_escape = true;
            return true;
        }
        default:
            if (c >= '0' && c <= '7') {
                unsigned value = static_cast<unsigned>(c - '0');
                for (int k = 0; k < 2 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++k) {
                    value = value * 8 + static_cast<unsigned>(text[i++] - '0');
                }
                if (value > 0xFF) return false;
                out += static_cast<char>(value);
                return true;
            }
            return false;
    }
}

// The string literals of one source line, outside its comment. Returns
// nothing when a literal cannot be read.
std::optional<std::vector<Literal>> literals_of(const std::string& line) {
    std::vector<Literal> literals;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') break;
        if (c == '\'') {  // a character literal; only skipped
            ++i;
            while (i < line.size() && line[i] != '\'') i += line[i] == '\\' ? 2u : 1u;
            ++i;
            continue;
        }
        if (c != '"') {
            ++i;
            continue;
        }
        Literal literal;
        ++i;
        for (;;) {
            if (i >= line.size()) return std::nullopt;  // never closed on this line
            const char d = line[i];
            if (d == '"') {
                ++i;
                break;
            }
            if (d == '\\') {
                ++i;
                if (!unescape_c(line, i, literal.bytes, literal.has_hex_escape)) return std::nullopt;
                continue;
            }
            if (static_cast<unsigned char>(d) >= 0x80) literal.has_raw_high_byte = true;
            literal.bytes += d;
            ++i;
        }
        literals.push_back(std::move(literal));
    }
    return literals;
}

// The readable form of a comment line  // "..." , unescaped; nothing when the
// line is no readable form, an empty string and `bad` set when its escapes
// cannot be read.
std::optional<std::string> readable_form(const std::string& line, bool& bad) {
    bad = false;
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, 4, "// \"") != 0) return std::nullopt;
    const std::size_t end = line.find_last_not_of(" \t\r");
    if (end <= start + 3 || line[end] != '"') return std::nullopt;
    const std::string text = line.substr(start + 4, end - start - 4);
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '\\') {
            out += text[i++];
            continue;
        }
        ++i;
        const char c = i < text.size() ? text[i++] : '\0';
        switch (c) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case '\\': out += '\\'; break;
            case '"': out += '"'; break;
            default: bad = true; return std::string();
        }
    }
    return out;
}

// Checks one source file's texts. `label` names the file in the problems.
TextCheck check_texts(const std::string& source, const std::string& label) {
    TextCheck check;
    std::vector<std::string> lines;
    std::istringstream in(source);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    auto problem = [&](std::size_t index, const std::string& what) {
        check.problems.push_back(label + ":" + std::to_string(index + 1) + ": " + what);
    };

    std::vector<bool> readable(lines.size(), false);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        bool bad = false;
        const std::optional<std::string> form = readable_form(lines[i], bad);
        if (!form) continue;
        readable[i] = true;
        if (bad) {
            problem(i, "readable form with an escape other than \\n \\r \\t \\\\ \\\"");
            continue;
        }
        const auto literals = i + 1 < lines.size() ? literals_of(lines[i + 1]) : std::nullopt;
        if (!literals || literals->empty()) {
            problem(i, "readable form not followed by a line with a string literal");
            continue;
        }
        std::string bytes;
        for (const Literal& literal : *literals) bytes += literal.bytes;
        std::string expected;
        try {
            expected = sjis(*form);
        } catch (const std::exception& error) {
            problem(i, std::string("readable form has no code page 932 form: ") + error.what());
            continue;
        }
        ++check.pairs;
        if (bytes != expected) {
            problem(i + 1, "bytes differ from the readable form\n    readable: " + *form +
                               "\n    expected: " + hex(expected) + "\n    in code:  " + hex(bytes));
        }
    }

    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto literals = literals_of(lines[i]);
        if (!literals) {
            problem(i, "a string literal this check cannot read");
            continue;
        }
        const auto any = [&](bool Literal::*flag) {
            return std::any_of(literals->begin(), literals->end(),
                               [flag](const Literal& literal) { return literal.*flag; });
        };
        if (any(&Literal::has_raw_high_byte)) {
            problem(i, "a string literal holding non-ASCII bytes as they are");
        }
        if (any(&Literal::has_hex_escape) && (i == 0 || !readable[i - 1])) {
            problem(i, "a string literal with \\x escapes but no readable form above it");
        }
    }
    return check;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string joined(const std::vector<std::string>& problems) {
    std::string text;
    for (const std::string& p : problems) text += p + "\n";
    return text;
}

TEST(Texts, EveryShiftJisTextMatchesItsReadableForm) {
    const std::vector<std::string> headers = {"src/cli/texts.h", "src/cli/version.h.in",
                                              "src/report/texts.h", "src/formats/texts.h"};
    for (const std::string& header : headers) {
        SCOPED_TRACE(header);
        const std::string path = std::string(KELVO_SOURCE_DIR) + "/" + header;
        ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
        const TextCheck check = check_texts(read_file(path), header);
        EXPECT_TRUE(check.problems.empty()) << joined(check.problems);
        EXPECT_GT(check.pairs, 0) << "no readable form found in " << header;
    }
}

// Texts kept anywhere else in the sources must follow the same rule, so that
// none escapes the comparison.
TEST(Texts, NoUncheckedTextElsewhereInTheSources) {
    const std::filesystem::path root = std::filesystem::path(KELVO_SOURCE_DIR) / "src";
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
        ++files;
        const std::string label = std::filesystem::relative(entry.path(), root).string();
        SCOPED_TRACE(label);
        const TextCheck check = check_texts(read_file(entry.path().string()), label);
        EXPECT_TRUE(check.problems.empty()) << joined(check.problems);
    }
    EXPECT_GT(files, 10) << "sources not found under " << root;
}

// The check itself: it must find a drifted byte, an unexplained escape and
// a file without texts.
TEST(Texts, CheckFindsDriftAndMissingForms) {
    struct Case {
        std::string what;
        std::string source;
        int pairs;
        std::size_t problems;
    };
    const std::vector<Case> cases = {
        {"matching bytes",  // ア is 83 41, 表 is 95 5c
         "// \"Aア表\\n\"\nconstexpr char X[] = \"A\\x83\" \"A\\x95\\\\\\n\";\n", 1, 0},
        {"array element",
         "{\n    // \"ア\"\n    \"\\x83\" \"A\",\n};\n", 1, 0},
        {"a drifted byte",
         "// \"Aア\"\nconstexpr char X[] = \"A\\x83\" \"B\";\n", 1, 1},
        {"a lost byte",
         "// \"Aア\"\nconstexpr char X[] = \"A\\x83\";\n", 1, 1},
        {"an escape run together with the next letter",
         "// \"ア\"\nconstexpr char X[] = \"\\x83A\";\n", 0, 2},
        {"no readable form",
         "// \"A\"\nconstexpr char A[] = \"A\";\nconstexpr char X[] = \"\\x83\" \"A\";\n", 1, 1},
        {"a readable form two lines up",
         "// \"ア\"\n\nconstexpr char X[] = \"\\x83\" \"A\";\n", 0, 2},
        {"UTF-8 in a literal",
         "// \"ア\"\nconstexpr char X[] = \"ア\";\n", 1, 2},
        {"nothing to compare",
         "constexpr char X[] = \"plain\";\n", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TextCheck check = check_texts(c.source, "sample.h");
        EXPECT_EQ(check.pairs, c.pairs);
        EXPECT_EQ(check.problems.size(), c.problems) << joined(check.problems);
    }
}

}  // namespace
}  // namespace kelvo::testing
