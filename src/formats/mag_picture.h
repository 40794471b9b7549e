// Decoding the picture data of a MAG file: the header block behind the
// comment gives the picture's edges, its palette and where its three
// sections lie (flag A, a bit for each flag byte of each row; flag B, the
// bytes XORed into the flags of the row above; the pixel data, two bytes for
// each unit a flag does not copy from nearby). Rows are decoded one at a
// time with a window of the 16 rows a copy can reach.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "formats/picture.h"
#include "platform/file.h"

namespace kelvo::formats {

// The bytes of a MAG file: read_at fills the buffer from the offset (fewer
// bytes only at the end of the file) and says how many it read, or why not.
struct MagSource {
    std::function<platform::SystemResult<std::size_t>(std::span<std::uint8_t>, std::uint64_t)>
        read_at;
    std::uint64_t size = 0;
};

// An open file as a source; none when its size cannot be taken.
std::optional<MagSource> mag_source(const platform::File& file);
// Bytes in memory as a source (tests, fuzzing).
MagSource mag_source(std::span<const std::uint8_t> bytes);

struct MagSectionSpan {
    std::uint64_t begin = 0;  // file offsets
    std::uint64_t end = 0;
};

// Where the picture lies, from the header block.
struct MagLayout {
    PictureFormat format;
    std::uint64_t block = 0;  // file offset of the header block (behind the comment's 0x1A)
    std::uint16_t left = 0;   // x1, and the stored rows' first dot (x1 rounded down to 8)
    std::uint16_t stored_left = 0;
    std::uint32_t stored_width = 0;  // dots in a stored row
    MagSectionSpan flag_a, flag_b, pixels;
    // The first section that reaches outside the file (its part inside the
    // file is still decoded), or none.
    MagSection outside = MagSection::none;
};

struct MagOpening {
    std::optional<MagLayout> layout;
    PictureResult failure;  // when there is no layout: why
};

// Reads the header block. No layout when the file ends before the block and
// its palette are whole (section header), or when an edge lies before the
// one opposite (bad_size).
MagOpening read_mag_layout(const MagSource& source);

// Decodes every row in order, handing each to the sink.
PictureResult decode_mag_picture(const MagSource& source, const MagLayout& layout,
                                 const RowSink& sink);

}  // namespace kelvo::formats
