// The Pi header as read from a file and as it will be written back.
//
// On disk: "Pi", the comment (an optional "User:" line first) ended by 0x1A,
// the hidden comment ended by 0x00, mode, dot ratio (vertical, horizontal),
// planes, a 4-byte saver name, the length and bytes of the machine-dependent
// information, width, height (16-bit numbers big-endian), then the palette
// unless bit 7 of the mode is set: 48 bytes for 4 planes, 768 for 8. The
// picture data follow and are never interpreted.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace kelvo::pi {

// "Pi", the first two bytes of every Pi file, as one big-endian word.
inline constexpr std::uint16_t PI_SIGNATURE = 0x5069;

enum class MachineInfoKind : std::int16_t {
    MACHINE_INFO_NONE = 0,     // no machine-dependent information
    MACHINE_INFO_UNKNOWN = 1,  // information of unknown kind
    MACHINE_INFO_START = 2,    // a start point record
};

inline constexpr std::uint8_t NO_PALETTE_BIT = 0x80;

// What the reader keeps of a header's variable parts; longer parts are
// reported and cut.
inline constexpr std::size_t COMMENT_CAPACITY = 4096;
inline constexpr std::size_t HIDDEN_CAPACITY = 512;
inline constexpr std::size_t MACHINE_INFO_CAPACITY = 1536;

// Bytes of a header besides its texts, machine information and palette.
inline constexpr std::size_t FIXED_HEADER_BYTES = 18;

struct Header {
    std::string file_name;
    std::int16_t mode_byte = 0;
    std::int16_t planes = 0;
    std::int16_t ratio_v = 0;
    std::int16_t ratio_h = 0;
    std::int16_t width = 0;
    std::int16_t height = 0;
    std::int16_t start_x = 0;
    std::int16_t start_y = 0;
    MachineInfoKind machine_info_kind = MachineInfoKind::MACHINE_INFO_NONE;
    std::uint16_t machine_info_length = 0;
    std::array<char, 5> saver{};  // four bytes and a terminator
    std::string comment;          // the comment proper, behind any user line
    std::string hidden_comment;
    std::optional<std::string> user_name;
    std::array<std::uint8_t, MACHINE_INFO_CAPACITY> machine_info{};
    std::int64_t data_offset = 0;  // where the picture data begin in the file as read
    std::int16_t header_size = 0;  // as shown: the low 16 bits of the size
    std::int16_t palette_length = 0;
    std::array<std::uint8_t, 768> palette{};

    bool has_palette() const { return (mode_byte & NO_PALETTE_BIT) == 0; }
    // "User:", the name and CR LF, as written.
    std::size_t user_line_length() const { return user_name ? user_name->size() + 7 : 0; }
    // The exact number of bytes the header takes when written.
    std::size_t written_size() const {
        return user_line_length() + comment.size() + hidden_comment.size() + machine_info_length +
               static_cast<std::size_t>(palette_length) + FIXED_HEADER_BYTES;
    }
};

}  // namespace kelvo::pi
