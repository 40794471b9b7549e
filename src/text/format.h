// printf-style formatting of Kelvo's Shift-JIS templates for the user's
// side. With Shift-JIS every byte comes out exactly as printf would make it
// (field widths count bytes); with UTF-8 the template and the texts are
// converted, and field widths count terminal columns, so that a table lines
// up in a UTF-8 terminal as it does in a Shift-JIS one.
#pragma once

#include <cstdint>
#include <functional>  // equal_to
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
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

// Kelvo's own Shift-JIS texts as UTF-8, each converted the first time it is
// needed: a report uses the same few templates for every file. Where a
// language is given, a text it holds comes in that language instead (the
// command line looks it up in the message catalogue). Threads that format
// lines at once share it (a converted text, once there, never moves).
class Templates {
public:
    // The text in the user's language, as a UTF-8 template; nothing for a
    // text the language does not hold.
    using Language = std::optional<std::string> (*)(std::string_view sjis);

    Templates() = default;
    explicit Templates(Language language) : language_(language) {}

    const std::string& utf8_of(std::string_view sjis);
    bool has_language() const { return language_ != nullptr; }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    Language language_ = nullptr;
    std::mutex mutex_;  // guards converted_
    std::unordered_map<std::string, std::string, Hash, std::equal_to<>> converted_;
};

struct Style {
    Encoding encoding = Encoding::shift_jis;
    // Palette entries show their colour (24-bit escapes): UTF-8 output to a
    // terminal that wants colour.
    bool colour = false;
    // Standard output is a terminal: control characters of header texts and
    // names are shown as "\x1B" even in Shift-JIS, where a pipe or a file
    // gets the exact bytes. (UTF-8 output always shows them so.)
    bool terminal = false;
    // The converted templates, shared by the copies of this style.
    std::shared_ptr<Templates> templates = std::make_shared<Templates>();
};

// An argument refers to its bytes, as printf's do: they must live until the
// call returns.
using Arg = std::variant<long, Text>;

inline Arg fixed(std::string_view bytes) { return Text{bytes, Kind::fixed}; }
inline Arg header_text(std::string_view bytes) { return Text{bytes, Kind::header}; }
inline Arg name(std::string_view bytes) { return Text{bytes, Kind::name}; }

// Fills the template's conversions (%s, %d, %x with an optional '-' or '0'
// flag and a width) with the arguments in order. A C0 control character
// (but the line feeds, carriage returns and tabs of a header text), DEL or
// C1 control in a header text or a name is shown as "\x1B" and the like
// wherever the style writes for a person (see Style).
std::string format(const Style& style, std::string_view sjis_template, std::span<const Arg> args);
std::string format(const Style& style, std::string_view sjis_template,
                   std::initializer_list<Arg> args);

// format(), appended to `out`: a report of many lines builds one string.
void format_to(std::string& out, const Style& style, std::string_view sjis_template,
               std::span<const Arg> args);
void format_to(std::string& out, const Style& style, std::string_view sjis_template,
               std::initializer_list<Arg> args);

// format() of a template that is in the encoding of the user's side
// already (a translation of one of Kelvo's texts, say).
std::string format_shown(const Style& style, std::string_view shown_template,
                         std::span<const Arg> args);
void format_shown_to(std::string& out, const Style& style, std::string_view shown_template,
                     std::span<const Arg> args);

// One text as a field shows it, and the columns it fills there (Shift-JIS:
// its bytes).
struct Shown {
    std::string text;
    std::size_t width = 0;
};
Shown shown_text(const Style& style, Text text);

// One text as the user's side shows it (no field, no padding).
std::string render(const Style& style, Text text);

}  // namespace kelvo::text
