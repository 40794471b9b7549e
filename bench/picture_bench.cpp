// Kelvo's Pi decoder on one file, as the bench row runs it against the C
// floor: reads the header, decodes the picture row by row and prints the
// width, height and the same hash of the dots as the floor.
#include <cinttypes>
#include <cstdio>

#include "pi/picture.h"
#include "pi/reader.h"
#include "platform/file.h"

int main(int argc, char** argv) {
    using namespace kelvo;
    if (argc != 2) return 2;
    platform::SystemResult<platform::File> opened = platform::open_for_reading(argv[1]);
    if (!opened) return 1;
    platform::ByteStream stream(*opened);
    pi::Header header;
    if (pi::read_pi_header(header, argv[1], stream).end != pi::ReadEnd::READ_OK) return 1;
    const std::optional<formats::PictureFormat> format = pi::picture_format(header);
    if (!format) return 1;
    std::uint64_t hash = 1469598103934665603u;
    const formats::PictureResult result =
        pi::decode_picture(*format, stream, [&hash](std::uint32_t, std::span<const std::uint8_t> row) {
            for (const std::uint8_t c : row) hash = (hash ^ c) * 1099511628211u;
        });
    std::printf("%" PRIu32 " %" PRIu32 " %016" PRIx64 "\n", format->width, format->height, hash);
    return result.whole() ? 0 : 1;
}
