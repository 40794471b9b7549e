// A second matcher, for checking the real one: the matching rules read
// literally, '*' trying the rest of the pattern at every later name position
// by a nested match, nothing remembered. Shared by the matcher tests and the
// matcher fuzz target.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "search/matcher.h"

namespace kelvo::testing {

using search::is_lead_byte;
using search::MALFORMED;
using search::MATCH;
using search::NO_MATCH;

// Gives nothing when the budget of nested matches runs out.
class PlainMatcher {
public:
    PlainMatcher(std::string_view pattern, std::string_view name, long budget = 20000)
        : pattern_(pattern), name_(name), budget_(budget) {}

    std::optional<int> run() {
        const int r = match(0, 0);
        if (budget_ < 0) return std::nullopt;
        return r;
    }

private:
    // The code at `pos` of a text (0 at its end), moving pos behind it.
    static std::uint16_t fetch(std::string_view text, std::size_t& pos) {
        if (pos >= text.size()) return 0;
        const auto b = static_cast<unsigned char>(text[pos++]);
        if (!is_lead_byte(b)) return b;
        if (pos >= text.size()) return 0;
        const auto t = static_cast<unsigned char>(text[pos++]);
        return static_cast<std::uint16_t>(b * 256 + t);
    }

    int match(std::size_t p, std::size_t n) {
        if (--budget_ < 0) return NO_MATCH;
        for (;;) {
            const auto b = static_cast<unsigned char>(p < pattern_.size() ? pattern_[p] : 0);
            if (is_lead_byte(b)) {
                if (p + 1 >= pattern_.size()) return MALFORMED;
                const auto code = static_cast<std::uint16_t>(
                    b * 256 + static_cast<unsigned char>(pattern_[p + 1]));
                p += 2;
                if (fetch(name_, n) != code) return NO_MATCH;
            } else if (b == '*') {
                ++p;
                for (;;) {
                    const int r = match(p, n);
                    if (budget_ < 0) return NO_MATCH;
                    if (r != NO_MATCH) return r;
                    if (fetch(name_, n) == 0) return NO_MATCH;
                }
            } else if (b == '?') {
                ++p;
                if (fetch(name_, n) == 0) return NO_MATCH;
            } else if (b == '[') {
                if (const int r = set(p, n); r != MATCH) return r;
            } else {
                const std::uint16_t c = fetch(name_, n);
                if (c != b) return NO_MATCH;
                if (b == 0) return MATCH;
                ++p;
            }
        }
    }

    // A set at p ('['); on MATCH p and n stand behind it and its character.
    int set(std::size_t& p, std::size_t& n) {
        const std::uint16_t ch = fetch(name_, n);
        if (ch == 0) return NO_MATCH;
        std::size_t q = p + 1;
        std::uint16_t x = fetch(pattern_, q);
        const bool negated = x == '^';
        if (negated) x = fetch(pattern_, q);
        if (x == 0) return MALFORMED;
        bool holds = x == ch;
        bool closed = false;
        while (!holds && !closed) {
            const std::uint16_t low = x;
            x = fetch(pattern_, q);
            if (x == 0) return MALFORMED;
            if (x == ']') {
                closed = true;
            } else if (x != '-') {
                holds = x == ch;
            } else {
                const std::uint16_t high = fetch(pattern_, q);
                if (high == 0) return MALFORMED;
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
        if (holds && negated) return NO_MATCH;
        if (!holds && !negated) return NO_MATCH;
        while (!closed) {
            x = fetch(pattern_, q);
            if (x == 0) return MALFORMED;
            closed = x == ']';
        }
        p = q;
        return MATCH;
    }

    std::string_view pattern_;
    std::string_view name_;
    long budget_;
};

}  // namespace kelvo::testing
