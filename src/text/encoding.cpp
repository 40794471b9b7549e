#include "text/encoding.h"

#include <cerrno>   // errno, EILSEQ, EINVAL, E2BIG
#include <cstdio>   // snprintf
#include <cwchar>   // wcwidth

#include <iconv.h>   // iconv_open, iconv
#include <locale.h>  // newlocale, uselocale

#include "names/chars.h"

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
    // Returns 0, or the errno that stopped it (EILSEQ, EINVAL).
    int convert(const char*& in, std::size_t& left, std::string& out) {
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
            if (error != 0 && error != E2BIG) return error;
        }
        return 0;
    }

private:
    iconv_t handle_;
};

Converter& cp932_decoder() {
    static Converter converter("UTF-8", "CP932");
    return converter;
}

Converter& cp932_encoder() {
    static Converter converter("CP932", "UTF-8");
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
        if (!converter.ok() || converter.convert(in, left, decoded.utf8) != 0) {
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
    if (converter.ok() && converter.convert(in, left, encoded.cp932) == 0) return encoded;
    const std::size_t at = utf8.size() - left;
    const names::Char c = names::fetch_char(utf8, at, names::TextRule::utf8);
    encoded.unrepresentable = c.code >= names::UTF8_CODE_BASE
                                  ? static_cast<char32_t>(c.code - names::UTF8_CODE_BASE)
                                  : static_cast<char32_t>(c.code);
    return encoded;
}

namespace {

// Terminal widths come from the C library's tables for UTF-8, taken on this
// thread only, so that nothing else of Kelvo depends on a locale.
bool use_utf8_widths() {
    static const bool ready = [] {
        const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return utf8 != static_cast<locale_t>(nullptr) && ::uselocale(utf8) != nullptr;
    }();
    return ready;
}

// Without the tables: the wide ranges of East Asian scripts.
int fallback_width(char32_t c) {
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1FAFF) ||
                      (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

}  // namespace

std::size_t display_width(std::string_view utf8) {
    if (names::is_ascii(utf8)) return utf8.size();
    const bool tables = use_utf8_widths();
    std::size_t width = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const names::Char c = names::fetch_char(utf8, i, names::TextRule::utf8);
        i = c.next;
        if (c.code < names::UTF8_CODE_BASE) {
            width += 1;
            continue;
        }
        const auto code = static_cast<char32_t>(c.code - names::UTF8_CODE_BASE);
        const int w = tables ? ::wcwidth(static_cast<wchar_t>(code)) : fallback_width(code);
        width += w < 0 ? 1 : static_cast<std::size_t>(w);
    }
    return width;
}

}  // namespace kelvo::text
