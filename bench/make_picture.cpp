// Writes the Pi files of the picture row: `kelvo_make_picture FILE WIDTH
// HEIGHT [COLOURS]`, a 16-colour (or 256-colour) picture of gradients under
// ordered dither with noise, so that copies are short and colour codes
// many, as in a scanned or drawn picture rather than a flat one.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/picture_encoder.h"

int main(int argc, char** argv) {
    using namespace kelvo::testing;
    if (argc != 4 && argc != 5) return 2;
    const auto width = static_cast<std::uint32_t>(std::atoi(argv[2]));
    const auto height = static_cast<std::uint32_t>(std::atoi(argv[3]));
    const std::uint16_t colors = argc == 5 && std::atoi(argv[4]) == 256 ? 256 : 16;
    const unsigned steps = colors;  // levels of the gradient
    static const int BAYER[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    unsigned state = 1;
    const Dots dots = make_dots(width, height, colors, [&](std::uint32_t x, std::uint32_t y) {
        state = state * 1103515245u + 12345u;
        const unsigned level = (x * 7 + y * 3) % (steps * 16);
        const unsigned noise = (state >> 16) % 64 == 0 ? (state >> 8) % steps : 0;
        return static_cast<std::uint8_t>((level / 16 + (level % 16 > unsigned(BAYER[y % 4][x % 4])) + noise) % steps);
    });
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
