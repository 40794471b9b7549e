// PNG files of decoded pictures, read back with libpng: the pixels are the
// decoded dots in their palette colours, the dot shape is in pHYs (or in
// repeated rows), the comment in iTXt, and a damaged picture's rest is
// transparent.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>

#include "formats/png.h"
#include "platform/file.h"
#include "support/picture_decoding.h"
#include "support/png_reading.h"
#include "support/picture_encoder.h"

namespace kelvo::testing {
namespace {

// Decodes a picture file straight into a PNG, as a --png run would.
template <typename Decode>
std::pair<Decoded, ReadPng> to_png(const Bytes& file, Decode decode, const formats::PngOptions& options) {
    const Decoded decoded = decode(file);
    TempDir dir;
    // The file is made anew, so the PNG read back below can only hold what this call writes.
    platform::SystemResult<platform::File> out = platform::create_new(dir / "OUT.png", 0644);
    EXPECT_TRUE(out) << "OUT.png could not be made";
    // EXPECT_TRUE records the failure but lets the function go on, so this return keeps a failed
    // result from being dereferenced below.
    if (!out) return {decoded, ReadPng{}};
    {
        // The writer works on the open file, so the block ends its life before the file is closed,
        // and the file is closed before it is read back by name.
        formats::PngWriter writer(*out, *decoded.format, options);
        for (std::uint32_t y = 0; y < decoded.dots.height; ++y) {
            // The dots lie row after row in one flat array, so row y starts at y * width. Widening
            // y first keeps the product from wrapping at 32 bits.
            writer.write_row(std::span(decoded.dots.colours).subspan(std::size_t{y} * decoded.dots.width,
                                                                      decoded.dots.width));
        }
        EXPECT_TRUE(writer.finish());
    }
    EXPECT_TRUE(out->close());
    return {decoded, read_png(dir / "OUT.png")};
}

Dots stripes(std::uint32_t width, std::uint32_t height, std::uint16_t colors) {
    // The y * y and x * y terms make the step from row to row uneven, so a shifted or swapped row
    // shows up. With 16 colours, dot (7, 3) is (21 + 9 + 4) % 16 = 2. The cast loses nothing while
    // colors is at most 256.
    return make_dots(width, height, colors, [colors](std::uint32_t x, std::uint32_t y) {
        return static_cast<std::uint8_t>((x * 3 + y * y + x * y / 5) % colors);
    });
}

TEST(Png, PixelsAreTheDecodedDots) {
    for (const std::uint16_t colors : {std::uint16_t{16}, std::uint16_t{256}}) {
        for (const std::uint8_t mode : {std::uint8_t{0x00}, std::uint8_t{0x80}}) {
            SCOPED_TRACE(std::to_string(colors) + " " + std::to_string(mode));
            PiFields fields;
            fields.mode = mode;
            const auto [decoded, png] =
                to_png(pi_picture_file(fields, stripes(37, 23, colors)), decode_pi_bytes, {});
            EXPECT_TRUE(decoded.result.whole());
            expect_dots_in_colours(decoded, png);
            EXPECT_EQ(png.ppu_x, 1u);
            EXPECT_EQ(png.ppu_y, 1u);
            EXPECT_EQ(png.comment, "");
        }
    }
}

TEST(Png, MagPicture) {
    MagFields fields;
    fields.start_x = 3;
    fields.mode = 0x01;
    const auto [decoded, png] =
        to_png(mag_picture_file(fields, stripes(29, 9, 16)).file, decode_mag_bytes, {});
    expect_dots_in_colours(decoded, png);
    // Two pixels per unit across to one down means a dot twice as tall as it is wide.
    EXPECT_EQ(png.ppu_x, 2u);
    EXPECT_EQ(png.ppu_y, 1u);
}

TEST(Png, DotShape) {
    struct Case {
        std::uint8_t v, h;
        bool square;
        png_uint_32 ppu_x, ppu_y;
        unsigned repeat;
    };
    // Without square dots, v:h goes into pHYs as it is. With them, a whole ratio becomes repeated
    // rows, so 4:2 gives each row twice at 1:1, while 3:2 has no whole repeat and stays in pHYs. A
    // zero on either side counts as 1:1.
    const Case cases[] = {
        {2, 1, false, 2, 1, 1}, {2, 1, true, 1, 1, 2}, {0, 0, true, 1, 1, 1},
        {3, 2, true, 3, 2, 1},  {4, 2, true, 1, 1, 2}, {0, 5, false, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.v) + ":" + std::to_string(c.h) + (c.square ? " square" : ""));
        PiFields fields;
        fields.ratio_v = c.v;
        fields.ratio_h = c.h;
        formats::PngOptions options;
        options.square_dots = c.square;
        const auto [decoded, png] = to_png(pi_picture_file(fields, stripes(11, 6, 16)), decode_pi_bytes, options);
        expect_dots_in_colours(decoded, png, c.repeat);
        EXPECT_EQ(png.ppu_x, c.ppu_x);
        EXPECT_EQ(png.ppu_y, c.ppu_y);
    }
}

TEST(Png, CommentInUtf8) {
    formats::PngOptions options;
    // The CR LF must come back unchanged, as the whole string is compared.
    options.comment_utf8 = "花の絵です\r\n二行目";
    const auto [decoded, png] = to_png(pi_picture_file({}, stripes(5, 5, 16)), decode_pi_bytes, options);
    EXPECT_EQ(png.comment, options.comment_utf8);
}

TEST(Png, DamagedPictureIsTransparentBelowItsLastRow) {
    for (const std::uint16_t colors : {std::uint16_t{16}, std::uint16_t{256}}) {
        SCOPED_TRACE(colors);
        PiFields fields;
        const Dots dots = stripes(40, 30, colors);
        fields.width = 40;
        fields.height = 30;
        // The planes must agree with the dots: 4 bits reach 16 colours, 8 bits reach 256.
        fields.planes = colors == 16 ? 4 : 8;
        const Bytes data = encode_pi(dots, 0).data;
        // Half the packed data ends the picture partway down while the header still promises all
        // 30 rows.
        fields.data = data.substr(0, data.size() / 2);
        const auto [decoded, png] = to_png(pi_file(fields), decode_pi_bytes, {});
        EXPECT_FALSE(decoded.result.whole());
        // Both bounds matter: the comparison below needs at least one decoded row and at least one
        // missing row.
        EXPECT_GT(decoded.result.rows, 0u);
        EXPECT_LT(decoded.result.rows, 30u);
        expect_dots_in_colours(decoded, png);
    }
}

}  // namespace
}  // namespace kelvo::testing
