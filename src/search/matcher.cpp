#include "search/matcher.h"

namespace kelvo::search {

Fetched sjis_fetch(std::string_view text, std::size_t position) {
    if (position >= text.size()) return {0, position};
    const auto byte = static_cast<unsigned char>(text[position]);
    if (!is_lead_byte(byte)) return {byte, position + 1};
    if (position + 1 >= text.size()) return {0, position + 1};
    const auto second = static_cast<unsigned char>(text[position + 1]);
    return {static_cast<std::uint16_t>(byte * 256 + second), position + 2};
}

namespace {

// Where a set that opens at `p` ('[') ends: behind the first ']' after its
// first member. Returns npos for a set that never closes.
std::size_t set_end(std::string_view pattern, std::size_t p) {
    std::size_t q = p + 1;
    Fetched x = sjis_fetch(pattern, q);
    if (x.code == '^') x = sjis_fetch(pattern, x.next);
    if (x.code == 0) return std::string_view::npos;
    q = x.next;
    for (;;) {
        x = sjis_fetch(pattern, q);
        if (x.code == 0) return std::string_view::npos;
        q = x.next;
        if (x.code == ']') return q;
    }
}

}  // namespace

Matcher::Matcher(std::string_view pattern)
    : pattern_(pattern), star_slot_(pattern.size() + 1, -1) {
    // Finds the stars as matching will meet them, so that stars inside sets
    // or in second bytes are not taken for wildcards.
    std::size_t p = 0;
    while (p < pattern.size()) {
        const auto byte = static_cast<unsigned char>(pattern[p]);
        if (is_lead_byte(byte)) {
            if (p + 1 >= pattern.size()) break;
            p += 2;
        } else if (byte == '*') {
            while (p < pattern.size() && pattern[p] == '*') ++p;
            if (star_slot_[p] < 0) star_slot_[p] = star_count_++;
        } else if (byte == '[') {
            p = set_end(pattern, p);
            if (p == std::string_view::npos) break;
        } else {
            ++p;
        }
    }
}

int Matcher::match(std::string_view name) {
    name_ = name;
    if (star_count_ > 0) {
        if (name.size() + 1 > memo_width_) {
            memo_width_ = name.size() + 1;
            memo_.assign(static_cast<std::size_t>(star_count_) * memo_width_, Memo{});
            stamp_ = 0;
        }
        if (++stamp_ == 0) {  // the stamps wrapped: forget everything
            memo_.assign(memo_.size(), Memo{});
            stamp_ = 1;
        }
    }
    return match_from(0, 0);
}

int Matcher::match_from(std::size_t p, std::size_t n) {
    for (;;) {
        if (p >= pattern_.size()) {
            return sjis_fetch(name_, n).code == 0 ? MATCH : NO_MATCH;
        }
        const auto byte = static_cast<unsigned char>(pattern_[p]);
        if (is_lead_byte(byte)) {
            if (p + 1 >= pattern_.size()) return MALFORMED;
            const auto code = static_cast<std::uint16_t>(
                byte * 256 + static_cast<unsigned char>(pattern_[p + 1]));
            const Fetched c = sjis_fetch(name_, n);
            if (c.code != code) return NO_MATCH;
            p += 2;
            n = c.next;
        } else if (byte == '*') {
            while (p < pattern_.size() && pattern_[p] == '*') ++p;
            return match_star(p, n);
        } else if (byte == '?') {
            const Fetched c = sjis_fetch(name_, n);
            if (c.code == 0) return NO_MATCH;
            ++p;
            n = c.next;
        } else if (byte == '[') {
            if (int r = match_set(p, n); r != MATCH) return r;
        } else {
            const Fetched c = sjis_fetch(name_, n);
            if (c.code != byte) return NO_MATCH;
            ++p;
            n = c.next;
        }
    }
}

// A star: the rest of the pattern is tried against the rest of the name from
// the shortest run on; the first run that matches, or that finds the pattern
// malformed, decides.
int Matcher::match_star(std::size_t rest, std::size_t n) {
    const std::size_t row = static_cast<std::size_t>(star_slot_[rest]) * memo_width_;
    const std::size_t first = n;
    int result = NO_MATCH;
    for (;;) {
        Memo& memo = memo_[row + n];
        if (memo.stamp == stamp_) {
            result = memo.result;
            break;
        }
        result = match_from(rest, n);
        if (result != NO_MATCH) break;
        const Fetched c = sjis_fetch(name_, n);
        if (c.code == 0) break;
        n = c.next;
    }
    // Every position passed on the way has the same answer.
    for (std::size_t k = first; k <= n; ++k) {
        memo_[row + k] = Memo{stamp_, static_cast<std::int8_t>(result)};
    }
    return result;
}

// A set, entered with p at its '['. On MATCH, p and n stand behind the set
// and the name character it used up.
int Matcher::match_set(std::size_t& p, std::size_t& n) {
    const Fetched ch = sjis_fetch(name_, n);
    if (ch.code == 0) return NO_MATCH;
    Fetched x = sjis_fetch(pattern_, p + 1);
    bool negated = false;
    if (x.code == '^') {
        negated = true;
        x = sjis_fetch(pattern_, x.next);
    }
    if (x.code == 0) return MALFORMED;
    std::size_t q = x.next;
    bool holds = x.code == ch.code;
    bool closed = false;
    while (!holds && !closed) {
        const std::uint16_t low = x.code;
        x = sjis_fetch(pattern_, q);
        q = x.next;
        if (x.code == 0) return MALFORMED;
        if (x.code == ']') {
            closed = true;
        } else if (x.code != '-') {
            holds = x.code == ch.code;
        } else {
            const Fetched high = sjis_fetch(pattern_, q);
            q = high.next;
            if (high.code == 0) return MALFORMED;
            if (high.code == ']') {
                closed = true;
                holds = low == ch.code;
            } else {
                holds = low <= ch.code && ch.code <= high.code;
                x = high;
            }
        }
    }
    if (holds) {
        if (negated) return NO_MATCH;
        while (!closed) {
            x = sjis_fetch(pattern_, q);
            q = x.next;
            if (x.code == 0) return MALFORMED;
            closed = x.code == ']';
        }
    } else if (!negated) {
        return NO_MATCH;
    }
    p = q;
    n = ch.next;
    return MATCH;
}

int wild_match(std::string_view pattern, std::string_view name) {
    return Matcher(pattern).match(name);
}

}  // namespace kelvo::search
