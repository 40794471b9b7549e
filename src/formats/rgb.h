// ".RGB" palette files: 48 bytes, sixteen entries of red, green and blue,
// each intensity 0 to 15 in the low four bits. A Pi palette keeps the same
// intensities in the high four bits.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace kelvo::formats {

inline constexpr std::size_t RGB_FILE_BYTES = 48;

// Writes NAME.RGB beside the Pi file from the first 48 palette bytes,
// replacing an older one only once the new one is complete.
void save_rgb_palette(std::span<const std::uint8_t> palette, const std::string& pi_name);

// Reads the ".RGB" file named after `name` into the 48 palette bytes; a
// missing or short file ends the run.
void load_rgb_palette(const std::string& name, std::span<std::uint8_t, 48> palette);

}  // namespace kelvo::formats
