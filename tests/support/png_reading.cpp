/*
 * Reads a PNG into plain RGBA bytes and checks it against decoded dots. The reader has libpng load
 * the whole image, then copies out the pixels, resolution and comment. The comparison looks each
 * dot up in the palette of the decoded format, so it needs a Decoded whose format is set.
 */
#include "support/png_reading.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace kelvo::testing {

namespace {

// Without objects that have destructors between setjmp and the reads.
void read_into(std::FILE* in, ReadPng& out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, which frees its structures and returns. out.ok
    // is set only after the last read, so it stays false on this path.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return;
    }
    png_init_io(png, in);
    // The transforms turn palette and grey images into RGB, and transparency into an alpha
    // channel, so a pixel has 3 or 4 channels below.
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

}  // namespace

ReadPng read_png(const std::string& path) {
    ReadPng out;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return out;
    read_into(in, out);
    std::fclose(in);
    return out;
}

// The colour of each dot, row `y` of the PNG standing for row y / repeat.
void expect_dots_in_colours(const Decoded& decoded, const ReadPng& png, unsigned repeat) {
    ASSERT_TRUE(png.ok);
    ASSERT_EQ(png.width, decoded.dots.width);
    ASSERT_EQ(png.height, decoded.format->height * repeat);
    for (std::uint32_t y = 0; y < png.height; ++y) {
        for (std::uint32_t x = 0; x < png.width; ++x) {
            const std::uint8_t* got = &png.rgba[(std::size_t{y} * png.width + x) * 4];
            // With a repeat of 2, PNG rows 6 and 7 both stand for decoded row 3.
            const std::uint32_t row = y / repeat;
            if (row >= decoded.dots.height) {
                ASSERT_EQ(got[3], 0) << "not transparent at " << x << "," << y;
                continue;
            }
            const std::uint8_t dot = decoded.dots.colours[std::size_t{row} * png.width + x];
            // The palette holds three bytes a colour, so dot 5 starts at byte 15.
            const std::uint8_t* want = &decoded.format->palette[dot * 3u];
            ASSERT_EQ(std::vector<std::uint8_t>(got, got + 4),
                      (std::vector<std::uint8_t>{want[0], want[1], want[2], 0xFF}))
                << "at " << x << "," << y;
        }
    }
}

}  // namespace kelvo::testing
