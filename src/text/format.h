// printf-style formatting of Kelvo's Shift-JIS templates for the user's
// side. With Shift-JIS every byte comes out exactly as printf would make it
// (field widths count bytes); with UTF-8 the template and the texts are
// converted, and field widths count terminal columns, so that a table lines
// up in a UTF-8 terminal as it does in a Shift-JIS one.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "text/encoding.h"

namespace kelvo::text {

// Where a text shown in a field comes from, which says how it is converted.
enum class Kind {
    fixed,   // one of Kelvo's own Shift-JIS texts
    header,  // bytes from a file's header: Shift-JIS, maybe broken; a CR before
             // an LF is not shown in UTF-8, where terminals want a bare LF
    name,    // a file name or path: UTF-8 stays UTF-8, anything else is Shift-JIS
};

struct Text {
    std::string_view bytes;  // as printf's %s, up to the first zero byte
    Kind kind = Kind::fixed;
};

struct Style {
    Encoding encoding = Encoding::shift_jis;
    // Palette entries show their colour (24-bit escapes): UTF-8 output to a
    // terminal that wants colour.
    bool colour = false;
};

// An argument refers to its bytes, as printf's do: they must live until the
// call returns.
using Arg = std::variant<long, Text>;

inline Arg fixed(std::string_view bytes) { return Text{bytes, Kind::fixed}; }
inline Arg header_text(std::string_view bytes) { return Text{bytes, Kind::header}; }
inline Arg name(std::string_view bytes) { return Text{bytes, Kind::name}; }

// Fills the template's conversions (%s, %d, %x with an optional '-' or '0'
// flag and a width) with the arguments in order.
std::string format(const Style& style, std::string_view sjis_template, std::span<const Arg> args);
std::string format(const Style& style, std::string_view sjis_template,
                   std::initializer_list<Arg> args);

// One text as the user's side shows it (no field, no padding).
std::string render(const Style& style, Text text);

}  // namespace kelvo::text
