// The edit request and applying it to a header in memory.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fault/fault.h"
#include "formats/mag.h"
#include "pi/header.h"

namespace kelvo::pi {

enum class StartAction : std::int16_t {
    START_KEEP = 0,     // leave the machine-dependent information alone
    START_SET = 1,      // set the start point
    START_DELETE = -1,  // remove the machine-dependent information, start point included
};

// Where a new palette comes from.
enum class PaletteKind {
    remove,     // "-p-": no palette, the default one applies
    digital8,   // "-8": the digital 8-colour palette
    own_rgb,    // "-p": the Pi file's own ".RGB" file
    named_rgb,  // "-pNAME": the ".RGB" file NAME
};

struct PaletteSource {
    PaletteKind kind = PaletteKind::own_rgb;
    std::string name;  // for named_rgb

    bool operator==(const PaletteSource&) const = default;
};

// What the text behind "-p" asks for: a leading '-' removes the palette, a
// leading '*' sets the digital 8-colour one, nothing names the Pi file's own
// ".RGB" file, anything else another one.
PaletteSource palette_source_of(const std::string& text);

// A dot ratio, vertical to horizontal; 0:0 stands for no particular ratio.
struct Ratio {
    std::int16_t v = 0;
    std::int16_t h = 0;
    bool operator==(const Ratio&) const = default;
};

// The ratio a pair of terms stands for: equal terms, or a 0, are 0:0.
Ratio normalised_ratio(std::int16_t v, std::int16_t h);

// The changes asked of one header. Values that are absent mean "no change";
// a text present and empty means "remove".
struct EditRequest {
    StartAction start_action = StartAction::START_KEEP;
    std::int16_t start_x = 0;
    std::int16_t start_y = 0;
    std::optional<Ratio> ratio;
    std::optional<PaletteSource> palette_source;
    std::array<char, 5> saver{};  // an empty first byte: no change
    std::optional<std::string> comment;
    std::optional<std::string> hidden_comment;
    std::optional<std::string> user_name;
    std::int16_t mag_colors = 0;  // 0, 16 or 256 entries taken from a MAG header
    std::array<std::uint8_t, 768> mag_palette{};
    // Exact values, which a catalogue gives and the options cannot: all four
    // saver bytes as they stand; the user line as given (an empty name
    // kept), or none for no user line; a whole palette of 16 or 256 entries,
    // which must fit the image as a MAG palette must.
    std::optional<std::array<char, 4>> saver_bytes;
    std::optional<std::optional<std::string>> user_line;
    std::optional<std::vector<std::uint8_t>> palette_bytes;
};

// The request with the values of a MAG header in place of what it asked for
// the same fields: saver, user name, comment, dot ratio, start point and
// palette.
EditRequest with_mag_values(EditRequest request, const formats::MagHeader& mag);

// A palette request that did not fit the image and was passed over.
enum class EditWarning {
    digital8_ignored,  // "-8" on an image that is not 16 colours
    rgb_not_loaded,    // "-p" on an image that is not 16 colours
};

// The digital 8-colour palette of "-8": black, blue, red, magenta, green,
// cyan, yellow, white, twice.
extern const std::array<std::uint8_t, 48> DIGITAL8_PALETTE;

struct Edited {
    Header header;  // its data_offset is that of the header as it will be written
    std::vector<EditWarning> warnings;  // what had to be passed over
};

// The header changed as the request asks. A MAG palette that does not fit
// the image (palette_mismatch), and a ".RGB" file that cannot be read, are
// faults.
fault::Result<Edited> apply_edit_request(const Header& header, const EditRequest& request);

}  // namespace kelvo::pi
