// Kelvo's own texts in the user's language, on the UTF-8 side: each text
// the message catalogue holds is known there by its English; the Japanese
// catalogue gives back the very Japanese the Shift-JIS side prints.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvo::cli {

// The catalogue's UTF-8 text (a template, as the text is) for one of
// Kelvo's texts, given as the bytes the Shift-JIS side prints; nothing for
// a text the catalogue does not hold.
std::optional<std::string> spoken(std::string_view text);

}  // namespace kelvo::cli
