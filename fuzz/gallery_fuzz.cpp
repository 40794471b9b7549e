// Arbitrary bytes as what a gallery reads and scales. The first six bytes
// give a picture's width, height (1 to 256 each) and dot ratio, the bytes
// behind them its dots and, after the dots, the rows decoded: its thumbnail
// must fit in 256 dots a side, hold only dots of the picture and stop where
// its rows stop. All of the bytes are also read as the catalogue of an
// earlier run: every card kept ends its line, and the kept lines read again
// give the same cards.
#include <algorithm>  // copy_n, min
#include <array>
#include <cstdint>
#include <cstdio>   // fprintf
#include <cstdlib>  // abort
#include <span>
#include <string>
#include <string_view>

#include "gallery/catalogue.h"
#include "gallery/thumbnail.h"

namespace {

using namespace kelvo;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "gallery_fuzz: %s\n", what);
    std::abort();
}

void scale(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 6) return;
    formats::PictureFormat format;
    format.width = bytes[0] + 1u;
    format.height = bytes[1] + 1u;
    format.ratio_v = bytes[2];
    format.ratio_h = bytes[3];
    format.colors = (bytes[4] & 1) != 0 ? 256 : 16;
    gallery::DotImage image = gallery::blank_image(format);
    const std::span<const std::uint8_t> dots = bytes.subspan(6);
    std::copy_n(dots.begin(), std::min(dots.size(), image.dots.size()), image.dots.begin());
    image.rows = std::min<std::uint32_t>(bytes[5], format.height);
    const gallery::DotImage small = gallery::thumbnail_of(image);
    const gallery::Size size = gallery::thumbnail_size(format);
    if (small.format.width != size.width || small.format.height != size.height) fail("size");
    if (size.width == 0 || size.height == 0 || size.width > 256 || size.height > 256)
        fail("bounds");
    if (small.dots.size() != std::size_t{size.width} * size.height) fail("dots");
    if (small.rows > size.height || (image.rows == format.height && small.rows != size.height)) {
        fail("rows");
    }
    std::array<bool, 256> present{};
    for (const std::uint8_t dot : image.dots) present[dot] = true;
    for (std::size_t i = 0; i < std::size_t{small.rows} * size.width; ++i) {
        if (!present[small.dots[i]]) fail("a dot the picture does not have");
    }
}

void read_catalogue(std::string_view text) {
    const auto cards = gallery::read_cards(text);
    std::string again;
    for (const auto& [name, card] : cards) {
        if (!card.line.ends_with('\n')) fail("a card line without its end");
        again += card.line;
    }
    const auto reread = gallery::read_cards(again);
    if (reread.size() != cards.size()) fail("the kept lines give other cards");
    for (const auto& [name, card] : cards) {
        const auto found = reread.find(name);
        if (found == reread.end() || found->second.line != card.line ||
            found->second.size != card.size || found->second.picture != card.picture) {
            fail("a kept line read again differs");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    scale(bytes);
    read_catalogue(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
