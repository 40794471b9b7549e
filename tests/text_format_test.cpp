// The formatter behind every report: in Shift-JIS it must give exactly what
// printf gives, byte for byte; in UTF-8 it converts and pads by terminal
// columns. And the two conversions under it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "text/encoding.h"
#include "text/format.h"

namespace kelvo::text {
namespace {

using kelvo::testing::sjis;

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
    EXPECT_EQ(render(utf8, {"a\r\nb", Kind::name}), "a\r\nb");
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
}

}  // namespace
}  // namespace kelvo::text
