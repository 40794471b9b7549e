#include "text/format.h"

#include <array>
#include <cstring>   // memcpy, memset
#include <utility>   // move

#include "names/chars.h"

namespace kelvo::text {

namespace {

// The text up to its first zero byte, as %s reads it.
std::string_view c_string(std::string_view bytes) {
    const std::size_t zero = bytes.find('\0');
    return zero == std::string_view::npos ? bytes : bytes.substr(0, zero);
}

// Printable ASCII through and through: the same bytes on either side, with
// nothing to convert or to show otherwise.
bool is_plain(std::string_view bytes) {
    for (const char c : bytes) {
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

// "\xHH", upper-case hex, as for a byte that is no valid Shift-JIS.
void append_shown_code(std::string& out, unsigned code) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    const char shown[] = {'\\', 'x', DIGITS[(code >> 4) & 0x0F], DIGITS[code & 0x0F]};
    out.append(shown, sizeof shown);
}

// The C0 controls a text may hold as they are: a header text's line ends and
// tabs, which lay out a comment; nothing in a name.
bool keeps_control(Kind kind, unsigned char byte) {
    return kind == Kind::header && (byte == '\n' || byte == '\r' || byte == '\t');
}

bool is_control(Kind kind, unsigned char byte) {
    return (byte < 0x20 && !keeps_control(kind, byte)) || byte == 0x7F;
}

// UTF-8 with its controls shown: C0 and DEL by their byte, C1 (0xC2 0x80 to
// 0xC2 0x9F) by its code point.
std::string shown_utf8(std::string utf8, Kind kind) {
    std::size_t i = 0;
    for (; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (is_control(kind, byte) || byte == 0xC2) break;
    }
    if (i == utf8.size()) return utf8;
    std::string out = utf8.substr(0, i);
    for (; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        const auto next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0U;
        if (is_control(kind, byte)) {
            append_shown_code(out, byte);
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            append_shown_code(out, next);
            ++i;
        } else {
            out += utf8[i];
        }
    }
    return out;
}

// Shift-JIS bytes with their controls shown: C0 and DEL, and a byte of 0x80
// to 0x9F that starts no double-byte character (a terminal may take it for
// a C1 control).
std::string shown_sjis(std::string_view bytes, Kind kind) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const names::Char c = names::fetch_char(bytes, i, names::TextRule::shift_jis);
        if (c.next == i + 2 && names::is_trail_byte(static_cast<unsigned char>(bytes[i + 1]))) {
            out.append(bytes.substr(i, 2));
            i = c.next;
            continue;
        }
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (is_control(kind, byte) || (byte >= 0x80 && byte <= 0x9F)) {
            append_shown_code(out, byte);
        } else {
            out += bytes[i];
        }
        ++i;
    }
    return out;
}

// Whether the style writes for a person, who is to see control characters
// rather than have the terminal obey them.
bool shows_controls(const Style& style) {
    return style.encoding == Encoding::utf8 || style.terminal;
}

// Whether one of Kelvo's own texts is shown other than as its bytes: on the
// UTF-8 side, where it is not plain ASCII or where a language may put it in
// other words.
bool converts(const Style& style, std::string_view sjis) {
    if (style.encoding != Encoding::utf8) return false;
    return style.templates->has_language() || !names::is_ascii(sjis);
}

const std::string& converted_template(const Style& style, std::string_view sjis) {
    return style.templates->utf8_of(sjis);
}

struct Conversion {
    bool left = false;
    bool zero = false;
    int width = 0;
    char letter = 's';
};

// Reads "%[-|0][width]c" at `p` (on the '%'); returns the position behind it.
std::size_t read_conversion(std::string_view t, std::size_t p, Conversion& conv) {
    ++p;
    if (p < t.size() && t[p] == '-') conv.left = true, ++p;
    if (p < t.size() && t[p] == '0') conv.zero = true, ++p;
    while (p < t.size() && t[p] >= '0' && t[p] <= '9') conv.width = conv.width * 10 + (t[p++] - '0');
    if (p < t.size()) conv.letter = t[p++];
    return p;
}

// The line being made, gathered in a block on the stack and added to the
// string in few pieces: a listing's row of a dozen fields would otherwise
// grow the string field by field, which costs more than making the fields.
class Pieces {
public:
    explicit Pieces(std::string& out) : out_(out) {}
    Pieces(const Pieces&) = delete;
    Pieces& operator=(const Pieces&) = delete;

