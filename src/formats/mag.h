// MAG image headers as a source of header values: the machine name, user
// name, comment, dot ratio, start point, size and palette of the picture.
//
// On disk: "MAKI02  ", 4 bytes machine name, 1 unused byte, up to 18 bytes
// user name (0x1A ends it and the comment), one blank or TAB, the comment
// up to 0x1A or 0x00; then, behind that byte, 3 unused bytes, the mode
// (bit 0: ratio 2:1, bit 7: 256 colours), start x and y, end x and y
// (16-bit little-endian), 20 unused bytes and the palette as green, red,
// blue entries.
#pragma once

#include <string>

#include "cli/options.h"

namespace kelvo::formats {

// What a MAG comment keeps at most.
inline constexpr std::size_t MAG_COMMENT_ROOM = 2020;

// Fills the request from the MAG file belonging to `name` (its extension
// replaced by "MAG", unless it already ends in ".mag" in any letter case)
// and returns the name of the file that was opened. Every failure ends the
// run.
std::string read_mag_header(const std::string& name, cli::EditRequest& request);

// The information block of a request that read_mag_header has just filled.
std::string mag_info(const std::string& name, const cli::EditRequest& request);

}  // namespace kelvo::formats
