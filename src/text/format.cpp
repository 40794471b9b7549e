#include "text/format.h"

#include <charconv>  // to_chars
#include <cstring>   // memcpy, memset
#include <unordered_map>

#include "names/chars.h"

namespace kelvo::text {

namespace {

// The text up to its first zero byte, as %s reads it.
std::string_view c_string(std::string_view bytes) {
    const std::size_t zero = bytes.find('\0');
    return zero == std::string_view::npos ? bytes : bytes.substr(0, zero);
}

std::string without_cr_before_lf(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') continue;
        out += utf8[i];
    }
    return out;
}

// Kelvo's own texts are converted once each. They are constants, so the
// place they stand at finds them fast; the bytes are compared all the same,
// so that a text built anew at an old place is never mistaken for another.
const std::string& converted_template(std::string_view sjis) {
    struct Entry {
        std::string source;
        std::string converted;
    };
    static std::unordered_map<const char*, Entry> cache;
    Entry& entry = cache[sjis.data()];
    if (entry.source != sjis || entry.converted.empty()) {
        entry.source = sjis;
        entry.converted = from_cp932(sjis).utf8;
    }
    return entry.converted;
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

// Collects a formatted text: small pieces go into a buffer on the stack,
// which a report row fills without any allocation until it is taken.
class Sink {
public:
    void put(char c) {
        if (used_ == ROOM) spill();
        buffer_[used_++] = c;
    }
    void append(std::string_view bytes) {
        if (bytes.size() > ROOM - used_) spill();
        if (bytes.size() > ROOM) {
            big_.append(bytes);
            return;
        }
        // Most pieces are a few bytes, for which a call of memcpy costs more
        // than the copy.
        if (bytes.size() <= 16) {
            for (const char c : bytes) buffer_[used_++] = c;
        } else {
            std::memcpy(buffer_ + used_, bytes.data(), bytes.size());
            used_ += bytes.size();
        }
    }
    void fill(std::size_t count, char c) {
        if (count > ROOM - used_) spill();
        if (count > ROOM) {
            big_.append(count, c);
            return;
        }
        if (count <= 16) {
            for (std::size_t i = 0; i < count; ++i) buffer_[used_ + i] = c;
        } else {
            std::memset(buffer_ + used_, c, count);
        }
        used_ += count;
    }
    std::string take() {
        if (big_.empty()) return std::string(buffer_, used_);
        spill();
        return std::move(big_);
    }

private:
    static constexpr std::size_t ROOM = 512;
    void spill() {
        big_.append(buffer_, used_);
        used_ = 0;
    }
    char buffer_[ROOM];
    std::size_t used_ = 0;
    std::string big_;
};

// Appends `shown` padded with blanks to the field's width (it fills `width`
// columns).
void append_padded(Sink& out, const Conversion& conv, std::string_view shown, std::size_t width) {
    const std::size_t wanted = conv.width > 0 ? static_cast<std::size_t>(conv.width) : 0;
    const std::size_t padding = width < wanted ? wanted - width : 0;
    if (!conv.left) out.fill(padding, ' ');
    out.append(shown);
    if (conv.left) out.fill(padding, ' ');
}

// As printf makes a %d or %x of an int: a negative %x shows its 32 bits.
void append_number(Sink& out, const Conversion& conv, long value) {
    const bool hex = conv.letter == 'x';
    const bool negative = !hex && value < 0;
    const auto magnitude = hex ? static_cast<unsigned long>(static_cast<std::uint32_t>(value))
                               : (negative ? 0UL - static_cast<unsigned long>(value)
                                           : static_cast<unsigned long>(value));
    char buffer[32];
    char* const digits = buffer + 1;
    const char* end = std::to_chars(digits, buffer + sizeof buffer, magnitude, hex ? 16 : 10).ptr;
    const auto digit_count = static_cast<std::size_t>(end - digits);
    const std::size_t width = conv.width > 0 ? static_cast<std::size_t>(conv.width) : 0;
    const std::size_t length = digit_count + (negative ? 1 : 0);
    if (conv.zero && !conv.left && length < width) {
        if (negative) out.append("-");
        out.fill(width - length, '0');
        out.append(std::string_view(digits, digit_count));
        return;
    }
    char* begin = digits;
    if (negative) *--begin = '-';
    append_padded(out, conv, std::string_view(begin, length), length);
}

void append_field(Sink& out, const Style& style, const Conversion& conv, const Arg& arg) {
    if (const long* value = std::get_if<long>(&arg)) {
        append_number(out, conv, *value);
        return;
    }
    const Text& text = std::get<Text>(arg);
    if (style.encoding == Encoding::shift_jis) {
        const std::string_view bytes = c_string(text.bytes);
        append_padded(out, conv, bytes, bytes.size());
        return;
    }
    // ASCII is the same in UTF-8, but for the CR of a CR LF in a header text.
    const std::string_view bytes = c_string(text.bytes);
    const bool has_cr = bytes.find('\r') != std::string_view::npos;
    if (names::is_ascii(bytes) && (text.kind != Kind::header || !has_cr)) {
        append_padded(out, conv, bytes, bytes.size());
        return;
    }
    const std::string shown = render(style, text);
    append_padded(out, conv, shown, display_width(shown));
}

}  // namespace

std::string render(const Style& style, Text text) {
    const std::string_view bytes = c_string(text.bytes);
    if (style.encoding == Encoding::shift_jis) return std::string(bytes);
    switch (text.kind) {
        case Kind::fixed:
            return names::is_ascii(bytes) ? std::string(bytes) : converted_template(bytes);
        case Kind::header:
            return without_cr_before_lf(from_cp932(bytes).utf8);
        case Kind::name:
            if (names::rule_of(bytes) == names::TextRule::utf8) return std::string(bytes);
            return from_cp932(bytes).utf8;
    }
    return std::string(bytes);
}

std::string format(const Style& style, std::string_view sjis_template,
                   std::initializer_list<Arg> args) {
    return format(style, sjis_template, std::span<const Arg>(args.begin(), args.size()));
}

std::string format(const Style& style, std::string_view sjis_template, std::span<const Arg> args) {
    const std::string_view t = style.encoding == Encoding::utf8 && !names::is_ascii(sjis_template)
                                   ? std::string_view(converted_template(sjis_template))
                                   : sjis_template;
    Sink out;
    auto next = args.begin();
    std::size_t p = 0;
    while (p < t.size()) {
        if (t[p] != '%') {
            out.put(t[p++]);
            continue;
        }
        Conversion conv;
        p = read_conversion(t, p, conv);
        if (next != args.end()) append_field(out, style, conv, *next++);
    }
    return out.take();
}

}  // namespace kelvo::text
