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

// The MS-DOS end-of-text byte: it ends a Pi comment, the texts of a MAG
// header and a text file such as a "-c" comment file.
inline constexpr std::uint8_t END_OF_TEXT = 0x1A;

// The length of the run of ASCII bytes at the start of the text.
std::size_t ascii_prefix(std::string_view text);

// True when every byte of the text is ASCII.
inline bool is_ascii(std::string_view text) { return ascii_prefix(text) == text.size(); }

// ASCII 'a' to 'z' raised to upper case; every other byte unchanged.
constexpr char upper_ascii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c;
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

// The character at `position`. Shift-JIS: a single byte's value, or lead *
// 256 + second byte, and a lead byte with nothing behind it reads as the
// end. UTF-8 (for a text that rule_of() calls utf8): an ASCII byte's value,
// or UTF8_CODE_BASE + the code point.
Char fetch_char(std::string_view text, std::size_t position, TextRule rule);

}  // namespace kelvo::names
