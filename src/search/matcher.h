// The wildcard matcher: '*', '?' and sets in square brackets (ranges, '^'
// negation), reading texts one character at a time so that a Shift-JIS
// double-byte character, or a UTF-8 sequence in a text that is UTF-8 through
// and through, always counts as one character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "names/chars.h"

namespace kelvo::search {

enum class MatchResult : std::int16_t { MATCH = 0, MALFORMED = -1, NO_MATCH = -2 };

// The codes of a text's characters as names::fetch_char reads them under
// `rule`, up to the text's end or its first zero byte (a lead byte with
// nothing behind it ends a Shift-JIS text too).
std::u32string char_codes(std::string_view text, names::TextRule rule);
// The same, added to the end of `codes`.
void append_char_codes(std::u32string& codes, std::string_view text, names::TextRule rule);

// One pattern, prepared for matching many names. Matching gives MATCH,
// MALFORMED (a broken set, or a lead byte at the pattern's end, reached
// while matching) or NO_MATCH.
//
// Every element but '*' uses up exactly one name character, and a broken
// set or a lone lead byte can only stand at the pattern's end. So a pattern
// is a fixed head, then stars with fixed segments between them, then a
// fixed tail: the head must match where the name begins, the tail (unless
// the pattern is broken) where it ends, and each segment between goes at
// the first place after the one before it where it fits. Finding these
// places gives exactly what trying every run of every star would give, in
// time about name length times segment length.
class Matcher {
public:
    // The pattern is read by its own rule (names::rule_of), or by `rule`.
    explicit Matcher(std::string_view pattern);
    Matcher(std::string_view pattern, names::TextRule rule);

    // The name is read by its own rule; nothing is folded.
    MatchResult match(std::string_view name) const;
    // A name already read into character codes (see char_codes).
    MatchResult match_codes(std::u32string_view name) const;
    // The same for a name whose codes are all below 256, one byte each (the
    // codes of most names, at a quarter of the room).
    MatchResult match_byte_codes(std::string_view name) const;

private:
    enum class Kind : std::uint8_t { literal, any, set };

    // One element that uses up one name character.
    struct Element {
        Kind kind;
        bool negated;             // for sets
        char32_t code;            // for literals
        std::uint32_t first = 0;  // for sets: their ranges in ranges_
        std::uint32_t count = 0;
    };
    struct Range {
        char32_t low;
        char32_t high;
    };
    struct Segment {
        std::size_t begin;  // elements_[begin, end)
        std::size_t end;
        std::size_t size() const { return end - begin; }
    };

    void compile(std::string_view pattern, names::TextRule rule);
    bool add_set(std::string_view pattern, std::size_t& p, names::TextRule rule);
    bool fits(const Element& element, char32_t ch) const;
    template <typename Codes>
    bool fits_at(const Segment& segment, Codes name, std::size_t at) const;
    template <typename Codes>
    std::size_t find(const Segment& segment, Codes name, std::size_t from, std::size_t until) const;
    template <typename Codes>
    MatchResult match_in(Codes name) const;

    std::vector<Element> elements_;
    std::vector<Range> ranges_;
    std::vector<Segment> segments_;  // split by the stars, in pattern order
    bool has_star_ = false;
    // False when the pattern is broken: its end then needs no name end, and
    // finding a place for everything means MALFORMED instead of MATCH.
    bool anchored_ = true;
};

// Matches one name against one pattern, each read by its own rule.
MatchResult wild_match(std::string_view pattern, std::string_view name);

}  // namespace kelvo::search
