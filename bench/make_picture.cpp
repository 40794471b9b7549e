// Writes the Pi files of the picture row: `kelvo_make_picture FILE WIDTH
// HEIGHT`, a 16-colour picture of gradients under ordered dither with
// noise, so that copies are short and colour codes many, as in a scanned or
// drawn picture rather than a flat one.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/picture_encoder.h"

int main(int argc, char** argv) {
    using namespace kelvo::testing;
    if (argc != 4) return 2;
    const auto width = static_cast<std::uint32_t>(std::atoi(argv[2]));
    const auto height = static_cast<std::uint32_t>(std::atoi(argv[3]));
    static const int BAYER[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    unsigned state = 1;
    const Dots dots = make_dots(width, height, 16, [&](std::uint32_t x, std::uint32_t y) {
        state = state * 1103515245u + 12345u;
        const unsigned level = (x * 7 + y * 3) % 256;
        const unsigned noise = (state >> 16) % 64 == 0 ? (state >> 8) % 16 : 0;
        return static_cast<std::uint8_t>((level / 16 + (level % 16 > unsigned(BAYER[y % 4][x % 4])) + noise) % 16);
    });
    const Bytes file = pi_picture_file(PiFields{}, dots);
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr || std::fwrite(file.data(), 1, file.size(), out) != file.size() || std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