    void append(std::string_view bytes) {
        if (bytes.empty()) return;  // an empty view may point nowhere
        if (bytes.size() > ROOM - used_) {
            flush();
            if (bytes.size() > ROOM) {
                out_.append(bytes);
                return;
            }
        }
        std::memcpy(room_.data() + used_, bytes.data(), bytes.size());
        used_ += bytes.size();
    }
    void append(std::size_t count, char c) {
        if (count > ROOM - used_) {
            flush();
            if (count > ROOM) {
                out_.append(count, c);
                return;
            }
        }
        std::memset(room_.data() + used_, c, count);
        used_ += count;
    }
    void append(char c) {
        if (used_ == ROOM) flush();
        room_[used_++] = c;
    }
    // Room for `count` bytes, which the caller writes and then counts with
    // wrote(); nothing where a field is wider than the block.
    char* room_for(std::size_t count) {
        if (count > ROOM) return nullptr;
        if (count > ROOM - used_) flush();
        return room_.data() + used_;
    }
    void wrote(std::size_t count) { used_ += count; }
    // Everything gathered so far into the string.
    void flush() {
        out_.append(room_.data(), used_);
        used_ = 0;
    }

private:
    static constexpr std::size_t ROOM = 256;
    std::string& out_;
    // Only the first `used_` bytes are ever read, so the block is not cleared.
    std::array<char, ROOM> room_;
    std::size_t used_ = 0;
};

// Appends `shown` padded with blanks to the field's width (it fills `width`
// columns).
void append_padded(Pieces& out, const Conversion& conv, std::string_view shown,
                   std::size_t width) {
    const std::size_t wanted = conv.width > 0 ? static_cast<std::size_t>(conv.width) : 0;
    const std::size_t padding = width < wanted ? wanted - width : 0;
    if (!conv.left) out.append(padding, ' ');
    out.append(shown);
    if (conv.left) out.append(padding, ' ');
}

// A field's blanks or zeros are written eight at a time, which the
// compiler makes one store; the block keeps that much room to spare.
constexpr std::size_t FILL_RUN = 8;

// `count` bytes of `c` at `at`; returns where they end.
char* fill(char* at, char c, std::size_t count) {
    for (std::size_t done = 0; done < count; done += FILL_RUN) {
        std::memset(at + done, c, FILL_RUN);
    }
    return at + count;
}

std::size_t digit_count(unsigned long magnitude, unsigned base) {
    std::size_t count = 1;
    while (magnitude >= base) {
        magnitude /= base;
        ++count;
    }
    return count;
}

// The digits of `magnitude`, lower-case as to_chars and printf write them,
// written backwards so that they end at `end`.
void put_digits(char* end, unsigned long magnitude, unsigned base) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    do {
        *--end = DIGITS[magnitude % base];
        magnitude /= base;
    } while (magnitude != 0);
}

// As printf makes a %d or %x of an int: a negative %x shows its 32 bits.
// Written in place: a row has a dozen such fields of a few bytes each.
void append_number(Pieces& out, const Conversion& conv, long value) {
    const bool hex = conv.letter == 'x';
    const unsigned base = hex ? 16 : 10;
    const bool negative = !hex && value < 0;
    const auto magnitude = hex ? static_cast<unsigned long>(static_cast<std::uint32_t>(value))
                               : (negative ? 0UL - static_cast<unsigned long>(value)
                                           : static_cast<unsigned long>(value));
    const std::size_t digits = digit_count(magnitude, base);
    const std::size_t width = conv.width > 0 ? static_cast<std::size_t>(conv.width) : 0;
    const std::size_t length = digits + (negative ? 1 : 0);
    const std::size_t padding = length < width ? width - length : 0;
    const std::size_t field = length + padding;
    char* at = out.room_for(field + FILL_RUN);
    if (at == nullptr) {  // wider than any of Kelvo's templates asks for
        char buffer[24];
        char* const end = buffer + sizeof buffer;
        put_digits(end, magnitude, base);
        char* begin = end - digits;
        if (negative) *--begin = '-';
        append_padded(out, conv, std::string_view(begin, length), length);
        return;
    }
    const bool zeros = conv.zero && !conv.left;
    if (!conv.left && !zeros) at = fill(at, ' ', padding);
    if (negative) *at++ = '-';
    if (zeros) at = fill(at, '0', padding);
    put_digits(at + digits, magnitude, base);
    if (conv.left) fill(at + digits, ' ', padding);
    out.wrote(field);
}

