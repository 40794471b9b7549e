// What a picture decoder hands out: the picture's shape and colours before
// its rows, each row of colour numbers as soon as it is decoded, and at the
// end how far the data went. Shared by the Pi and the MAG decoder, so that a
// check and a PNG writer take either.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

namespace kelvo::formats {

struct PictureFormat {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t colors = 16;  // 16 or 256
    // Red, green, blue for each of `colors` entries, as a viewer shows them
    // (16-colour intensities already widened to eight bits).
    std::array<std::uint8_t, 768> palette{};
    // The shape of one dot, vertical:horizontal; a 0 in either term means
    // square dots.
    std::uint8_t ratio_v = 0;
    std::uint8_t ratio_h = 0;
};

// Receives row `row` (counted from 0) as `width` colour numbers, one byte
// each. The span is valid only during the call.
using RowSink = std::function<void(std::uint32_t row, std::span<const std::uint8_t> colours)>;

// The parts of a MAG file that the data of its picture live in.
enum class MagSection { none, header, flag_a, flag_b, pixels };

enum class Damage {
    none,
    data_end,         // the data (a Pi stream, or a MAG section) end before the last pixel
    section_outside,  // a MAG section lies (partly) outside the file
    copy_outside,     // a MAG unit copies from before the first decoded unit
    bad_size,         // a MAG header whose right or bottom edge lies before its left or top
};

struct PictureResult {
    Damage damage = Damage::none;
    // Rows decoded whole, and handed to the sink. For a damaged picture the
    // row it stops at.
    std::uint32_t rows = 0;
    // Bytes of picture data the decoder used (a Pi stream up to the byte of
    // its last code; the MAG sections up to their last byte used).
    std::uint64_t data_bytes = 0;
    // Bytes behind the picture data: a Pi file's bytes behind the last code,
    // a MAG file's bytes behind the last of its sections.
    std::uint64_t trailing_bytes = 0;
    // data_end: the file offset at which the data ran out.
    std::uint64_t end_offset = 0;
    // section_outside, and data_end in a MAG file: the section concerned.
    MagSection section = MagSection::none;

    bool whole() const { return damage == Damage::none; }
};

// A 16-colour palette that keeps its intensities in the high four bits only
// (every low four bits 0) widened to eight bits (v | v >> 4); any other
// palette, and every 256-colour one, as it stands. `rgb` holds 3 * colors
// bytes.
void widen_intensities(std::span<std::uint8_t> rgb);

// The fixed palette meant when a Pi file stores none.
std::array<std::uint8_t, 768> fixed_palette(std::uint16_t colors);

}  // namespace kelvo::formats
