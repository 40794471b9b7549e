// Decodes arbitrary bytes as a MAG file's picture, from memory. Inputs whose
// header block asks for more than 2^20 stored dots are passed over: they are
// slow only for their size.
#include <cstdint>
#include <cstdio>   // fprintf
#include <cstdlib>  // abort

#include "formats/mag_picture.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "mag_picture_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kelvo::formats;
    const MagSource source = mag_source(std::span(data, size));
    const MagOpening opening = read_mag_layout(source);
    if (!opening.layout) {
        if (opening.failure.whole()) fail("no layout, yet no damage");
        return 0;
    }
    const MagLayout& layout = *opening.layout;
    if (std::uint64_t{layout.stored_width} * layout.format.height > (1u << 20)) return 0;
    std::uint32_t rows = 0;
    const PictureResult result =
        decode_mag_picture(source, layout, [&](std::uint32_t row, std::span<const std::uint8_t> colours) {
            if (row != rows++) fail("rows out of order");
            if (colours.size() != layout.format.width) fail("a row of the wrong width");
            if (layout.format.colors == 16) {
                for (const std::uint8_t c : colours) {
                    if (c >= 16) fail("a colour outside the palette");
                }
            }
        });
    if (result.rows != rows) fail("the rows counted are not the rows handed out");
    if (result.damage == Damage::none && rows != layout.format.height) fail("whole, yet rows are missing");
    // Sections may overlap, so the bytes used may add up to more than the
    // file; what lies behind them cannot.
    if (result.trailing_bytes > size) fail("more bytes behind the sections than the file holds");
    return 0;
}