// Bytes that come out as they are and fill a column each.
bool stands_as_it_is(const Style& style, std::string_view bytes) {
    const bool exact = style.encoding == Encoding::shift_jis && !style.terminal;
    return exact || is_plain(bytes);
}

void append_field(Pieces& out, const Style& style, const Conversion& conv, const Arg& arg) {
    if (const long* value = std::get_if<long>(&arg)) {
        append_number(out, conv, *value);
        return;
    }
    const Text& text = std::get<Text>(arg);
    const std::string_view bytes = c_string(text.bytes);
    if (stands_as_it_is(style, bytes)) {
        append_padded(out, conv, bytes, bytes.size());
        return;
    }
    const Shown shown = shown_text(style, text);
    append_padded(out, conv, shown.text, shown.width);
}

}  // namespace

const std::string& Templates::utf8_of(std::string_view sjis) {
    const std::lock_guard lock(mutex_);
    const auto found = converted_.find(sjis);
    if (found != converted_.end()) return found->second;
    std::optional<std::string> spoken = language_ ? language_(sjis) : std::nullopt;
    std::string shown = spoken                  ? std::move(*spoken)
                        : names::is_ascii(sjis) ? std::string(sjis)
                                                : from_cp932(sjis).utf8;
    return converted_.emplace(std::string(sjis), std::move(shown)).first->second;
}

Shown shown_text(const Style& style, Text text) {
    const std::string_view bytes = c_string(text.bytes);
    if (stands_as_it_is(style, bytes)) return Shown{std::string(bytes), bytes.size()};
    std::string shown = render(style, text);
    const std::size_t width =
        style.encoding == Encoding::utf8 ? display_width(shown) : shown.size();
    return Shown{std::move(shown), width};
}

std::string render(const Style& style, Text text) {
    const std::string_view bytes = c_string(text.bytes);
    if (text.kind == Kind::fixed) {
        if (!converts(style, bytes)) return std::string(bytes);
        return converted_template(style, bytes);
    }
    if (!shows_controls(style)) return std::string(bytes);
    if (style.encoding == Encoding::shift_jis) return shown_sjis(bytes, text.kind);
    if (text.kind == Kind::header) {
        return shown_utf8(header_text_utf8(bytes), text.kind);
    }
    if (names::rule_of(bytes) == names::TextRule::utf8) {
        return shown_utf8(std::string(bytes), text.kind);
    }
    return shown_utf8(from_cp932(bytes).utf8, text.kind);
}

void format_to(std::string& out, const Style& style, std::string_view sjis_template,
               std::span<const Arg> args) {
    const std::string_view t = converts(style, sjis_template)
                                   ? std::string_view(converted_template(style, sjis_template))
                                   : sjis_template;
    format_shown_to(out, style, t, args);
}

std::string format_shown(const Style& style, std::string_view shown_template,
                         std::span<const Arg> args) {
    std::string out;
    format_shown_to(out, style, shown_template, args);
    return out;
}

void format_shown_to(std::string& out, const Style& style, std::string_view t,
                     std::span<const Arg> args) {
    // The bytes between the conversions are few, and go over one by one.
    Pieces pieces(out);
    auto next = args.begin();
    std::size_t p = 0;
    while (p < t.size()) {
        if (t[p] != '%') {
            pieces.append(t[p++]);
            continue;
        }
        Conversion conv;
        p = read_conversion(t, p, conv);
        if (next != args.end()) append_field(pieces, style, conv, *next++);
    }
    pieces.flush();
}

void format_to(std::string& out, const Style& style, std::string_view sjis_template,
               std::initializer_list<Arg> args) {
    format_to(out, style, sjis_template, std::span<const Arg>(args.begin(), args.size()));
}

std::string format(const Style& style, std::string_view sjis_template, std::span<const Arg> args) {
    std::string out;
    format_to(out, style, sjis_template, args);
    return out;
}

std::string format(const Style& style, std::string_view sjis_template,
                   std::initializer_list<Arg> args) {
    return format(style, sjis_template, std::span<const Arg>(args.begin(), args.size()));
}

}  // namespace kelvo::text
