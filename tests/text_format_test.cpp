// The formatter behind every report: in Shift-JIS it must give exactly what
// printf gives, byte for byte; in UTF-8 it converts and pads by terminal
// columns. And the two conversions under it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cwchar>  // wcwidth
#include <string>

#include <locale.h>  // newlocale, uselocale
#include <vector>

#include "support/fixtures.h"
#include "text/encoding.h"
#include "text/format.h"

namespace kelvo::text {
namespace {

using kelvo::testing::sjis;

std::string utf8_of(char32_t c) {
    std::string out;
    const auto byte = [&out](char32_t b) { out += static_cast<char>(b); };
    if (c < 0x800) {
        byte(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
        byte(0xE0 | (c >> 12));
        byte(0x80 | ((c >> 6) & 0x3F));
    } else {
        byte(0xF0 | (c >> 18));
        byte(0x80 | ((c >> 12) & 0x3F));
        byte(0x80 | ((c >> 6) & 0x3F));
    }
    byte(0x80 | (c & 0x3F));
    return out;
}

std::string printf_of(const char* format, long value) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, static_cast<int>(value));
    return buffer;
}

TEST(Format, ShiftJisNumbersAreWhatPrintfMakes) {
    const std::vector<const char*> formats = {"%d", "%3d", "%-4d", "%2d:%-2d", "%4d*%-4d",
                                              "%x", "%02x", "[%-2d]", "(%d,%d)"};
    const std::vector<long> values = {0, 1, -1, 9, 10, 255, 256, 32767, -32768, 640, 12345};
    for (const char* f : formats) {
        for (const long v : values) {
            SCOPED_TRACE(std::string(f) + " " + std::to_string(v));
            if (std::string(f).find('x') != std::string::npos && v < 0) {
                // A negative %x shows the 32 bits of the int.
                EXPECT_EQ(format(Style{}, f, {v, v}), printf_of(f, v));
                continue;
            }
            char buffer[128];
            std::snprintf(buffer, sizeof buffer, f, static_cast<int>(v), static_cast<int>(v));
            EXPECT_EQ(format(Style{}, f, {v, v}), buffer);
        }
    }
}

TEST(Format, ShiftJisTextsArePaddedByBytesAndCutAtAZeroByte) {
    const std::vector<const char*> formats = {"%s", "%-8s", "%8s", "%-4s|", "%6s  %-34s"};
    const std::vector<std::string> texts = {"", "A", "FLOWER", "FLOWER12", "FLOWER123",
                                            sjis("夏の花"), sjis("ｱｲ"), "\x88"};
    for (const char* f : formats) {
        for (const std::string& t : texts) {
            SCOPED_TRACE(std::string(f) + " [" + t + "]");
            char buffer[256];
            std::snprintf(buffer, sizeof buffer, f, t.c_str(), t.c_str());
            EXPECT_EQ(format(Style{}, f, {name(t), header_text(t)}), buffer);
        }
    }
    EXPECT_EQ(format(Style{}, "[%-6s]", {header_text(std::string("AB\0CD", 5))}), "[AB    ]");
    // Nothing but the conversions is interpreted; a missing argument leaves
    // the conversion out.
    EXPECT_EQ(format(Style{}, "a%sb%dc", {fixed("X")}), "aXbc");
}

TEST(Format, Utf8PadsByDisplayWidth) {
    const Style utf8{Encoding::utf8, false};
    // The arguments refer to their bytes, so these live for the whole test.
    const std::string sjis_name = sjis("夏の花");
    const std::string broken = sjis("ｱｲ") + "\x88";
    struct Case {
        Arg text;
        std::string expected;  // "[%-8s]"
    };
    const std::vector<Case> cases = {
        {name("abc"), "[abc     ]"},
        {name("夏の花"), "[夏の花  ]"},          // UTF-8 name: three wide characters
        {name(sjis_name), "[夏の花  ]"},         // Shift-JIS name: converted
        {name("ﾅｺﾙﾙ"), "[ﾅｺﾙﾙ    ]"},            // half-width katakana: one column each
        {name("海辺の町並み"), "[海辺の町並み]"},  // wider than the field: whole
        {header_text(broken), "[ｱｲ\\x88  ]"},
        {header_text("\xfd"), "[\\xFD    ]"},
        {name("e\xcc\x81"), "[e\xcc\x81       ]"},  // a combining accent takes no column
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format(utf8, "[%-8s]", {c.text}), c.expected);
    }
    const std::string label = sjis("変更前");
    const std::string size_template = sjis("ｻｲｽﾞ:%4d");
    EXPECT_EQ(format(utf8, "%6s|", {fixed(label)}), "変更前|");
    EXPECT_EQ(format(utf8, size_template, {640L}), "ｻｲｽﾞ: 640");
}

