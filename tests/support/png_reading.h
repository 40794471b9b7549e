// PNG files read back with libpng, and compared with the dots they were
// written from.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/picture_decoding.h"

namespace kelvo::testing {

struct ReadPng {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // every pixel as red, green, blue, alpha
    png_uint_32 ppu_x = 0, ppu_y = 0;
    std::string comment;
    bool ok = false;
};

// The PNG file at `path`; not ok when it cannot be read as one.
ReadPng read_png(const std::string& path);

// Each dot of the PNG is the decoded dot's palette colour, opaque (row y of
// the PNG standing for row y / repeat), and the rows the decoder never
// reached are transparent.
void expect_dots_in_colours(const Decoded& decoded, const ReadPng& png, unsigned repeat = 1);

}  // namespace kelvo::testing
