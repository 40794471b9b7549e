// The run settings that the command line fills, and the options that fill
// them and the edit request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/exits.h"
#include "cli/faults.h"
#include "pi/edit.h"
#include "text/encoding.h"

namespace kelvo::cli {

enum class Mode : std::int16_t {
    MODE_NONE = 0,  // only "-r" given: files are read and exported, nothing shown
    MODE_BRIEF = 1,
    MODE_DETAIL = 2,
    MODE_EDIT = 3,
    MODE_COMMENTS = 4,
};

enum class Confirm : std::int16_t {
    CONFIRM_ASK = 0,      // show the header before and after, and ask
    CONFIRM_SHOW = 1,     // show both, do not ask
    CONFIRM_SILENT = -1,  // show nothing, do not ask
};

// A comment from "=" or a double-quote argument keeps at most this much.
inline constexpr std::size_t COMMENT_ARGUMENT_ROOM = 4095;
// A "-c" file gives at most this much, line ends counted.
inline constexpr std::size_t COMMENT_FILE_ROOM = 4094;
// Of a "-c" file no more than its first MiB is read. A comment takes at most
// COMMENT_FILE_ROOM bytes, which even a UTF-8 file of three-byte characters
// and CR LF line ends fills from its first 8 KiB; only a file whose first MiB
// gives less than that (lines that begin with a zero byte, say, which store
// nothing) could give another text when read to its end.
inline constexpr std::size_t COMMENT_FILE_READ_LIMIT = std::size_t{1} << 20;

struct RunSettings {
    // The user's side: what the texts given on the command line are in.
    text::Encoding encoding = text::Encoding::shift_jis;
    Mode mode = Mode::MODE_NONE;
    bool make_rgb = false;
    bool keep_date = false;
    bool no_backup = false;
    Confirm confirm_level = Confirm::CONFIRM_ASK;
    bool use_mag = false;
    bool show_mag = false;
    std::optional<std::string> mag_name;
};

// Handles one option argument without its leading '-'. Returns how the run
// ends instead, where it does: the usage text, the option error, or the
// fault of a text or a "-c" file.
std::optional<Stop> parse_option(std::string_view text, RunSettings& settings,
                                 pi::EditPlan& plan);

// A text the user gave, as a header stores it. With UTF-8 on the user's
// side a text that is valid UTF-8 is converted to code page 932, and a
// character that code page 932 cannot hold is an unrepresentable fault
// naming `option`; any other text is taken as Shift-JIS bytes as it stands.
Result<std::string> stored_text(text::Encoding encoding, std::string_view text,
                                std::string_view option);

// Reads a "-c" comment file (a regular file; anything else is taken as
// missing): CR bytes dropped, 0x1A ends it, every line end stored as CR LF,
// at most `room` bytes in all, from its first COMMENT_FILE_READ_LIMIT bytes. With UTF-8 on the user's
// side a UTF-8 file is converted to code page 932 first.
Result<std::string> read_comment_file(const std::string& name, std::size_t room,
                                      text::Encoding encoding = text::Encoding::shift_jis);

}  // namespace kelvo::cli
