// Matches arbitrary names against an arbitrary pattern. The input is split
// at zero bytes into a pattern, a first name and a second name (command-line
// texts hold no zero byte). The same bytes also choose pieces from two
// tables (wildcards, set brackets, ASCII, Shift-JIS and UTF-8 characters, a
// lone lead byte), which gives many well-formed and malformed patterns and
// names that raw bytes would rarely spell.
//
// Checked for both kinds of input: the result is one of the three; the
// Matcher agrees with a plain step-by-step matcher that remembers nothing,
// whenever that one finishes within its step budget, also with the pattern
// read by the other rule; a name's codes match alike as bytes and as wide
// codes; the search's keys are the name's codes with ASCII letters raised;
// and a pattern without wildcards matches exactly the name whose key equals
// its codes, which the file search relies on when it looks such a pattern up
// instead.
#include <array>
#include <cstdint>
#include <cstdio>   // fprintf
#include <cstdlib>  // abort
#include <optional>
#include <string>
#include <string_view>

#include "names/chars.h"
#include "search/file_search.h"
#include "search/matcher.h"
#include "support/plain_matcher.h"

namespace {

using namespace kelvo;
using search::MatchResult;
using search::Matcher;
using testing::PlainMatcher;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "matcher_fuzz: %s\n", what);
    std::abort();
}

bool valid(MatchResult r) {
    return r == MatchResult::MATCH || r == MatchResult::MALFORMED || r == MatchResult::NO_MATCH;
}

// As the file search decides: no '*', '?', '[' or '^' outside double-byte
// characters, and for Shift-JIS no lead byte at the very end.
bool literal(std::string_view pattern, names::TextRule rule) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const auto b = static_cast<unsigned char>(pattern[i]);
        if (rule == names::TextRule::shift_jis && names::is_lead_byte(b)) {
            if (i + 1 >= pattern.size()) return false;
            ++i;
        } else if (b == '*' || b == '?' || b == '[' || b == '^') {
            return false;
        }
    }
    return true;
}

names::TextRule other(names::TextRule rule) {
    return rule == names::TextRule::utf8 ? names::TextRule::shift_jis : names::TextRule::utf8;
}

std::string_view next_part(std::string_view& rest) {
    const std::size_t zero = rest.find('\0');
    const std::string_view part = rest.substr(0, zero);
    rest = zero == std::string_view::npos ? std::string_view() : rest.substr(zero + 1);
    return part;
}

// Each byte picks one piece.
template <std::size_t N>
std::string from_pieces(std::string_view choices, const std::array<const char*, N>& pieces) {
    std::string text;
    for (const char c : choices) text += pieces[static_cast<unsigned char>(c) % N];
    return text;
}

// "\xe5\xa4\x8f" is 夏, "\xe8\x8a\xb1" 花, "\xe3\x82\x89" ら, "\xef\xbe\x85"
// half-width ﾅ, "\xc3\xa9" é; "\x88\x9f" and "\x83\x5c" are Shift-JIS
// characters, "\x81" a lead byte alone, "\xe3\x81" a broken UTF-8 start.
constexpr std::array<const char*, 32> PATTERN_PIECES = {
    "*", "*", "?", "[", "[^", "]", "-", "^", "A", "B", "a", ".", "PI", "[AB]", "[^A]", "[A-Z]",
    "\x88\x9f", "\x83\x5c", "\x81", "\xb1", "\xe5\xa4\x8f", "\xe8\x8a\xb1", "\xe3\x82\x89",
    "\xef\xbe\x85", "\xc3\xa9", "[\xe5\xa4\x8f-\xe8\x8a\xb1]", "[^\xe5\xa4\x8f]", "[A-\x88\x9f]",
    "\xe3\x81", "\x89", "*?", "[]"};
constexpr std::array<const char*, 20> NAME_PIECES = {
    "A", "B", "a", ".", "]", "-", "^", "PI", "\x88\x9f", "\x83\x5c", "\x81" "A", "\xb1",
    "\xe5\xa4\x8f", "\xe8\x8a\xb1", "\xe3\x82\x89", "\xef\xbe\x85", "\xc3\xa9", "\x89", "\xe3\x81",
    "AA"};

char32_t raised(char32_t code) { return code >= 'a' && code <= 'z' ? code - 0x20 : code; }

void check_name(const Matcher& matcher, std::string_view pattern, names::TextRule rule,
                std::string_view name) {
    const MatchResult r = matcher.match(name);
    if (!valid(r)) fail("a result other than 0, -1 and -2");
    const std::optional<MatchResult> plain = PlainMatcher(pattern, rule, name).run();
    if (plain && *plain != r) fail("the Matcher disagrees with the plain matcher");

    const std::u32string codes = search::char_codes(name, names::rule_of(name));
    if (matcher.match_codes(codes) != r) fail("matching codes differs from matching the name");
    std::string bytes;
    for (const char32_t code : codes) {
        if (code <= 0xFF) bytes += static_cast<char>(static_cast<unsigned char>(code));
    }
    if (bytes.size() == codes.size() && matcher.match_byte_codes(bytes) != r) {
        fail("a name's codes as bytes match otherwise than as wide codes");
    }
}

void check(std::string_view pattern, std::string_view first, std::string_view second) {
    const names::TextRule rule = names::rule_of(pattern);
    for (const names::TextRule read_as : {rule, other(rule)}) {
        const Matcher matcher(pattern, read_as);
        check_name(matcher, pattern, read_as, first);
        check_name(matcher, pattern, read_as, second);
        check_name(matcher, pattern, read_as, first);  // the same Matcher again
    }
    if (search::wild_match(pattern, first) != Matcher(pattern).match(first)) {
        fail("wild_match disagrees with a Matcher");
    }

    // The search folds pattern and names alike; a literal pattern is looked
    // up by its codes among the names' keys.
    const std::u32string key = search::name_key(first);
    std::u32string expected_key = search::char_codes(first, names::rule_of(first));
    for (char32_t& code : expected_key) code = raised(code);
    if (key != expected_key) fail("a name's key is not its codes with ASCII letters raised");
    const std::string folded = search::folded_pattern(pattern, rule);
    if (literal(pattern, rule) &&
        (Matcher(folded, rule).match_codes(key) == MatchResult::MATCH) !=
            (search::char_codes(folded, rule) == key)) {
        fail("a literal pattern matches a name other than its own text");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const std::string_view pattern = next_part(rest);
    const std::string_view first = next_part(rest);
    const std::string_view second = next_part(rest);
    check(pattern, first, second);
    check(from_pieces(pattern, PATTERN_PIECES), from_pieces(first, NAME_PIECES),
          from_pieces(second, NAME_PIECES));
    return 0;
}
