/*
 * Works on palettes of red, green, blue byte triples: one function widens a given palette in
 * place, the other computes a whole one from the entry numbers.
 */
#include "formats/picture.h"

#include <algorithm>  // all_of

namespace kelvo::formats {

void widen_intensities(std::span<std::uint8_t> rgb) {
    const bool high_nibbles_only =
        std::all_of(rgb.begin(), rgb.end(), [](std::uint8_t v) { return (v & 0x0F) == 0; });
    // One byte with low bits set leaves the whole palette alone; otherwise 0xA0 becomes 0xAA.
    if (!high_nibbles_only) return;
    for (std::uint8_t& v : rgb) v = static_cast<std::uint8_t>(v | v >> 4);
}

std::array<std::uint8_t, 768> fixed_palette(std::uint16_t colors) {
    std::array<std::uint8_t, 768> rgb{};
    for (unsigned i = 0; i < colors; ++i) {
        std::uint8_t* entry = &rgb[i * 3];
        if (colors == 16) {
            const std::uint8_t on = i < 8 ? 0x77 : 0xFF;
            entry[0] = (i & 2) ? on : 0;
            entry[1] = (i & 4) ? on : 0;
            entry[2] = (i & 1) ? on : 0;
        } else {
            // Entry 0x9D splits into 4, 7 and 1: green 0x80, red 0xE0, blue 0x40.
            entry[0] = static_cast<std::uint8_t>(((i >> 2) & 7) * 0x20);
            entry[1] = static_cast<std::uint8_t>((i >> 5) * 0x20);
            entry[2] = static_cast<std::uint8_t>((i & 3) * 0x40);
        }
    }
    return rgb;
}

}  // namespace kelvo::formats
