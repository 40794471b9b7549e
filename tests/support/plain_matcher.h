// A second matcher, for checking the real one: the matching rules read
// literally, '*' trying the rest of the pattern at every later name position
// by a nested match, nothing remembered. Pattern and name are each read by
// their own rule (names::rule_of): Shift-JIS, or UTF-8 for a text that is
// UTF-8 through and through. Shared by the matcher tests and the matcher
// fuzz target.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "names/chars.h"
#include "search/matcher.h"

namespace kelvo::testing {

using search::MatchResult;

// Gives nothing when the budget of nested matches runs out.
class PlainMatcher {
public:
    PlainMatcher(std::string_view pattern, std::string_view name, long budget = 20000)
        : PlainMatcher(pattern, names::rule_of(up_to_zero(pattern)), name, budget) {}
    // The pattern read by `pattern_rule`, whatever its own rule.
    PlainMatcher(std::string_view pattern, names::TextRule pattern_rule, std::string_view name,
                 long budget = 20000)
        : pattern_(up_to_zero(pattern)),
          name_(up_to_zero(name)),
          pattern_rule_(pattern_rule),
          name_rule_(names::rule_of(name_)),
          budget_(budget) {}

    std::optional<MatchResult> run() {
        const MatchResult r = match(0, 0);
        if (budget_ < 0) return std::nullopt;
        return r;
    }

private:
    // Texts end at their first zero byte.
    static std::string_view up_to_zero(std::string_view text) {
        return text.substr(0, text.find('\0'));
    }

    // The code at `pos` of a text (0 at its end), moving pos behind it.
    // Shift-JIS is read here byte by byte, as the rules say; a UTF-8
    // character is UTF8_CODE_BASE plus its code point.
    static std::uint32_t fetch(std::string_view text, std::size_t& pos, names::TextRule rule) {
        if (pos >= text.size()) return 0;
        if (rule == names::TextRule::utf8) {
            const names::Char c = names::fetch_char(text, pos, rule);
            pos = c.next;
            return c.code;
        }
        const auto b = static_cast<unsigned char>(text[pos++]);
        if (!names::is_lead_byte(b)) return b;
        if (pos >= text.size()) return 0;
        const auto t = static_cast<unsigned char>(text[pos++]);
        return b * 256u + t;
    }

    std::uint32_t name_char(std::size_t& n) const { return fetch(name_, n, name_rule_); }
    std::uint32_t pattern_char(std::size_t& p) const { return fetch(pattern_, p, pattern_rule_); }

    MatchResult match(std::size_t p, std::size_t n) {
        if (--budget_ < 0) return MatchResult::NO_MATCH;
        for (;;) {
            const auto b = static_cast<unsigned char>(p < pattern_.size() ? pattern_[p] : 0);
            if (pattern_rule_ == names::TextRule::shift_jis && names::is_lead_byte(b)) {
                if (p + 1 >= pattern_.size()) return MatchResult::MALFORMED;
                const std::uint32_t code = b * 256u + static_cast<unsigned char>(pattern_[p + 1]);
                p += 2;
                if (name_char(n) != code) return MatchResult::NO_MATCH;
            } else if (pattern_rule_ == names::TextRule::utf8 && b >= 0x80) {
                const std::uint32_t code = pattern_char(p);
                if (name_char(n) != code) return MatchResult::NO_MATCH;
            } else if (b == '*') {
                ++p;
                for (;;) {
                    const MatchResult r = match(p, n);
                    if (budget_ < 0) return MatchResult::NO_MATCH;
                    if (r != MatchResult::NO_MATCH) return r;
                    if (name_char(n) == 0) return MatchResult::NO_MATCH;
                }
            } else if (b == '?') {
                ++p;
                if (name_char(n) == 0) return MatchResult::NO_MATCH;
            } else if (b == '[') {
                if (const MatchResult r = set(p, n); r != MatchResult::MATCH) return r;
            } else {
                const std::uint32_t c = name_char(n);
                if (c != b) return MatchResult::NO_MATCH;
                if (b == 0) return MatchResult::MATCH;
                ++p;
            }
        }
    }

    // A set at p ('['); on MATCH p and n stand behind it and its character.
    MatchResult set(std::size_t& p, std::size_t& n) {
        const std::uint32_t ch = name_char(n);
        if (ch == 0) return MatchResult::NO_MATCH;
        std::size_t q = p + 1;
        std::uint32_t x = pattern_char(q);
        const bool negated = x == '^';
        if (negated) x = pattern_char(q);
        if (x == 0) return MatchResult::MALFORMED;
        bool holds = x == ch;
        bool closed = false;
        while (!holds && !closed) {
            const std::uint32_t low = x;
            x = pattern_char(q);
            if (x == 0) return MatchResult::MALFORMED;
            if (x == ']') {
                closed = true;
            } else if (x != '-') {
                holds = x == ch;
            } else {
                const std::uint32_t high = pattern_char(q);
                if (high == 0) return MatchResult::MALFORMED;
                if (high == ']') {
                    closed = true;
                    holds = low == ch;
                } else if (low <= ch && ch <= high) {
                    holds = true;
                } else {
                    x = high;
                }
            }
        }
        if (holds && negated) return MatchResult::NO_MATCH;
        if (!holds && !negated) return MatchResult::NO_MATCH;
        while (!closed) {
            x = pattern_char(q);
            if (x == 0) return MatchResult::MALFORMED;
            closed = x == ']';
        }
        p = q;
        return MatchResult::MATCH;
    }

    std::string_view pattern_;
    std::string_view name_;
    names::TextRule pattern_rule_;
    names::TextRule name_rule_;
    long budget_;
};

}  // namespace kelvo::testing
