// The wildcard matcher: stars, '?', sets, and Shift-JIS characters read as
// one character each. Patterns reach the matcher already in upper case.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "search/matcher.h"
#include "support/plain_matcher.h"

namespace kelvo::search {

std::ostream& operator<<(std::ostream& out, MatchResult result) {
    return out << static_cast<int>(result);
}

namespace {

using enum MatchResult;

struct MatchCase {
    std::string pattern;
    std::string name;
    MatchResult expected;
};

// 0x889F is a double-byte character (lead 0x88); "\x81\x40" the ideographic
// blank, the lowest double-byte code.
const std::vector<MatchCase>& match_cases() {
    static const std::vector<MatchCase> cases = {
        // Plain characters and the end of either text.
        {"", "", MATCH},
        {"", "A", NO_MATCH},
        {"A", "", NO_MATCH},
        {"PIC1.PI", "PIC1.PI", MATCH},
        {"PIC1.PI", "PIC1.PIC", NO_MATCH},
        {"PIC1.PI", "PIC1.P", NO_MATCH},
        {"PIC1.PI", "PIC2.PI", NO_MATCH},
        {"A", "a", NO_MATCH},  // the matcher itself does not fold
        {"A", "A\x88", MATCH},  // a lead byte at the name's end reads as its end
        {"A?", "A\x88", NO_MATCH},
        {"PIC^1.PI", "PIC^1.PI", MATCH},  // '^' outside a set is ordinary
        {"PIC^1.PI", "PIC1.PI", NO_MATCH},
        {"!A", "!A", MATCH},
        {"]", "]", MATCH},
        {"-", "-", MATCH},

        // '?' takes exactly one character, a double-byte one counting as one.
        {"PIC?", "PIC1", MATCH},
        {"PIC?", "PIC", NO_MATCH},
        {"PIC?", "PIC12", NO_MATCH},
        {"PIC?", "PIC\x88\x9f", MATCH},
        {"PIC??", "PIC\x88\x9f", NO_MATCH},
        {"?", "\x88\x9f", MATCH},
        {"??", "\x88\x9f", NO_MATCH},
        {"?\x9f\x88" "A", "\x88\x9f\x88" "A", NO_MATCH},

        // Stars.
        {"*", "", MATCH},
        {"*", "PIC1.PI", MATCH},
        {"**", "", MATCH},
        {"*?", "", NO_MATCH},
        {"*?", "\x88\x9f", MATCH},
        {"*.*", "A.B", MATCH},
        {"*.*", "AB", NO_MATCH},
        {"*.*", ".", MATCH},
        {"A*", "A", MATCH},
        {"*A", "BA", MATCH},
        {"*A", "AB", NO_MATCH},
        {"A*B*C", "AXXBYYC", MATCH},
        {"A*B*C", "AXXBYY", NO_MATCH},
        {"A*B*C", "ABCABC", MATCH},
        {"*AB", "AAB", MATCH},
        {"*\x88\x9f", "A\x88\x9f", MATCH},
        // A star steps over whole characters: the bytes 9F 88 in the middle of
        // the name are no character of it.
        {"*\x9f\x88" "A", "\x88\x9f\x88" "A", NO_MATCH},
        {"*\x9f\x88", "\x88\x9f\x88", NO_MATCH},
        // A malformed rest stops the star at once; with nothing left to test,
        // the rest is never found malformed.
        {"*[AB", "XY", MALFORMED},
        {"*[AB", "", NO_MATCH},
        {"*[AB", "A", MALFORMED},
        {"*[^A", "A", NO_MATCH},
        {"*[^A", "AB", MALFORMED},
        {"*[^A", "BA", MALFORMED},

        // A lead byte at the pattern's end.
        {"A\x81", "A", MALFORMED},
        {"A\x81", "A\x81", MALFORMED},
        {"A\x81", "B", NO_MATCH},
        {"\x81", "", MALFORMED},
        {"*\x81", "ABC", MALFORMED},

        // Second bytes that look like special characters are part of their
        // double-byte character.
        {"\x83\x5c", "\x83\x5c", MATCH},
        {"\x83\x5c", "\\", NO_MATCH},
        {"\x81\x5b" "A]", "\x81\x5b" "A]", MATCH},
        {"\x81\x5b" "A]", "\x81" "A", NO_MATCH},
        {"\x81\x2a", "\x81\x2a", MATCH},
        {"\x81\x2a", "\x81\x2a" "X", NO_MATCH},
        {"\x81\x2a", "\x81", NO_MATCH},
        {"\x81\x3f", "\x81\x3f", MATCH},
        {"\x81\x3f", "\x81" "X", NO_MATCH},
        {"\x81\x5e" "A", "\x81\x5e" "A", MATCH},
        {"[\x81\x5e]", "\x81\x5e", MATCH},
        {"[\x81\x5e]", "A", NO_MATCH},
        {"[\x81\x5d" "A]", "A", MATCH},
        {"[\x81\x5d" "A]", "\x81\x5d", MATCH},
        {"[\x81\x5d" "A]", "]", NO_MATCH},
        {"[A\x81\x2dZ]", "M", NO_MATCH},
        {"[A\x81\x2dZ]", "\x81\x2d", MATCH},

        // Sets: members, ranges and negation.
        {"PIC[12]", "PIC1", MATCH},
        {"PIC[12]", "PIC2", MATCH},
        {"PIC[12]", "PIC3", NO_MATCH},
        {"PIC[12]", "PIC", NO_MATCH},
        {"PIC[12]", "PIC12", NO_MATCH},
        {"[^ABC]", "B", NO_MATCH},
        {"[^ABC]", "D", MATCH},
        {"[^ABC]", "", NO_MATCH},
        {"[^A]", "\x88\x9f", MATCH},
        {"[^A]B", "\x88\x9f" "B", MATCH},
        {"[^A]?", "\x88\x9f", NO_MATCH},
        {"[\x88\x9f]", "\x88\x9f", MATCH},
        {"[\x88\x9f]", "\x88\xa0", NO_MATCH},
        {"[]]", "]", MATCH},
        {"[]]", "A", NO_MATCH},
        {"[^]]", "]", NO_MATCH},
        {"[^]]", "A", MATCH},
        {"[^]]", "\x88\x9f", MATCH},
        {"[]-a]", "]", MATCH},
        {"[]-a]", "^", MATCH},
        {"[]-a]", "a", MATCH},
        {"[]-a]", "b", NO_MATCH},
        {"[]-a]", "\\", NO_MATCH},
        {"[-A]", "-", MATCH},
        {"[-A]", "A", MATCH},
        {"[-A]", ",", NO_MATCH},
        {"[-A]", "B", NO_MATCH},
        {"[A-]", "A", MATCH},
        {"[A-]", "-", NO_MATCH},
        {"[A-]", "B", NO_MATCH},
        {"[-]", "-", MATCH},
        {"[A-C]", "B", MATCH},
        {"[A-C]", "D", NO_MATCH},
        {"[A-C-E]", "A", MATCH},
        {"[A-C-E]", "D", MATCH},
        {"[A-C-E]", "E", MATCH},
        {"[A-C-E]", "F", NO_MATCH},
        {"[A-C-E]", "@", NO_MATCH},
        {"[a-c-e]", "d", MATCH},
        {"[Z-A-C]", "A", MATCH},  // 'A' closes one range and opens the next
        {"[Z-A-C]", "C", MATCH},
        {"[Z-A-C]", "D", NO_MATCH},
        {"[Z-A]", "Z", MATCH},
        {"[Z-A]", "A", NO_MATCH},
        {"[Z-A]", "M", NO_MATCH},
        {"[Z-A-]", "Z", MATCH},
        {"[Z-A-]", "A", MATCH},
        {"[Z-A-]", "M", NO_MATCH},
        {"[Z-A-]X", "ZX", MATCH},
        {"[Z-A-]X", "AX", MATCH},
        {"[Z-A-]X", "MX", NO_MATCH},
        {"[Z-A-]X", "Z", NO_MATCH},
        {"[Z-A-]X", "ZXY", NO_MATCH},
        {"[A^]", "^", MATCH},
        {"[A^]", "B", NO_MATCH},
        {"[!A]", "!", MATCH},
        {"[!A]", "B", NO_MATCH},
        {"[AB][CD]", "BC", MATCH},
        {"[AB][CD]", "BB", NO_MATCH},
        // Codes compare as unsigned numbers: half-width katakana lie above
        // ASCII, and every double-byte code above every single byte.
        {"[A-\xdf]", "\xb1", MATCH},
        {"[A-\xdf]", "\x81\x40", NO_MATCH},
        {"[\x80-\xff]", "\xa0", MATCH},
        {"[\x80-\xff]", "\x81\x40", NO_MATCH},
        {"[A-\x88\x9f]", "A", MATCH},
        {"[A-\x88\x9f]", "z", MATCH},
        {"[A-\x88\x9f]", "\xdf", MATCH},
        {"[A-\x88\x9f]", "\x81\x40", MATCH},
        {"[A-\x88\x9f]", "\x88\x9f", MATCH},
        {"[A-\x88\x9f]", "\x88\xa0", NO_MATCH},
        {"[A-\x88\x9f]", "\xe0\x40", NO_MATCH},
        {"[A-\x88\x9f]", "@", NO_MATCH},
        {"[\x81\x40-\x9f\xfc]", "\x88\x9f", MATCH},
        {"[\x81\x40-\x9f\xfc]", "\xe0\x40", NO_MATCH},

        // Malformed sets: no name ever matches.
        {"PIC[1.PI", "PIC1.PI", MALFORMED},
        {"PIC[1.PI", "PIC2.PI", MALFORMED},
        {"PIC[1.PI", "PIC", NO_MATCH},
        {"PIC[1.PI", "PIX1.PI", NO_MATCH},
        {"[^A", "A", NO_MATCH},
        {"[^A", "B", MALFORMED},
        {"[", "A", MALFORMED},
        {"[", "", NO_MATCH},
        {"[^", "A", MALFORMED},
        {"A[", "A", NO_MATCH},
        {"[A", "A", MALFORMED},
        {"[A-", "B", MALFORMED},
        {"[A-", "A", MALFORMED},
        {"[]", "]", MALFORMED},
        {"[A\x81", "B", MALFORMED},
    };
    return cases;
}

// A pattern or name that is UTF-8 through and through is read by UTF-8
// characters; any other text by Shift-JIS, each text by its own rule. Read
// as Shift-JIS, the last byte of ら (E3 82 89) would take the '.' behind it,
// and that of 夏 (E5 A4 8F) the '*'.
const std::vector<MatchCase>& utf8_cases() {
    static const std::vector<MatchCase> cases = {
        {"*", "夏の花.PI", MATCH},
        {"*.PI", "さくら.PI", MATCH},
        {"*.PI", "ﾅｺﾙﾙ.PI", MATCH},
        {"*.PI", "海辺の町.PI", MATCH},
        {"夏*", "夏の花.PI", MATCH},
        {"夏*.PI", "夏の花.PI", MATCH},
        {"夏*", "花の夏.PI", NO_MATCH},
        {"*の*.PI", "海辺の町.PI", MATCH},
        {"*町.PI", "海辺の町.PI", MATCH},
        {"夏", "夏", MATCH},  // no lead byte at the pattern's end
        {"夏A", "夏a", NO_MATCH},  // the matcher itself does not fold
        // '?' takes one character of any length.
        {"?", "夏", MATCH},
        {"??", "夏", NO_MATCH},
        {"???", "夏", NO_MATCH},
        {"?の?.PI", "夏の花.PI", MATCH},
        {"????.PI", "ﾅｺﾙﾙ.PI", MATCH},
        {"?", "é", MATCH},
        {"?", "\xf0\x9f\x98\x80", MATCH},  // four bytes, one character
        {"*?", "夏", MATCH},
        // Sets of kanji, negated sets.
        {"[夏冬]*", "夏の花.PI", MATCH},
        {"[夏冬]*", "海辺の町.PI", NO_MATCH},
        {"[^夏]*", "夏の花.PI", NO_MATCH},
        {"[^夏]*", "海辺の町.PI", MATCH},
        {"[]夏]", "夏", MATCH},
        {"[]夏]", "]", MATCH},
        {"[夏-]", "夏", MATCH},
        {"[夏-]", "-", NO_MATCH},
        // Ranges compare code points: あ U+3042 to ん U+3093 holds さ U+3055
        // and ら U+3089, not 夏 U+590F nor half-width ﾅ U+FF85.
        {"[あ-ん]*", "さくら.PI", MATCH},
        {"[あ-ん]*", "夏の花.PI", NO_MATCH},
        {"[あ-ん]*", "ﾅｺﾙﾙ.PI", NO_MATCH},
        {"[ん-あ]", "さ", NO_MATCH},
        {"[ん-あ]", "ん", MATCH},
        {"[A-あ]", "Z", MATCH},
        {"[A-あ]", "ぁ", MATCH},
        {"[A-あ]", "い", NO_MATCH},
        {"[ｦ-ﾟ]", "ﾅ", MATCH},
        {"[ｦ-ﾟ]", "ナ", NO_MATCH},
        // Broken sets in UTF-8 patterns.
        {"[夏", "夏", MALFORMED},
        {"[^夏", "夏", NO_MATCH},
        {"[^夏", "花", MALFORMED},
        {"*[夏", "", NO_MATCH},
        // Each text by its own rule: the Shift-JIS 夏 (89 C4) and the UTF-8
        // one are different characters, and a half-width ｱ is the byte B1 in
        // Shift-JIS and EF BD B1 in UTF-8.
        {"夏.PI", "\x89\xc4.PI", NO_MATCH},
        {"\x89\xc4.PI", "夏.PI", NO_MATCH},
        {"?.PI", "\x89\xc4.PI", MATCH},
        {"?.PI", "夏.PI", MATCH},
        {"ｱ", "\xb1", NO_MATCH},
        {"\xb1", "ｱ", NO_MATCH},
        {"[\x81\x40-\x9f\xfc]", "夏", NO_MATCH},
        {"[A-\x88\x9f]", "あ", NO_MATCH},
        // A name that is no valid UTF-8 (0x80 alone at its end) is read as
        // Shift-JIS, and its 0x89 takes the '.'.
        {"*.PI?", "ら.PI\x80", NO_MATCH},
        {"*PI?", "ら.PI\x80", MATCH},
        {"*.PI", "ら.PI", MATCH},
    };
    return cases;
}

TEST(WildMatch, FollowsTheMatchingRules) {
    for (const MatchCase& c : match_cases()) {
        SCOPED_TRACE("pattern \"" + c.pattern + "\" name \"" + c.name + "\"");
        EXPECT_EQ(wild_match(c.pattern, c.name), c.expected);
    }
}

TEST(WildMatch, ReadsUtf8TextsByUtf8Characters) {
    for (const MatchCase& c : utf8_cases()) {
        SCOPED_TRACE("pattern \"" + c.pattern + "\" name \"" + c.name + "\"");
        EXPECT_EQ(wild_match(c.pattern, c.name), c.expected);
    }
}

// The plain matcher (nothing remembered) stands for the matching rules; it is
// checked against the table first. The budget is large enough for every
// pattern and name used here.
MatchResult reference_match(const std::string& pattern, const std::string& name) {
    return kelvo::testing::PlainMatcher(pattern, name, 100000000).run().value();
}

TEST(WildMatch, ReferenceAgreesOnTheTable) {
    // The reference is only trusted where it gives the table's answers.
    for (const MatchCase& c : match_cases()) {
        SCOPED_TRACE("pattern \"" + c.pattern + "\" name \"" + c.name + "\"");
        EXPECT_EQ(reference_match(c.pattern, c.name), c.expected);
    }
}

TEST(WildMatch, ReferenceAgreesOnTheUtf8Table) {
    for (const MatchCase& c : utf8_cases()) {
        SCOPED_TRACE("pattern \"" + c.pattern + "\" name \"" + c.name + "\"");
        EXPECT_EQ(reference_match(c.pattern, c.name), c.expected);
    }
}

std::string random_text(std::mt19937& rng, const std::vector<std::string>& pieces,
                        std::size_t max_pieces) {
    std::uniform_int_distribution<std::size_t> count(0, max_pieces);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::string text;
    for (std::size_t i = count(rng); i > 0; --i) text += pieces[pick(rng)];
    return text;
}

// One Matcher reused over many names of different lengths, in an order that
// mixes long and short ones, answers each name as if it were the only one.
TEST(Matcher, ReusedAcrossNamesAnswersAsTheRulesSay) {
    std::mt19937 rng(1537);
    const std::vector<std::string> pattern_pieces = {
        "*", "*", "*", "?", "A", "B", ".", "[AB]", "[^A]", "[A-\x88\x9f]", "\x88\x9f",
        "[", "]", "^", "-", "\x81"};
    const std::vector<std::string> name_pieces = {"A", "B", "A", ".", "]", "-", "^",
                                                  "\x88\x9f", "\x81" "A", "\xb1"};
    std::vector<std::string> names;
    for (const MatchCase& c : match_cases()) names.push_back(c.name);
    for (int i = 0; i < 150; ++i) names.push_back(random_text(rng, name_pieces, 12));
    names.push_back(std::string(40, 'A') + "B");

    std::vector<std::string> patterns;
    for (const MatchCase& c : match_cases()) patterns.push_back(c.pattern);
    for (int i = 0; i < 250; ++i) patterns.push_back(random_text(rng, pattern_pieces, 7));

    for (const std::string& pattern : patterns) {
        Matcher matcher(pattern);
        for (int round = 0; round < 2; ++round) {
            for (const std::string& name : names) {
                const MatchResult expected = reference_match(pattern, name);
                const MatchResult got = matcher.match(name);
                if (got != expected) {
                    ADD_FAILURE() << "pattern \"" << pattern << "\" name \"" << name
                                  << "\" round " << round << ": got " << got << ", want "
                                  << expected;
                    return;
                }
            }
        }
    }
}

// The same with UTF-8 pieces among the Shift-JIS ones, so that patterns and
// names are read by either rule; names also as the codes the file search
// hands over, wide and, where every code is below 256, a byte each.
TEST(Matcher, MixedRulesAnswerAsTheRulesSay) {
    std::mt19937 rng(2718);
    const std::vector<std::string> pattern_pieces = {
        "*", "*", "?", "A", ".", "[A夏]", "[^夏]", "[あ-ん]", "[A-\x88\x9f]", "夏", "ら", "ﾅ",
        "\x88\x9f", "[", "]", "-", "^", "\x81", "\xb1"};
    const std::vector<std::string> name_pieces = {"A", ".", "]", "-", "夏", "ら", "さ", "ﾅ",
                                                  "\x88\x9f", "\x81" "A", "\xb1", "\x89"};
    std::vector<std::string> names;
    for (const MatchCase& c : utf8_cases()) names.push_back(c.name);
    for (int i = 0; i < 200; ++i) names.push_back(random_text(rng, name_pieces, 10));
    std::vector<std::string> patterns;
    for (const MatchCase& c : utf8_cases()) patterns.push_back(c.pattern);
    for (int i = 0; i < 300; ++i) patterns.push_back(random_text(rng, pattern_pieces, 6));

    for (const std::string& pattern : patterns) {
        const Matcher matcher(pattern);
        for (const std::string& name : names) {
            const MatchResult expected = reference_match(pattern, name);
            const std::u32string codes = char_codes(name, names::rule_of(name));
            std::string bytes;
            for (const char32_t code : codes) {
                if (code <= 0xFF) bytes += static_cast<char>(static_cast<unsigned char>(code));
            }
            const MatchResult got = matcher.match(name);
            const MatchResult from_codes = matcher.match_codes(codes);
            const MatchResult from_bytes =
                bytes.size() == codes.size() ? matcher.match_byte_codes(bytes) : expected;
            if (got != expected || from_codes != expected || from_bytes != expected) {
                ADD_FAILURE() << "pattern \"" << pattern << "\" name \"" << name << "\": got "
                              << got << ", " << from_codes << " from codes, " << from_bytes
                              << " from bytes; want " << expected;
                return;
            }
        }
    }
}

// A matching name right after a failing one with the same start, so that a
// star's memory of the first name would give the wrong answer for the second.
TEST(Matcher, ForgetsTheNameBefore) {
    struct Case {
        std::string pattern;
        std::vector<std::pair<std::string, MatchResult>> names;
    };
    const std::vector<Case> cases = {
        {"*A*B", {{"XAYC", NO_MATCH}, {"XAYB", MATCH}, {"XAYC", NO_MATCH}, {"XAYBB", MATCH}}},
        {"*.PI", {{"LONGER.NAME.TXT", NO_MATCH}, {"A.PI", MATCH}, {"LONGER.NAME.PI", MATCH}}},
        {"*[AB", {{"", NO_MATCH}, {"XY", MALFORMED}, {"", NO_MATCH}}},
        {"*?*?", {{"A", NO_MATCH}, {"AB", MATCH}, {"A", NO_MATCH}, {"", NO_MATCH}}},
    };
    for (const Case& c : cases) {
        Matcher matcher(c.pattern);
        for (const auto& [name, expected] : c.names) {
            SCOPED_TRACE("pattern \"" + c.pattern + "\" name \"" + name + "\"");
            EXPECT_EQ(matcher.match(name), expected);
        }
    }
}

std::string repeat(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// Many stars against long names: the answers, however many ways a star
// could be tried.
TEST(Matcher, ManyStarsAgainstLongNames) {
    const std::string ab250 = repeat("AB", 125);
    const std::string dbcs250 = repeat("\x88\x9f", 125);
    const std::vector<MatchCase> cases = {
        {repeat("*A*B", 15) + "C", ab250, NO_MATCH},
        {repeat("*A*B", 15) + "C", ab250 + "C", MATCH},
        {repeat("*A*B", 15), ab250, MATCH},
        {repeat("*A", 30) + "B", std::string(250, 'A'), NO_MATCH},
        {repeat("*A", 30) + "*", std::string(250, 'A'), MATCH},
        {repeat("*A", 30) + "*[AB", std::string(250, 'A'), MALFORMED},
        {repeat("*?", 30) + "X", std::string(250, 'A'), NO_MATCH},
        {repeat("*\x88\x9f", 30) + "*X", dbcs250, NO_MATCH},
        {repeat("*\x88\x9f", 30) + "*", dbcs250, MATCH},
        {repeat("*\x9f\x88", 30) + "*", dbcs250, NO_MATCH},
        {repeat("*", 30) + repeat("?", 126), dbcs250, NO_MATCH},
        {repeat("*", 30) + repeat("?", 125), dbcs250, MATCH},
        {repeat("*[^B]", 30) + "B", ab250 + "A", NO_MATCH},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE("pattern of " + std::to_string(c.pattern.size()) + " bytes \"" +
                     c.pattern.substr(0, 12) + "...\", name of " +
                     std::to_string(c.name.size()) + " bytes");
        EXPECT_EQ(wild_match(c.pattern, c.name), c.expected);
        Matcher reused(c.pattern);
        EXPECT_EQ(reused.match("SHORT"), wild_match(c.pattern, "SHORT"));
        EXPECT_EQ(reused.match(c.name), c.expected);
        EXPECT_EQ(reused.match(c.name), c.expected);
    }
}

}  // namespace
}  // namespace kelvo::search
