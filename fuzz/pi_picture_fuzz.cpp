// Decodes arbitrary bytes as Pi picture data. The first four bytes pick the
// width (1 to 300: the narrow pictures of colour codes alone included), the
// height (1 to 200) and the colours, so that no input asks for a picture that
// takes long only because it is large; the rest is the stream.
#include <cstdint>
#include <cstdio>   // fprintf
#include <cstdlib>  // abort

#include "pi/picture.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "pi_picture_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kelvo;
    if (size < 4) return 0;
    formats::PictureFormat format;
    format.width = 1u + (data[0] | (data[1] & 1) << 8) % 300u;
    format.height = 1u + data[2] % 200u;
    format.colors = (data[3] & 1) ? 256 : 16;
    const std::span<const std::uint8_t> stream(data + 4, size - 4);
    platform::ByteStream in(stream);
    std::uint32_t rows = 0;
    const formats::PictureResult result =
        pi::decode_picture(format, in, [&](std::uint32_t row, std::span<const std::uint8_t> colours) {
            if (row != rows++) fail("rows out of order");
            if (colours.size() != format.width) fail("a row of the wrong width");
            for (const std::uint8_t c : colours) {
                if (c >= format.colors) fail("a colour outside the palette");
            }
        });
    if (result.rows != rows) fail("the rows counted are not the rows handed out");
    if (result.whole() != (rows == format.height)) fail("whole, yet rows are missing (or the reverse)");
    if (result.data_bytes + result.trailing_bytes != stream.size()) fail("bytes lost");
    return 0;
}
