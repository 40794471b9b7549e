// The wildcard matcher: '*', '?' and sets in square brackets (ranges, '^'
// negation), reading Shift-JIS text one character at a time so that a
// double-byte character always counts as one character.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "names/chars.h"

namespace kelvo::search {

inline constexpr int MATCH = 0;
inline constexpr int MALFORMED = -1;
inline constexpr int NO_MATCH = -2;

using names::is_lead_byte;
using names::upper_ascii;

struct Fetched {
    std::uint16_t code;    // 0 for the end of the text
    std::size_t next;      // position behind the character
};

// Reads the character at `position`: a single byte's value, or lead * 256 +
// second byte; a lead byte with nothing behind it reads as the end.
Fetched sjis_fetch(std::string_view text, std::size_t position);

// One pattern, prepared for matching many names. Matching gives MATCH,
// MALFORMED (a broken set or a lead byte at the pattern's end reached while
// matching) or NO_MATCH. Every star remembers, per name position, what it
// found there, so no name costs more than pattern length times name length,
// however many stars the pattern holds.
class Matcher {
public:
    explicit Matcher(std::string_view pattern);
    int match(std::string_view name);

private:
    int match_from(std::size_t p, std::size_t n);
    int match_star(std::size_t rest, std::size_t n);
    int match_set(std::size_t& p, std::size_t& n);

    struct Memo {
        std::uint32_t stamp = 0;
        std::int8_t result = 0;
    };

    std::string_view pattern_;
    std::string_view name_;
    std::vector<int> star_slot_;  // per pattern position behind a run of stars
    int star_count_ = 0;
    std::vector<Memo> memo_;      // star_count_ rows of name length + 1
    std::size_t memo_width_ = 0;
    std::uint32_t stamp_ = 0;
};

// Matches one name against one pattern.
int wild_match(std::string_view pattern, std::string_view name);

}  // namespace kelvo::search
