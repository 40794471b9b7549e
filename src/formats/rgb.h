// ".RGB" palette files: 48 bytes, sixteen entries of red, green and blue,
// each intensity 0 to 15 in the low four bits. A Pi palette keeps the same
// intensities in the high four bits.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "fault/fault.h"
#include "platform/file.h"

namespace kelvo::formats {

inline constexpr std::size_t RGB_FILE_BYTES = 48;

// The names that writing the palette of the Pi file `pi_name` out ("-r")
// uses: the ".RGB" file, and the temporary file it is written under first.
struct RgbNames {
    std::string rgb;
    std::string temporary;
};
RgbNames rgb_names(const std::string& pi_name);

// Refuses an export whose names (links followed) lead to the image itself:
// side_is_image, naming the image and that name.
fault::Result<> check_rgb_names(const std::string& pi_name, const platform::FileId& image);

// The 48 bytes of a ".RGB" file for the first 16 entries of a Pi palette.
std::array<std::uint8_t, RGB_FILE_BYTES> rgb_file_bytes(std::span<const std::uint8_t> palette);

// Reads the ".RGB" file named after `name` into the 48 palette bytes.
// The open fault, or rgb_too_short for a file of fewer bytes.
fault::Result<> load_rgb_palette(const std::string& name, std::span<std::uint8_t, 48> palette);

}  // namespace kelvo::formats