TEST(Format, Utf8HeaderTextsLoseTheCrOfACrLfOnly) {
    const Style utf8{Encoding::utf8, false};
    EXPECT_EQ(render(utf8, {"a\r\nb\rc\r", Kind::header}), "a\nb\rc\r");
    // A name lays out no lines: its CR LF is shown, never obeyed.
    EXPECT_EQ(render(utf8, {"a\r\nb", Kind::name}), "a\\x0D\\x0Ab");
    EXPECT_EQ(render(Style{}, {"a\r\nb", Kind::header}), "a\r\nb");
}

TEST(Encoding, FromCp932ShowsEveryBadByteAndGoesOn) {
    struct Case {
        std::string bytes;
        std::string utf8;
        bool exact;
    };
    const std::vector<Case> cases = {
        {"", "", true},
        {"plain", "plain", true},
        {sjis("花の絵です"), "花の絵です", true},
        {"\x80", "\\x80", false},
        {"\xa0z", "\\xA0z", false},
        {"\xfd\xfe\xff", "\\xFD\\xFE\\xFF", false},
        {"a\x81", "a\\x81", false},                   // a lead byte at the end
        {"\x88\x7a" + sjis("亜"), "\\x88z亜", false},  // a lead byte with no valid second byte
        {sjis("ﾊﾟﾚｯﾄ"), "ﾊﾟﾚｯﾄ", true},
    };
    for (const Case& c : cases) {
        const Decoded d = from_cp932(c.bytes);
        EXPECT_EQ(d.utf8, c.utf8);
        EXPECT_EQ(d.exact, c.exact) << c.utf8;
    }
}

TEST(Encoding, ToCp932NamesTheFirstCharacterItCannotHold) {
    EXPECT_EQ(to_cp932("夏の花").cp932, sjis("夏の花"));
    EXPECT_FALSE(to_cp932("～〜").unrepresentable);  // both waves map to 0x8160
    EXPECT_EQ(to_cp932("abc").cp932, "abc");
    const Encoded e = to_cp932("Café 😀");
    ASSERT_TRUE(e.unrepresentable);
    EXPECT_EQ(*e.unrepresentable, U'é');
    EXPECT_EQ(*to_cp932("ok 😀").unrepresentable, U'\U0001F600');
}

TEST(Encoding, DisplayWidth) {
    EXPECT_EQ(display_width(""), 0u);
    EXPECT_EQ(display_width("abc"), 3u);
    EXPECT_EQ(display_width("夏の花"), 6u);
    EXPECT_EQ(display_width("ﾅｺﾙﾙ"), 4u);
    EXPECT_EQ(display_width("😀"), 2u);
    EXPECT_EQ(display_width("e\xcc\x81"), 1u);
    EXPECT_EQ(display_width("\xef\xbc\xa1\xe2\x80\x8b\xce\xb1"), 3u);  // fullwidth A, ZWSP, alpha
}

// Kelvo's width table is the C library's, without a locale switched in the
// program: every code point gives what wcwidth gives in C.UTF-8.
TEST(Encoding, DisplayWidthIsTheCLibrarys) {
    const locale_t utf8_locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    ASSERT_NE(utf8_locale, locale_t{});
    const locale_t before = ::uselocale(utf8_locale);
    int differences = 0;
    for (char32_t c = 0xA0; c < 0x110000 && differences < 10; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const int w = ::wcwidth(static_cast<wchar_t>(c));
        const std::string bytes = utf8_of(c);
        const std::size_t expected = w < 0 ? 1 : static_cast<std::size_t>(w);
        if (display_width(bytes) != expected) {
            ++differences;
            ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c) << ": " << display_width(bytes)
                          << " columns, wcwidth " << w;
        }
    }
    ::uselocale(before);
    ::freelocale(utf8_locale);
}

}  // namespace
}  // namespace kelvo::text
