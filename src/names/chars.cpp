/*
 * Decides whether a text is read as UTF-8 or Shift-JIS, and decodes the UTF-8 characters.
 * rule_of() skips the ASCII start and validates the rest. Validation and fetch_utf8() both measure
 * sequences with utf8_sequence_length(), so they agree on where a character ends.
 */
#include "names/chars.h"

#include <cstring>  // memcpy

namespace kelvo::names {

// Eight bytes at a time: every name of a directory passes here.
std::size_t ascii_prefix(std::string_view text) {
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word = 0;
        // memcpy, because the text may start at any address.
        std::memcpy(&word, text.data() + i, 8);
        // The loop below finds the exact byte within these eight, and also handles a tail shorter
        // than eight.
        if ((word & 0x8080808080808080u) != 0) break;
    }
    while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
    return i;
}

namespace {

// The length of the UTF-8 sequence at `position`, or 0 when it is no valid
// sequence.
std::size_t utf8_sequence_length(std::string_view text, std::size_t position) {
    const auto lead = static_cast<unsigned char>(text[position]);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    std::uint32_t code = 0;
    std::uint32_t least = 0;
    // 0xC0 and 0xC1 could only begin overlong forms, and leads above 0xF4 only codes past
    // U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1Fu, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0Fu, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07u, least = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - position < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[position + i]);
        if ((byte & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte & 0x3Fu);
    }
    // E0 80 80 decodes to 0, below the least 0x800, and is refused as overlong; ED A0 80 gives the
    // surrogate 0xD800.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8_sequence_length(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

namespace detail {

Char fetch_utf8(std::string_view text, std::size_t position) {
    const auto lead = static_cast<unsigned char>(text[position]);
    const std::size_t length = utf8_sequence_length(text, position);
    if (length <= 1) return {lead, position + 1};  // ASCII, or a stray byte
    // Leaves 0x1F, 0x0F or 0x07 of the lead for lengths 2, 3 and 4.
    std::uint32_t code = lead & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) {
        code = (code << 6) | (static_cast<unsigned char>(text[position + i]) & 0x3Fu);
    }
    // E3 81 82 is U+3042 and returns 0x13042.
    return {UTF8_CODE_BASE + code, position + length};
}

}  // namespace detail

TextRule rule_of(std::string_view text) {
    const std::size_t ascii = ascii_prefix(text);
    if (ascii == text.size()) return TextRule::shift_jis;
    return is_valid_utf8(text.substr(ascii)) ? TextRule::utf8 : TextRule::shift_jis;
}

bool ends_inside_char(std::string_view text, TextRule rule) {
    CharAt last{0, 0, 0};
    for (const CharAt c : CharWalk(text, rule)) last = c;
    // A real NUL byte also has code 0, hence the look at the byte itself; an empty text stops at
    // size 0, before any byte is read.
    return last.size() == 1 && last.code == 0 && text[last.at] != '\0';
}

}  // namespace kelvo::names
