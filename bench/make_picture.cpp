// Writes the Pi files of the picture rows: `kelvo_make_picture FILE WIDTH
// HEIGHT [COLOURS [sky]]`, a 16-colour (or 256-colour) picture of gradients
// under ordered dither with noise, so that copies are short and colour codes
// many, as in a scanned or drawn picture rather than a flat one; or, with
// `sky`, a smooth sky from top to bottom with a sun in it (the samples'
// SKY256 at any size), whose rows repeat each other, as in a painted one.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/picture_encoder.h"

namespace {

using namespace kelvo::testing;

Dots dithered_dots(std::uint32_t width, std::uint32_t height, std::uint16_t colors) {
    const unsigned steps = colors;  // levels of the gradient
    static const int BAYER[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    unsigned state = 1;
    return make_dots(width, height, colors, [&](std::uint32_t x, std::uint32_t y) {
        state = state * 1103515245u + 12345u;
        const unsigned level = (x * 7 + y * 3) % (steps * 16);
        const unsigned noise = (state >> 16) % 64 == 0 ? (state >> 8) % steps : 0;
        return static_cast<std::uint8_t>((level / 16 + (level % 16 > unsigned(BAYER[y % 4][x % 4])) + noise) % steps);
    });
}

Dots sky_dots(std::uint32_t width, std::uint32_t height, std::uint16_t colors) {
    const long cx = width * 3L / 4, cy = height * 27L / 100, r = width / 10;
    return make_dots(width, height, colors, [&](std::uint32_t x, std::uint32_t y) {
        const long dx = long{x} - cx, dy = long{y} - cy;
        if (dx * dx + dy * dy <= r * r) return static_cast<std::uint8_t>(colors - 1);
        return static_cast<std::uint8_t>(std::uint64_t{y} * (colors - 1) / height);
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 6) return 2;
    const auto width = static_cast<std::uint32_t>(std::atoi(argv[2]));
    const auto height = static_cast<std::uint32_t>(std::atoi(argv[3]));
    const std::uint16_t colors = argc >= 5 && std::atoi(argv[4]) == 256 ? 256 : 16;
    const bool sky = argc == 6 && std::strcmp(argv[5], "sky") == 0;
    const Dots dots = sky ? sky_dots(width, height, colors) : dithered_dots(width, height, colors);
    PiFields fields;
    fields.planes = colors == 256 ? 8 : 4;
    const Bytes file = pi_picture_file(fields, dots);
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr || std::fwrite(file.data(), 1, file.size(), out) != file.size() || std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
