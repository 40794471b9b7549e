// Matches arbitrary names against an arbitrary pattern. The input is split
// at zero bytes into a pattern, a first name and a second name (command-line
// texts hold no zero byte).
//
// Checked: the result is one of the three; a Matcher reused on another name
// agrees with a fresh one; both agree with a plain step-by-step matcher that
// remembers nothing, whenever that one finishes within its step budget; and
// a pattern without wildcards matches exactly the name key equal to it, which
// the file search relies on when it looks such a pattern up instead.
#include <cstdint>
#include <cstdio>   // fprintf
#include <cstdlib>  // abort
#include <optional>
#include <string>
#include <string_view>

#include "search/file_search.h"
#include "search/matcher.h"
#include "support/plain_matcher.h"

namespace {

using namespace kelvo::search;
using kelvo::testing::PlainMatcher;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "matcher_fuzz: %s\n", what);
    std::abort();
}

bool valid(int r) { return r == MATCH || r == MALFORMED || r == NO_MATCH; }

// As the file search decides: no '*', '?', '[' or '^' outside double-byte
// characters, and no lead byte at the very end.
bool literal(std::string_view pattern) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const auto b = static_cast<unsigned char>(pattern[i]);
        if (is_lead_byte(b)) {
            if (i + 1 >= pattern.size()) return false;
            ++i;
        } else if (b == '*' || b == '?' || b == '[' || b == '^') {
            return false;
        }
    }
    return true;
}

std::string_view next_part(std::string_view& rest) {
    const std::size_t zero = rest.find('\0');
    const std::string_view part = rest.substr(0, zero);
    rest = zero == std::string_view::npos ? std::string_view() : rest.substr(zero + 1);
    return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const std::string_view pattern = next_part(rest);
    const std::string_view first = next_part(rest);
    const std::string_view second = next_part(rest);

    const int r1 = wild_match(pattern, first);
    const int r2 = wild_match(pattern, second);
    if (!valid(r1) || !valid(r2)) fail("a result other than 0, -1 and -2");

    Matcher reused(pattern);
    if (reused.match(first) != r1) fail("a Matcher disagrees with wild_match");
    if (reused.match(second) != r2) fail("a reused Matcher disagrees on the second name");
    if (reused.match(first) != r1) fail("a reused Matcher disagrees on the first name again");

    for (const auto& [name, result] : {std::pair{first, r1}, std::pair{second, r2}}) {
        const std::optional<int> plain = PlainMatcher(pattern, name).run();
        if (plain && *plain != result) fail("the Matcher disagrees with the plain matcher");
    }

    // The search folds pattern and names alike; a literal pattern is looked
    // up by its folded text among the folded names.
    const std::string key = folded_name(first);
    if (folded_name(key) != key) fail("folding a folded name changes it");
    const std::string folded_pattern = folded_name(pattern);
    if (literal(pattern) &&
        (wild_match(folded_pattern, key) == MATCH) != (folded_pattern == key)) {
        fail("a literal pattern matches a name other than its own text");
    }
    return 0;
}
