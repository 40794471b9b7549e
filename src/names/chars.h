// Reading names and texts one character at a time. A Shift-JIS double-byte
// character counts as one character, and its second byte is never taken for
// a separator, a wildcard or a letter; so does a UTF-8 sequence in a text
// that is UTF-8 through and through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kelvo::names {

// How a text is walked. Names unpacked on today's systems are often UTF-8;
// everything else (ASCII, Shift-JIS, bytes that are no valid UTF-8) is read
// as Shift-JIS.
enum class TextRule { shift_jis, utf8 };

// True for the bytes that start a Shift-JIS double-byte character.
constexpr bool is_lead_byte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// True for the bytes that may follow a lead byte in a double-byte character.
// (fetch_char pairs a lead byte with whatever follows it, as a name's walk
// must; a text shown to the user keeps only pairs that can be characters.)
constexpr bool is_trail_byte(unsigned char byte) {
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

// The MS-DOS end-of-text byte: it ends a Pi comment, the texts of a MAG
// header and a text file such as a "-c" comment file.
inline constexpr std::uint8_t END_OF_TEXT = 0x1A;

// The length of the run of ASCII bytes at the start of the text.
std::size_t ascii_prefix(std::string_view text);

// True when every byte of the text is ASCII.
inline bool is_ascii(std::string_view text) { return ascii_prefix(text) == text.size(); }

// ASCII 'a' to 'z' raised to upper case; every other byte or character code
// unchanged.
template <typename Code>
constexpr Code upper_ascii(Code c) {
    return (c >= 'a' && c <= 'z') ? static_cast<Code>(c - 0x20) : c;
}

// True when the text is valid UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// utf8 for a text that is valid UTF-8 and holds at least one non-ASCII
// character, shift_jis for every other text.
TextRule rule_of(std::string_view text);

// Codes of non-ASCII UTF-8 characters are their code points plus this, so
// that they never meet a Shift-JIS code (at most 0xFCFF) by accident.
inline constexpr std::uint32_t UTF8_CODE_BASE = 0x10000;

struct Char {
    std::uint32_t code;  // 0 for the end of the text
    std::size_t next;    // position behind the character
};

namespace detail {
Char fetch_utf8(std::string_view text, std::size_t position);
}  // namespace detail

// The character at `position`. Shift-JIS: a single byte's value, or lead *
// 256 + second byte, and a lead byte with nothing behind it reads as the
// end. UTF-8 (for a text that rule_of() calls utf8): an ASCII byte's value,
// or UTF8_CODE_BASE + the code point. Every walk through a name or a
// pattern steps with this, so that no two places split a text differently.
inline Char fetch_char(std::string_view text, std::size_t position, TextRule rule) {
    if (position >= text.size()) return {0, position};
    const auto byte = static_cast<unsigned char>(text[position]);
    if (byte < 0x80) return {byte, position + 1};  // alike in both rules
    if (rule == TextRule::utf8) return detail::fetch_utf8(text, position);
    if (!is_lead_byte(byte)) return {byte, position + 1};
    if (position + 1 >= text.size()) return {0, position + 1};
    return {byte * 256u + static_cast<unsigned char>(text[position + 1]), position + 2};
}

// One character met on a walk: its code as fetch_char reads it, and the
// bytes it takes up.
struct CharAt {
    std::uint32_t code;
    std::size_t at;    // its first byte
    std::size_t next;  // behind its last byte
    std::size_t size() const { return next - at; }
};

// The characters of a text from `from` to its end, one by one:
//     for (const CharAt c : CharWalk(text, rule)) ...
// Every byte belongs to exactly one character; a lead byte cut off by the
// end of the text comes last, with code 0.
class CharWalk {
public:
    struct End {};
    class Iterator {
    public:
        Iterator(std::string_view text, std::size_t from, TextRule rule)
            : text_(text), rule_(rule), current_{0, from, from} {
            step();
        }
        const CharAt& operator*() const { return current_; }
        Iterator& operator++() {
            current_.at = current_.next;
            step();
            return *this;
        }
        bool operator==(End) const { return current_.at >= text_.size(); }

    private:
        void step() {
            const Char c = fetch_char(text_, current_.at, rule_);
            current_.code = c.code;
            current_.next = c.next;
        }
        std::string_view text_;
        TextRule rule_;
        CharAt current_;
    };

    CharWalk(std::string_view text, TextRule rule, std::size_t from = 0)
        : text_(text), rule_(rule), from_(from) {}
    Iterator begin() const { return {text_, from_, rule_}; }
    End end() const { return {}; }

private:
    std::string_view text_;
    TextRule rule_;
    std::size_t from_;
};

// True when the text ends inside a character: a Shift-JIS lead byte with
// nothing behind it. (A UTF-8 text never does: rule_of() calls no text
// utf8 that holds a sequence cut short.)
bool ends_inside_char(std::string_view text, TextRule rule);

}  // namespace kelvo::names
