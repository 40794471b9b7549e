// What the reports call each case a header read or a picture check can end
// in: the code a JSON line carries and the text a report line shows, in one
// row per case, so that the two writers always name the same cases alike.
#pragma once

#include <span>

#include "formats/picture.h"
#include "pi/reader.h"
#include "report/texts.h"

namespace kelvo::report {

// The row of `value` in a table that has one row per value of its enum.
template <typename Row, typename Enum>
constexpr const Row& row_of(std::span<const Row> table, Enum value) {
    for (const Row& row : table) {
        if (row.value == value) return row;
    }
    return table.front();  // unreachable while each table covers its enum
}

struct ReadEndRow {
    pi::ReadEnd value;
    const char* code;
    bool header_read;  // the header was read to its end, so its fields are known
};
inline constexpr ReadEndRow READ_ENDS[] = {
    {pi::ReadEnd::READ_OK, "ok", true},
    {pi::ReadEnd::READ_NOT_PI, "not_pi", false},
    {pi::ReadEnd::READ_FLAWED, "flawed", true},
    {pi::ReadEnd::READ_EARLY_END, "early_end", false},
};

// A case with a code and a text of its own.
template <typename Enum>
struct NamedRow {
    Enum value;
    const char* code;
    const char* text;  // Shift-JIS
};

using DiagnosticRow = NamedRow<pi::Diagnostic>;
inline constexpr DiagnosticRow DIAGNOSTICS[] = {
    {pi::Diagnostic::not_pi, "not_pi", texts::NOT_PI},
    {pi::Diagnostic::zero_in_comment, "zero_in_comment", texts::ZERO_IN_COMMENT},
    {pi::Diagnostic::comment_too_long, "comment_too_long", texts::COMMENT_TOO_LONG},
    {pi::Diagnostic::hidden_too_long, "hidden_too_long", texts::HIDDEN_TOO_LONG},
    {pi::Diagnostic::odd_planes, "odd_planes", texts::ODD_PLANES},
    {pi::Diagnostic::machine_info_too_long, "machine_info_too_long",
     texts::MACHINE_INFO_TOO_LONG},
};

// A data end without a section is a Pi file's: its data are one stream.
using SectionRow = NamedRow<formats::MagSection>;
inline constexpr SectionRow SECTIONS[] = {
    {formats::MagSection::none, "data", texts::SECTION_PI_DATA},
    {formats::MagSection::header, "header", texts::SECTION_HEADER},
    {formats::MagSection::flag_a, "flag_a", texts::SECTION_FLAG_A},
    {formats::MagSection::flag_b, "flag_b", texts::SECTION_FLAG_B},
    {formats::MagSection::pixels, "pixels", texts::SECTION_PIXELS},
};

// How a picture's data ended. A check line's template (behind the name
// column, which stands apart) takes, in this order, a leading part of: the
// rows decoded, the picture's height, the section's text and the end offset; the JSON line shows the
// section and the offset where the template does.
struct DamageRow {
    formats::Damage value;
    const char* status;  // "whole" or "damaged"
    const char* code;  // none for a whole picture
    const char* line;  // the check line's template, Shift-JIS
    bool shows_section;
    bool shows_offset;
};
inline constexpr DamageRow DAMAGES[] = {
    {formats::Damage::none, "whole", nullptr, texts::PICTURE_WHOLE, false, false},
    {formats::Damage::data_end, "damaged", "data_end", texts::PICTURE_DATA_END, true, true},
    {formats::Damage::section_outside, "damaged", "section_outside",
     texts::PICTURE_SECTION_OUTSIDE, true, false},
    {formats::Damage::copy_outside, "damaged", "copy_outside", texts::PICTURE_COPY_OUTSIDE,
     false, false},
    {formats::Damage::bad_size, "damaged", "bad_size", texts::PICTURE_BAD_SIZE, false, false},
};

inline const ReadEndRow& row_of(pi::ReadEnd end) {
    return row_of(std::span<const ReadEndRow>(READ_ENDS), end);
}
inline const DiagnosticRow& row_of(pi::Diagnostic diagnostic) {
    return row_of(std::span<const DiagnosticRow>(DIAGNOSTICS), diagnostic);
}
inline const SectionRow& row_of(formats::MagSection section) {
    return row_of(std::span<const SectionRow>(SECTIONS), section);
}
inline const DamageRow& row_of(formats::Damage damage) {
    return row_of(std::span<const DamageRow>(DAMAGES), damage);
}

}  // namespace kelvo::report
