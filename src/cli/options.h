// The run settings and the edit request that the command line fills.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::cli {

inline constexpr std::int16_t MODE_NONE = 0;
inline constexpr std::int16_t MODE_BRIEF = 1;
inline constexpr std::int16_t MODE_DETAIL = 2;
inline constexpr std::int16_t MODE_EDIT = 3;
inline constexpr std::int16_t MODE_COMMENTS = 4;

inline constexpr std::int16_t CONFIRM_ASK = 0;
inline constexpr std::int16_t CONFIRM_SHOW = 1;
inline constexpr std::int16_t CONFIRM_SILENT = -1;

inline constexpr std::int16_t START_KEEP = 0;
inline constexpr std::int16_t START_SET = 1;
inline constexpr std::int16_t START_DELETE = -1;

// A comment from "=" or a double-quote argument keeps at most this much.
inline constexpr std::size_t COMMENT_ARGUMENT_ROOM = 4095;
// A "-c" file gives at most this much, line ends counted.
inline constexpr std::size_t COMMENT_FILE_ROOM = 4094;

struct RunSettings {
    std::int16_t mode = MODE_NONE;
    bool make_rgb = false;
    bool keep_date = false;
    bool no_backup = false;
    std::int16_t confirm_level = CONFIRM_ASK;
    bool use_mag = false;
    bool show_mag = false;
    std::optional<std::string> mag_name;
};

// The changes asked for every edited header. Texts that are absent mean
// "no change"; present and empty means "remove".
struct EditRequest {
    std::int16_t start_action = START_KEEP;
    std::int16_t start_x = 0;
    std::int16_t start_y = 0;
    std::int16_t mag_width = 0;
    std::int16_t mag_height = 0;
    std::int16_t ratio_v = 0;  // 0:0 stands for no particular ratio
    std::int16_t ratio_h = 0;
    // "-..." removes the palette, "*" sets the digital 8-colour palette,
    // empty loads the Pi file's own ".RGB" file, anything else names one.
    std::optional<std::string> palette_source;
    std::array<char, 5> saver{};  // an empty first byte: no change
    std::optional<std::string> comment;
    std::optional<std::string> hidden_comment;
    std::optional<std::string> user_name;
    std::int16_t mag_colors = 0;  // 0, 16 or 256 entries taken from a MAG header
    std::array<std::uint8_t, 768> mag_palette{};
};

// Handles one option argument without its leading '-'. May end the run: the
// usage text, the option error, or a "-c" file that cannot be opened.
void parse_option(std::string_view text, RunSettings& settings, EditRequest& request);

// Reads a "-c" comment file as MS-DOS text: CR bytes dropped, 0x1A ends it,
// every line end stored as CR LF, at most `room` bytes in all.
std::string read_comment_file(const std::string& name, std::size_t room);

}  // namespace kelvo::cli
