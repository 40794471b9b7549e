// The two encodings Kelvo meets: Shift-JIS (code page 932), in which Pi
// headers and Kelvo's own texts are written, and UTF-8, which today's
// terminals, file names and arguments mostly use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::text {

// The encoding of everything on the user's side: what Kelvo prints and the
// texts it is given.
enum class Encoding { shift_jis, utf8 };

struct Decoded {
    std::string utf8;
    bool exact = true;  // false when some bytes were no valid code page 932
};

// Code page 932 bytes as UTF-8. A byte that starts no valid character is
// shown as "\xHH" (upper-case hex) and reading goes on behind it, so nothing
// is dropped and the result is always valid UTF-8.
Decoded from_cp932(std::string_view bytes);

struct Encoded {
    std::string cp932;
    // The first character that code page 932 cannot hold, as its code point
    // and as its UTF-8 bytes; cp932 is then incomplete.
    std::optional<char32_t> unrepresentable;
    std::string unrepresentable_utf8;
};

// UTF-8 text as code page 932 bytes.
Encoded to_cp932(std::string_view utf8);

// A header's text (code page 932, maybe broken) as UTF-8 readers want it:
// converted as from_cp932 does, and a CR before an LF left out, since they
// end lines with a bare LF.
std::string header_text_utf8(std::string_view bytes);

// The columns a UTF-8 text fills in a terminal: two for a wide character,
// none for a combining one, one for every other.
std::size_t display_width(std::string_view utf8);

}  // namespace kelvo::text
