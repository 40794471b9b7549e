#include "gallery/thumbnail.h"

#include <algorithm>  // copy_n, fill, max, min, replace
#include <array>
#include <cmath>      // lround

namespace kelvo::gallery {

DotImage blank_image(const formats::PictureFormat& format) {
    DotImage image;
    image.format = format;
    image.dots.assign(std::size_t{format.width} * format.height, 0);
    return image;
}

formats::RowSink row_sink(DotImage& image) {
    return [&image](std::uint32_t row, std::span<const std::uint8_t> colours) {
        const std::uint32_t width = image.format.width;
        if (row >= image.format.height) return;
        std::copy_n(colours.begin(), std::min<std::size_t>(colours.size(), width),
                    image.dots.begin() + static_cast<std::ptrdiff_t>(std::size_t{row} * width));
        image.rows = std::max(image.rows, row + 1);
    };
}

// A dot of ratio v:h is v units tall and h wide; square dots are 1 by 1.
Size thumbnail_size(const formats::PictureFormat& format, std::uint32_t longest) {
    const bool shaped = format.ratio_v != 0 && format.ratio_h != 0;
    const double shown_width = double(format.width) * (shaped ? format.ratio_h : 1);
    const double shown_height = double(format.height) * (shaped ? format.ratio_v : 1);
    const double side = std::max(shown_width, shown_height);
    if (side == 0) return {};
    // A picture already small keeps its dots, made square.
    const double scale = side <= longest
                             ? 1.0 / (shaped ? std::min(format.ratio_v, format.ratio_h) : 1)
                             : longest / side;
    const auto fit = [scale, longest](double length) {
        return std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::lround(length * scale)), 1,
                                         longest);
    };
    return {fit(shown_width), fit(shown_height)};
}

namespace {

// A colour number none of the image's dots uses, where there is one.
std::optional<std::uint8_t> unused_colour(const DotImage& image) {
    std::array<bool, 256> used{};
    const std::size_t dots = std::size_t{image.rows} * image.format.width;
    for (std::size_t i = 0; i < dots; ++i) used[image.dots[i]] = true;
    for (unsigned colour = 0; colour < image.format.colors; ++colour) {
        if (!used[colour]) return static_cast<std::uint8_t>(colour);
    }
    return std::nullopt;
}

unsigned distance(const std::array<std::uint8_t, 768>& palette, unsigned a, unsigned b) {
    unsigned sum = 0;
    for (unsigned c = 0; c < 3; ++c) {
        const int step = int{palette[a * 3 + c]} - int{palette[b * 3 + c]};
        sum += static_cast<unsigned>(step * step);
    }
    return sum;
}

// Every dot of the image is of another colour than the one returned: one
// that was unused, or the later of the two nearest colours, its dots given
// the earlier.
std::uint8_t free_colour(DotImage& image) {
    if (const std::optional<std::uint8_t> unused = unused_colour(image)) return *unused;
    const unsigned colours = image.format.colors;
    unsigned kept = 0, freed = 1, nearest = ~0u;
    for (unsigned a = 0; a < colours && nearest != 0; ++a) {
        for (unsigned b = a + 1; b < colours; ++b) {
            if (const unsigned d = distance(image.format.palette, a, b); d < nearest) {
                nearest = d;
                kept = a;
                freed = b;
            }
        }
    }
    const auto end = image.dots.begin() +
                     static_cast<std::ptrdiff_t>(std::size_t{image.rows} * image.format.width);
    std::replace(image.dots.begin(), end, static_cast<std::uint8_t>(freed),
                 static_cast<std::uint8_t>(kept));
    return static_cast<std::uint8_t>(freed);
}

// The rows below the decoded ones, in a colour of their own.
void fill_missing_rows(DotImage& image) {
    const std::uint8_t clear = free_colour(image);
    std::fill(image.dots.begin() +
                  static_cast<std::ptrdiff_t>(std::size_t{image.rows} * image.format.width),
              image.dots.end(), clear);
    image.rows = image.format.height;
    image.transparent = clear;
}

}  // namespace

DotImage thumbnail_of(const DotImage& image, std::uint32_t longest) {
    formats::PictureFormat format = image.format;
    const Size size = thumbnail_size(format, longest);
    format.width = size.width;
    format.height = size.height;
    format.ratio_v = format.ratio_h = 0;
    DotImage small = blank_image(format);
    if (size.width == 0 || size.height == 0) return small;
    const std::uint64_t source_width = image.format.width, source_height = image.format.height;
    // Column and row of the source under each dot's centre, in whole numbers.
    std::vector<std::uint32_t> columns(size.width);
    for (std::uint32_t x = 0; x < size.width; ++x) {
        columns[x] = static_cast<std::uint32_t>((2 * x + 1) * source_width / (2 * size.width));
    }
    for (std::uint32_t y = 0; y < size.height; ++y) {
        const auto row =
            static_cast<std::uint32_t>((2 * y + 1) * source_height / (2 * size.height));
        if (row >= image.rows) break;
        const std::uint8_t* from = image.dots.data() + std::size_t{row} * source_width;
        std::uint8_t* to = small.dots.data() + std::size_t{y} * size.width;
        for (std::uint32_t x = 0; x < size.width; ++x) to[x] = from[columns[x]];
        small.rows = y + 1;
    }
    if (small.rows < size.height && format.colors == 256) fill_missing_rows(small);
    return small;
}

}  // namespace kelvo::gallery
