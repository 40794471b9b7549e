// Kelvo's own texts in the user's language, on the UTF-8 side: each text
// the message catalogue holds is known there by its English; the Japanese
// catalogue gives back the very Japanese the Shift-JIS side prints.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <initializer_list>
#include <cstddef>

#include "cli/texts.h"
#include "text/format.h"

namespace kelvo::cli {

// The catalogue's UTF-8 text (a template, as the text is) for one of
// Kelvo's texts, given as the bytes the Shift-JIS side prints; nothing for
// a text the catalogue does not hold.
std::optional<std::string> spoken(std::string_view text);

// One of the command line's own texts, given by its English (marked with
// texts::english), in the style's language where it speaks one (the UTF-8
// side), else as it stands; its "%s" filled with the values in order.
std::string said(const text::Style& style, const char* english,
                 std::initializer_list<std::string_view> values);
// The same for a text about `count` things: the form the language has for
// that count; the count is its first "%s".
std::string said(const text::Style& style, texts::Counted english, std::size_t count,
                 std::string_view shown_count);

}  // namespace kelvo::cli
