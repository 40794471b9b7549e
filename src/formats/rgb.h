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
#include "platform/new_file.h"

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

// Writes NAME.RGB beside the Pi file from the first 48 palette bytes,
// replacing an older one only once the new one is complete. `turn` is the
// temporary file the run holds as its turn with the image: where it is the
// export's own temporary name, the export is written in it, and the turn is
// taken again behind it.
fault::Result<> save_rgb_palette(std::span<const std::uint8_t> palette, const std::string& pi_name,
                                 platform::NewFile* turn = nullptr);

// Reads the ".RGB" file named after `name` into the 48 palette bytes.
// The open fault, or rgb_too_short for a file of fewer bytes.
fault::Result<> load_rgb_palette(const std::string& name, std::span<std::uint8_t, 48> palette);

}  // namespace kelvo::formats
