// Writes picture data from dots, for the tests and the samples: Pi streams
// (every position code and colour-code length a picture calls for) and whole
// MAG files. Greedy and plain: the longest copy wins, else colour codes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "support/fixtures.h"

namespace kelvo::testing {

// A picture as colour numbers, row after row.
struct Dots {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t colors = 16;
    std::vector<std::uint8_t> colours;  // width * height

    std::uint8_t& at(std::uint32_t x, std::uint32_t y) { return colours[std::size_t{y} * width + x]; }
};

// Dots of a picture: `pattern(x, y)` for every dot.
template <typename Pattern>
Dots make_dots(std::uint32_t width, std::uint32_t height, std::uint16_t colors, Pattern pattern) {
    Dots dots{width, height, colors, {}};
    dots.colours.reserve(std::size_t{width} * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) dots.colours.push_back(pattern(x, y));
    }
    return dots;
}

struct PiCodes {
    std::array<unsigned, 5> positions{};  // copies by position code
    // Colour codes by length class: 0 for 1x, k + 1 for the codes of k ones.
    std::array<unsigned, 8> index_classes{};
    unsigned runs = 0;              // colour runs
    unsigned longest_length_k = 0;  // the most ones in a copy's length code
};

struct PiStream {
    Bytes data;  // the picture data, padding bytes included
    PiCodes codes;
};

// The colours that fill everything before pixel 0 (the first, then the
// second): by default the first two dots, so that the first copy (code 0)
// always matches.
struct BeforePicture {
    std::uint8_t first = 0;
    std::uint8_t second = 0;
};

// Pi picture data for the dots, followed by `padding` zero bytes.
PiStream encode_pi(const Dots& dots, std::size_t padding = 2,
                   std::optional<BeforePicture> before = std::nullopt);

// Header fields with the width, height and plane count of the dots.
PiFields pi_fields_for(const Dots& dots);

// A whole Pi file: the header of `fields` (its width, height and planes set
// from the dots) and the picture data.
Bytes pi_picture_file(PiFields fields, const Dots& dots);

struct MagCodes {
    std::array<unsigned, 16> flags{};  // units by flag
};

struct MagPicture {
    Bytes file;
    MagCodes codes;
};

// A whole MAG file: the header of `fields` with the dots placed from
// (start_x, start_y) (end_x, end_y and the 256-colour bit set from the
// dots), and its flag and pixel sections behind the palette.
MagPicture mag_picture_file(MagFields fields, const Dots& dots);

}  // namespace kelvo::testing
