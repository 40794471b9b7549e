// A decoded picture kept whole in memory, and the small picture of it that a
// gallery shows on its card: the dot ratio applied (so it has the picture's
// true shape) and at most `longest` dots on its longer side. Each dot is one
// of the picture's, so that the small picture stays a palette picture of the
// same colours.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "formats/picture.h"

namespace kelvo::gallery {

// The longer side of a thumbnail, in dots.
inline constexpr std::uint32_t THUMBNAIL_SIDE = 256;

struct DotImage {
    formats::PictureFormat format;
    std::vector<std::uint8_t> dots;  // width * height colour numbers, row by row
    std::uint32_t rows = 0;          // rows that hold decoded dots, from the top
    // A colour number that stands for no dot: the rows below a damaged
    // picture's last one hold it, and its PNG draws it transparent.
    std::optional<std::uint8_t> transparent;
};

// An image of the picture's shape that takes the rows a decoder hands out.
DotImage blank_image(const formats::PictureFormat& format);
formats::RowSink row_sink(DotImage& image);

// The width and height the picture shows at on a square-dotted screen,
// scaled so that the longer side is at most `longest` (never scaled up),
// each at least 1.
struct Size {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
Size thumbnail_size(const formats::PictureFormat& format, std::uint32_t longest = THUMBNAIL_SIDE);

// The thumbnail: each of its dots takes the colour of the picture's dot
// under its centre. Its rows stop where the picture's decoded rows stop;
// for a 256-colour picture, whose palette has no room for a transparent
// colour beside its own, the rows below are there, in a colour made free
// (`transparent`): one no dot uses, or else the second of the two nearest
// colours of the palette, whose dots take the first. The result has square
// dots.
DotImage thumbnail_of(const DotImage& image, std::uint32_t longest = THUMBNAIL_SIDE);

}  // namespace kelvo::gallery
