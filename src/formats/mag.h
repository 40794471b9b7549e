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

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "fault/fault.h"
#include "platform/byte_stream.h"

namespace kelvo::formats {

// What a MAG comment keeps at most.
inline constexpr std::size_t MAG_COMMENT_ROOM = 2020;
// What a PNG keeps of a longer one: every real comment whole, while a file
// with no end to its comment cannot make Kelvo hold all of it.
inline constexpr std::size_t MAG_COMMENT_BEYOND_ROOM = 1u << 20;

// The first bytes of every MAG file: "MAKI02  ".
inline constexpr std::array<std::uint8_t, 8> MAG_SIGNATURE = {0x4D, 0x41, 0x4B, 0x49,
                                                              0x30, 0x32, 0x20, 0x20};

// True when the bytes begin with the MAG signature.
bool has_mag_signature(std::span<const std::uint8_t> first_bytes);
// True when the open file begins with it (read where it stands, the file's
// position left as it is).
bool is_mag_file(platform::File& file);

struct MagHeader {
    std::array<char, 5> saver{};           // the machine name and a terminator
    std::optional<std::string> user_name;  // none when empty or the "no name" mark
    std::string comment;  // up to MAG_COMMENT_ROOM bytes, as a Pi header takes it
    // The comment's bytes past that room: a PNG keeps the comment whole.
    std::string comment_beyond;
    std::int16_t ratio_v = 0;  // 2:1 or 0:0
    std::int16_t ratio_h = 0;
    std::int16_t start_x = 0;
    std::int16_t start_y = 0;
    std::int16_t width = 0;  // end + 1 - start, in 16 bits
    std::int16_t height = 0;
    std::int16_t colors = 16;                 // 16 or 256
    std::array<std::uint8_t, 768> palette{};  // red, green, blue; `colors` entries
};

// The comment with every byte the file holds, past the room too.
inline std::string whole_comment(const MagHeader& mag) { return mag.comment + mag.comment_beyond; }

struct MagRead {
    MagHeader header;
    std::string opened;  // the name of the file that was read
    std::optional<platform::FileStatus> status;  // as it was read
};

// Reads the MAG file belonging to `name` (its extension replaced by "MAG",
// unless it already ends in ".mag" in any letter case), or says why it
// could not: the open fault, not_mag or early_end, naming `name`.
fault::Result<MagRead> read_mag_header(const std::string& name);

// Reads the header of the MAG file `name` from the stream standing at its
// first byte; the faults are not_mag and early_end.
fault::Result<MagHeader> read_mag_header(platform::ByteStream& input, const std::string& name);

}  // namespace kelvo::formats
