#include "search/matcher.h"

namespace kelvo::search {

using names::TextRule;

namespace {

// Texts end at their first zero byte, as the strings of a command line do.
std::string_view up_to_zero(std::string_view text) { return text.substr(0, text.find('\0')); }

}  // namespace

// Every name of a directory passes here once, so the ASCII start of a text,
// read alike by both rules, is copied in one plain loop.
void append_char_codes(std::u32string& codes, std::string_view text, TextRule rule) {
    text = up_to_zero(text);
    const std::size_t ascii = names::ascii_prefix(text);
    const std::size_t at = codes.size();
    codes.resize(at + ascii);
    char32_t* out = codes.data() + at;
    for (std::size_t i = 0; i < ascii; ++i) out[i] = static_cast<unsigned char>(text[i]);
    for (const names::CharAt c : names::CharWalk(text, rule, ascii)) {
        if (c.code == 0) return;  // a lead byte at the end reads as the end
        codes.push_back(c.code);
    }
}

std::u32string char_codes(std::string_view text, TextRule rule) {
    std::u32string codes;
    codes.reserve(text.size());
    append_char_codes(codes, text, rule);
    return codes;
}

Matcher::Matcher(std::string_view pattern)
    : Matcher(pattern, names::rule_of(up_to_zero(pattern))) {}

Matcher::Matcher(std::string_view pattern, TextRule rule) { compile(up_to_zero(pattern), rule); }

// Splits the pattern into elements and the segments between its stars. A
// broken end (a set that never closes, or a lone lead byte) is reached only
// behind everything before it, and then decides at once: a lone lead byte
// always gives MALFORMED, a broken set does when a name character is left
// for it, unless the set is negated and holds that character. So a broken
// end becomes "one such character, if the set needs one, then anything",
// and finding a place for the pattern then means MALFORMED.
void Matcher::compile(std::string_view pattern, TextRule rule) {
    std::size_t begin = 0;
    const auto close_segment = [&] {
        segments_.push_back({begin, elements_.size()});
        begin = elements_.size();
    };
    std::size_t p = 0;
    while (p < pattern.size() && anchored_) {
        const names::Char c = names::fetch_char(pattern, p, rule);
        if (c.code == 0) {  // a lead byte with nothing behind it
            anchored_ = false;
        } else if (c.code == '*') {
            // A run of stars is one star.
            if (!has_star_ || begin != elements_.size()) close_segment();
            has_star_ = true;
            p = c.next;
        } else if (c.code == '?') {
            elements_.push_back({Kind::any, false, 0});
            p = c.next;
        } else if (c.code == '[') {
            anchored_ = add_set(pattern, p, rule);
        } else {
            elements_.push_back({Kind::literal, false, static_cast<char32_t>(c.code)});
            p = c.next;
        }
    }
    close_segment();
    if (!anchored_) {  // the "anything" behind a broken end
        has_star_ = true;
        close_segment();
    }
}

// A set, from its '[' at p. Members and ranges are read as the matching
// steps read them: the first member directly after '[' or "[^" is an
// ordinary character, the set ends at the first ']' after it, a '-' makes a
// range from the character before it to the one behind it (a range whose
// bounds are the wrong way round holds nothing), and a '-' before the
// closing ']' makes the character before it a member. Returns false for a
// set that never closes, which ends the pattern.
bool Matcher::add_set(std::string_view pattern, std::size_t& p, TextRule rule) {
    const auto first_range = static_cast<std::uint32_t>(ranges_.size());
    const auto add = [&](std::uint32_t low, std::uint32_t high) {
        if (low <= high) ranges_.push_back({char32_t{low}, char32_t{high}});
    };
    names::Char x = names::fetch_char(pattern, p + 1, rule);
    const bool negated = x.code == '^';
    if (negated) x = names::fetch_char(pattern, x.next, rule);
    bool closed = false;
    std::size_t q = x.next;
    if (x.code != 0) {
        add(x.code, x.code);
        for (;;) {
            const std::uint32_t low = x.code;
            x = names::fetch_char(pattern, q, rule);
            q = x.next;
            if (x.code == 0) break;
            if (x.code == ']') {
                closed = true;
                break;
            }
            if (x.code != '-') {
                add(x.code, x.code);
                continue;
            }
            const names::Char high = names::fetch_char(pattern, q, rule);
            q = high.next;
            if (high.code == 0) break;
            if (high.code == ']') {
                add(low, low);
                closed = true;
                break;
            }
            add(low, high.code);
            x = high;
        }
    }
    const auto count = static_cast<std::uint32_t>(ranges_.size()) - first_range;
    if (closed) {
        elements_.push_back({Kind::set, negated, 0, first_range, count});
        p = q;
        return true;
    }
    // Never closed: a plain set is MALFORMED for any character, a negated
    // one for every character that none of the members read before the
    // pattern's end holds.
    if (negated) {
        elements_.push_back({Kind::set, true, 0, first_range, count});
    } else {
        elements_.push_back({Kind::any, false, 0});
    }
    return false;
}

bool Matcher::fits(const Element& element, char32_t ch) const {
    switch (element.kind) {
        case Kind::literal:
            return element.code == ch;
        case Kind::any:
            return true;
        case Kind::set: {
            bool held = false;
            for (std::uint32_t i = element.first; i < element.first + element.count && !held; ++i) {
                held = ranges_[i].low <= ch && ch <= ranges_[i].high;
            }
            return held != element.negated;
        }
    }
    return false;
}

namespace {

char32_t code_at(std::u32string_view codes, std::size_t i) { return codes[i]; }
char32_t code_at(std::string_view codes, std::size_t i) {
    return static_cast<unsigned char>(codes[i]);
}

// The first place from `at` on that holds the code, or npos.
std::size_t find_code(std::u32string_view codes, char32_t code, std::size_t at) {
    return codes.find(code, at);
}
std::size_t find_code(std::string_view codes, char32_t code, std::size_t at) {
    if (code > 0xFF) return std::string_view::npos;
    return codes.find(static_cast<char>(static_cast<unsigned char>(code)), at);
}

}  // namespace

template <typename Codes>
bool Matcher::fits_at(const Segment& segment, Codes name, std::size_t at) const {
    for (std::size_t i = segment.begin; i < segment.end; ++i, ++at) {
        if (!fits(elements_[i], code_at(name, at))) return false;
    }
    return true;
}

// The first place from `from` on where the segment fits wholly before
// `until`, or npos.
template <typename Codes>
std::size_t Matcher::find(const Segment& segment, Codes name, std::size_t from,
                          std::size_t until) const {
    constexpr std::size_t none = std::string_view::npos;
    if (until < from || until - from < segment.size()) return none;
    if (segment.size() == 0) return from;
    const std::size_t last = until - segment.size();
    const Element& first = elements_[segment.begin];
    for (std::size_t at = from; at <= last; ++at) {
        if (first.kind == Kind::literal) {
            at = find_code(name, first.code, at);
            if (at == none || at > last) return none;
        }
        if (fits_at(segment, name, at)) return at;
    }
    return none;
}

template <typename Codes>
MatchResult Matcher::match_in(Codes name) const {
    const Segment& head = segments_.front();
    if (!has_star_) {
        return name.size() == head.size() && fits_at(head, name, 0) ? MatchResult::MATCH
                                                                    : MatchResult::NO_MATCH;
    }
    if (name.size() < head.size() || !fits_at(head, name, 0)) return MatchResult::NO_MATCH;
    std::size_t from = head.size();
    std::size_t until = name.size();
    if (anchored_) {
        const Segment& tail = segments_.back();
        if (until - from < tail.size() || !fits_at(tail, name, until - tail.size())) {
            return MatchResult::NO_MATCH;
        }
        until -= tail.size();
    }
    for (std::size_t i = 1; i + 1 < segments_.size(); ++i) {
        const std::size_t at = find(segments_[i], name, from, until);
        if (at == std::string_view::npos) return MatchResult::NO_MATCH;
        from = at + segments_[i].size();
    }
    return anchored_ ? MatchResult::MATCH : MatchResult::MALFORMED;
}

MatchResult Matcher::match_codes(std::u32string_view name) const { return match_in(name); }

MatchResult Matcher::match_byte_codes(std::string_view name) const { return match_in(name); }

MatchResult Matcher::match(std::string_view name) const {
    name = up_to_zero(name);
    // The codes of an ASCII name are its bytes.
    if (names::is_ascii(name)) return match_byte_codes(name);
    return match_codes(char_codes(name, names::rule_of(name)));
}

MatchResult wild_match(std::string_view pattern, std::string_view name) {
    return Matcher(pattern).match(name);
}

}  // namespace kelvo::search
