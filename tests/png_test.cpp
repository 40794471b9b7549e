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
#include "support/picture_encoder.h"

namespace kelvo::testing {
namespace {

struct ReadPng {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // every pixel as red, green, blue, alpha
    png_uint_32 ppu_x = 0, ppu_y = 0;
    std::string comment;
    bool ok = false;
};

// Without objects that have destructors between setjmp and the reads.
void read_into(std::FILE* in, ReadPng& out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return;
    }
    png_init_io(png, in);
    png_read_png(png, info, PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_GRAY_TO_RGB, nullptr);
    out.width = png_get_image_width(png, info);
    out.height = png_get_image_height(png, info);
    const bool alpha = png_get_channels(png, info) == 4;
    png_bytepp rows = png_get_rows(png, info);
    out.rgba.reserve(std::size_t{out.width} * out.height * 4);
    for (png_uint_32 y = 0; y < out.height; ++y) {
        for (png_uint_32 x = 0; x < out.width; ++x) {
            const png_byte* p = rows[y] + x * (alpha ? 4 : 3);
            out.rgba.insert(out.rgba.end(), {p[0], p[1], p[2], alpha ? p[3] : png_byte{0xFF}});
        }
    }
    int unit = 0;
    png_get_pHYs(png, info, &out.ppu_x, &out.ppu_y, &unit);
    png_textp texts = nullptr;
    int count = 0;
    png_get_text(png, info, &texts, &count);
    for (int i = 0; i < count; ++i) {
        if (std::string(texts[i].key) == "Comment") out.comment = texts[i].text;
    }
    out.ok = true;
    png_destroy_read_struct(&png, &info, nullptr);
}

ReadPng read_png(const std::string& path) {
    ReadPng out;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return out;
    read_into(in, out);
    std::fclose(in);
    return out;
}

// Decodes a picture file straight into a PNG, as a --png run would.
template <typename Decode>
std::pair<Decoded, ReadPng> to_png(const Bytes& file, Decode decode, const formats::PngOptions& options) {
    const Decoded decoded = decode(file);
    TempDir dir;
    platform::OpenResult out = platform::create_new(dir / "OUT.png", 0644);
    EXPECT_EQ(out.error, 0);
    {
        formats::PngWriter writer(out.file, *decoded.format, options);
        for (std::uint32_t y = 0; y < decoded.dots.height; ++y) {
            writer.write_row(std::span(decoded.dots.colours).subspan(std::size_t{y} * decoded.dots.width,
                                                                      decoded.dots.width));
        }
        EXPECT_EQ(writer.finish(), 0);
    }
    EXPECT_EQ(out.file.close(), 0);
    return {decoded, read_png(dir / "OUT.png")};
}

// The colour of each dot, row `y` of the PNG standing for row y / repeat.
void expect_dots_in_colours(const Decoded& decoded, const ReadPng& png, unsigned repeat = 1) {
    ASSERT_TRUE(png.ok);
    ASSERT_EQ(png.width, decoded.dots.width);
    ASSERT_EQ(png.height, decoded.format->height * repeat);
    for (std::uint32_t y = 0; y < png.height; ++y) {
        for (std::uint32_t x = 0; x < png.width; ++x) {
            const std::uint8_t* got = &png.rgba[(std::size_t{y} * png.width + x) * 4];
            const std::uint32_t row = y / repeat;
            if (row >= decoded.dots.height) {
                ASSERT_EQ(got[3], 0) << "not transparent at " << x << "," << y;
                continue;
            }
            const std::uint8_t dot = decoded.dots.colours[std::size_t{row} * png.width + x];
            const std::uint8_t* want = &decoded.format->palette[dot * 3u];
            ASSERT_EQ(std::vector<std::uint8_t>(got, got + 4),
                      (std::vector<std::uint8_t>{want[0], want[1], want[2], 0xFF}))
                << "at " << x << "," << y;
        }
    }
}

Dots stripes(std::uint32_t width, std::uint32_t height, std::uint16_t colors) {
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
        fields.planes = colors == 16 ? 4 : 8;
        const Bytes data = encode_pi(dots, 0).data;
        fields.data = data.substr(0, data.size() / 2);
        const auto [decoded, png] = to_png(pi_file(fields), decode_pi_bytes, {});
        EXPECT_FALSE(decoded.result.whole());
        EXPECT_GT(decoded.result.rows, 0u);
        EXPECT_LT(decoded.result.rows, 30u);
        expect_dots_in_colours(decoded, png);
    }
}

}  // namespace
}  // namespace kelvo::testing
