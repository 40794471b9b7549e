#include "text/encoding.h"

#include <algorithm>  // upper_bound
#include <cerrno>     // errno, EILSEQ, EINVAL, E2BIG
#include <cstdio>     // snprintf
#include <iterator>   // prev
#include <span>

#include <iconv.h>  // iconv_open, iconv

#include "names/chars.h"
#include "text/width_table.h"

namespace kelvo::text {

namespace {

// One conversion direction, opened once for the whole run.
class Converter {
public:
    Converter(const char* to, const char* from) : handle_(::iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) ::iconv_close(handle_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as much as it can; `in` and `left` move behind what was taken.
    // False where a sequence stopped it (EILSEQ, EINVAL): `in` is at it.
    bool convert(const char*& in, std::size_t& left, std::string& out) {
        ::iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        char buffer[1024];
        while (left > 0) {
            char* in_ptr = const_cast<char*>(in);
            char* out_ptr = buffer;
            std::size_t room = sizeof buffer;
            const std::size_t rc = ::iconv(handle_, &in_ptr, &left, &out_ptr, &room);
            const int error = rc == static_cast<std::size_t>(-1) ? errno : 0;
            out.append(buffer, static_cast<std::size_t>(out_ptr - buffer));
            in = in_ptr;
            if (error != 0 && error != E2BIG) return false;
        }
        return true;
    }

private:
    iconv_t handle_;
};

// The two converters are the one state of this file that outlives a call,
// and they must: opening one loads a conversion module, far dearer than the
// conversions of a whole listing, and a converter keeps nothing from one
// call to the next (convert() resets it first), so what a call returns
// depends on its text alone. Each thread has its own (an iconv handle is
// not to be shared), so that pictures checked on several threads can
// format their lines.
Converter& cp932_decoder() {
    thread_local Converter converter("UTF-8", "CP932");
    return converter;
}

Converter& cp932_encoder() {
    thread_local Converter converter("CP932", "UTF-8");
    return converter;
}

void append_hex_byte(std::string& out, unsigned char byte) {
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", byte);
    out += hex;
}

}  // namespace

Decoded from_cp932(std::string_view bytes) {
    Decoded decoded;
    if (names::is_ascii(bytes)) {
        decoded.utf8 = bytes;
        return decoded;
    }
    Converter& converter = cp932_decoder();
    const char* in = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        if (!converter.ok() || !converter.convert(in, left, decoded.utf8)) {
            // A byte that starts no valid character: shown, then passed.
            append_hex_byte(decoded.utf8, static_cast<unsigned char>(*in));
            decoded.exact = false;
            ++in;
            --left;
        }
    }
    return decoded;
}

Encoded to_cp932(std::string_view utf8) {
    Encoded encoded;
    if (names::is_ascii(utf8)) {
        encoded.cp932 = utf8;
        return encoded;
    }
    Converter& converter = cp932_encoder();
    const char* in = utf8.data();
    std::size_t left = utf8.size();
    if (converter.ok() && converter.convert(in, left, encoded.cp932)) return encoded;
    const std::size_t at = utf8.size() - left;
    const names::Char c = names::fetch_char(utf8, at, names::TextRule::utf8);
    encoded.unrepresentable = c.code >= names::UTF8_CODE_BASE
                                  ? static_cast<char32_t>(c.code - names::UTF8_CODE_BASE)
                                  : static_cast<char32_t>(c.code);
    encoded.unrepresentable_utf8 = utf8.substr(at, c.next - at);
    return encoded;
}

namespace {

bool in_ranges(std::span<const widths::Range> ranges, char32_t c) {
    const auto after = std::upper_bound(ranges.begin(), ranges.end(), c,
                                         [](char32_t v, const widths::Range& r) { return v < r.first; });
    return after != ranges.begin() && c <= std::prev(after)->last;
}

std::size_t width_of(char32_t c) {
    if (in_ranges(widths::ZERO, c)) return 0;
    return in_ranges(widths::WIDE, c) ? 2 : 1;
}

}  // namespace

std::string header_text_utf8(std::string_view bytes) {
    const std::string utf8 = from_cp932(bytes).utf8;
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') continue;
        out += utf8[i];
    }
    return out;
}

std::size_t display_width(std::string_view utf8) {
    if (names::is_ascii(utf8)) return utf8.size();
    std::size_t width = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const names::Char c = names::fetch_char(utf8, i, names::TextRule::utf8);
        i = c.next;
        if (c.code < names::UTF8_CODE_BASE) {
            width += 1;
            continue;
        }
        width += width_of(static_cast<char32_t>(c.code - names::UTF8_CODE_BASE));
    }
    return width;
}

}  // namespace kelvo::text
