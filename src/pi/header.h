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
    MachineInfoKind machine_info_kind = MachineInfoKind::MACHINE_INFO_NONE;
    std::uint16_t machine_info_length = 0;
    std::array<char, 5> saver{};  // four bytes and a terminator
    std::string comment;          // the comment proper, behind any user line
    std::string hidden_comment;
    std::optional<std::string> user_name;
    std::array<std::uint8_t, MACHINE_INFO_CAPACITY> machine_info{};
    // Where the picture data begin: in the file as read, or, for an edited
    // header, in the file as it will be written.
    std::int64_t data_offset = 0;
    std::int16_t palette_length = 0;
    std::array<std::uint8_t, 768> palette{};

    // As shown: the low 16 bits of the header's size.
    std::int16_t header_size() const { return static_cast<std::int16_t>(data_offset & 0xFFFF); }
    // The start point is read from any machine information of five bytes or
    // more, whatever its kind.
    std::int16_t start_x() const { return start_word(1); }
    std::int16_t start_y() const { return start_word(3); }
    bool has_palette() const { return (mode_byte & NO_PALETTE_BIT) == 0; }
    // "User:", the name and CR LF, as written.
    std::size_t user_line_length() const { return user_name ? user_name->size() + 7 : 0; }
    // The exact number of bytes the header takes when written.
    std::size_t written_size() const {
        return user_line_length() + comment.size() + hidden_comment.size() + machine_info_length +
               static_cast<std::size_t>(palette_length) + FIXED_HEADER_BYTES;
    }

private:
    std::int16_t start_word(std::size_t at) const {
        if (machine_info_length < 5) return 0;
        return static_cast<std::int16_t>(machine_info[at] * 256 + machine_info[at + 1]);
    }
};

}  // namespace kelvo::pi
