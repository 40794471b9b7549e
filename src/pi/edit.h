// The edit request and applying it to a header in memory.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "fault/fault.h"
#include "formats/mag.h"
#include "pi/header.h"

namespace kelvo::pi {

// What a request does to one field of the header: leaves it, removes it,
// or sets it to a value.
struct Keep {
    bool operator==(const Keep&) const = default;
};
struct Remove {
    bool operator==(const Remove&) const = default;
};
template <typename T>
using Change = std::variant<Keep, Remove, T>;

template <typename T>
bool keeps(const Change<T>& change) {
    return std::holds_alternative<Keep>(change);
}
template <typename T>
bool removes(const Change<T>& change) {
    return std::holds_alternative<Remove>(change);
}
// The value a change sets, or none.
template <typename T>
const T* set_value(const Change<T>& change) {
    return std::get_if<T>(&change);
}

// A dot ratio, vertical to horizontal; 0:0 stands for no particular ratio.
struct Ratio {
    std::int16_t v = 0;
    std::int16_t h = 0;
    bool operator==(const Ratio&) const = default;
};

// The ratio a pair of terms stands for: equal terms, or a 0, are 0:0.
Ratio normalised_ratio(std::int16_t v, std::int16_t h);

struct StartPoint {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    bool operator==(const StartPoint&) const = default;
};

// Four saver bytes. A name typed by the user (or carried over from a MAG
// file) leaves a header alone whose name reads the same blind to the case
// of ASCII letters; a catalogue's bytes are exact.
struct SaverName {
    std::array<char, 4> bytes{};
    bool case_blind = false;
    bool operator==(const SaverName&) const = default;
};

// Where a palette came from, which decides what happens when it does not
// fit the picture: the digital 8-colour palette and a ".RGB" file are
// passed over with a warning, exact bytes are a fault.
enum class PaletteFit {
    exact,
    digital8,
    rgb_file,
};

// 16 or 256 entries of red, green and blue in the high four bits (Pi
// order). A ".RGB" palette is only read for a 16-colour picture: for any
// other its bytes stay empty.
struct Palette {
    std::vector<std::uint8_t> bytes;
    PaletteFit fit = PaletteFit::exact;
    bool operator==(const Palette&) const = default;
};

// The changes asked of one header. Remove means: the machine information
// for the start point, no user line for the user name, no palette for the
// palette; for the texts an empty value is set instead.
struct EditRequest {
    Change<Ratio> ratio;
    Change<StartPoint> start;
    Change<SaverName> saver;
    Change<std::string> user_name;
    Change<std::string> comment;
    Change<std::string> hidden_comment;
    Change<Palette> palette;

    bool operator==(const EditRequest&) const = default;
};

// What the options ask of every file: the request, and the ".RGB" file
// that "-p" names (empty: the image's own), which is read for each image
// in its turn and then sets the palette.
struct EditPlan {
    EditRequest request;
    std::optional<std::string> rgb_file;

    bool operator==(const EditPlan&) const = default;
};

// The digital 8-colour palette of "-8": black, blue, red, magenta, green,
// cyan, yellow, white, twice.
extern const std::array<std::uint8_t, 48> DIGITAL8_PALETTE;

// The palette change of "-8".
Palette digital8_palette();

// The request with the values of a MAG header in place of what it asked for
// the same fields: saver, user name, comment, dot ratio and start point,
// and the palette unless the request sets one itself.
EditRequest with_mag_values(EditRequest request, const formats::MagHeader& mag);

// A palette request that did not fit the image and was passed over.
enum class EditWarning {
    digital8_ignored,  // "-8" on an image that is not 16 colours
    rgb_not_loaded,    // "-p" on an image that is not 16 colours
};

struct Edited {
    Header header;  // its data_offset is that of the header as it will be written
    std::vector<EditWarning> warnings;  // what had to be passed over
};

// The header changed as the request asks; nothing is read or written. Exact
// palette bytes that do not fit the image are the fault palette_mismatch.
fault::Result<Edited> edit_header(const Header& header, const EditRequest& request);

}  // namespace kelvo::pi
