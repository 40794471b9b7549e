#include "gallery/thumbnail.h"

#include <algorithm>  // copy_n, max, min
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
    return small;
}

}  // namespace kelvo::gallery
