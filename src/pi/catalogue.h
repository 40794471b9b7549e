// A catalogue: JSON Lines of new header values, one object per file, with
// the field names, types and meanings of the --json lines, so that a --json
// listing, edited, goes back in as it stands. Reading a line gives the
// entry or its problems; an entry set against a header gives the request
// that changes what differs, the fields that change, and the problems of
// that header with it. Nothing here prints or picks a message: the problems
// are values, and the command line says them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pi/edit.h"
#include "pi/header.h"

namespace kelvo::pi {

// The fields a catalogue sets, in the order of the --json lines.
enum class Field : std::uint8_t {
    dot_ratio,
    saver,
    machine_info,
    user_name,
    comment,
    hidden_comment,
    palette,
};

// The field's name in a catalogue and in the --json lines.
const char* field_name(Field field);

// A text as a header will store it: from a "_hex" field its exact bytes,
// otherwise the text converted to code page 932.
struct GivenText {
    std::string bytes;
    bool from_hex = false;
};

// One line's values. A field that is absent changes nothing.
struct CatalogueEntry {
    std::size_t line = 0;  // counted from 1
    std::string path;      // the file's exact name
    bool in_archive = false;  // the line names a member of the archive `path`
    std::optional<Ratio> dot_ratio;  // exact, not normalised
    std::optional<GivenText> saver;  // four bytes
    // A start point to set, or none to remove the machine information.
    std::optional<std::optional<StartPoint>> machine_info;
    std::optional<std::optional<GivenText>> user_name;  // none: no user line
    std::optional<GivenText> comment;
    std::optional<GivenText> hidden_comment;
    // 16 or 256 entries of red, green, blue bytes, or none: no palette.
    std::optional<std::optional<std::vector<std::uint8_t>>> palette;
};

enum class Problem {
    not_json,          // detail: what the parser says
    not_object,
    no_path,           // neither "path" nor "path_hex"
    unknown_field,
    wrong_type,        // detail: the type wanted
    bad_hex,           // an odd number of digits, or a byte that is no hex digit
    out_of_range,      // detail: the range
    bad_colour,        // detail: the entry that is no "#rrggbb"
    palette_entries,   // detail: the number of entries given, not 16 or 256
    unrepresentable,   // detail: the character; code: its code point
    too_long,          // detail: the room in bytes; code: the bytes given
    no_room_with_user_line,  // detail: the room of both; code: the bytes of both
    saver_length,      // a saver_hex of other than 4 bytes
    forbidden_byte,    // code: the byte a header cannot keep in this text
    read_as_user_line, // a comment that begins with "User:" and no user line before it
    cannot_open,       // error: why
    not_pi,
    not_editable,      // a header with a problem that forbids an edit
    early_end,         // the file ends inside its header
    palette_mismatch,  // detail: the entries given; code: the picture's colours
    same_file,         // code: the line that named the file first
    side_is_image,     // other: a name a save writes beside the file, which leads to the file
    name_clash,        // other: a name a save writes, which another line's file is or writes;
                       // code: that line
    nul_byte,          // a zero byte in the line, which no JSON text holds
    too_deep,          // code: the nesting depth allowed
    duplicate_key,     // a member given twice in one object
    line_too_long,     // code: the longest line taken, in bytes
    in_archive,        // detail: the member of the archive "path" names, which is only read
};

struct CatalogueProblem {
    std::size_t line = 0;
    std::string field;  // the field (a member of it after a dot), or empty for the line
    Problem problem = Problem::not_json;
    std::string detail;
    unsigned long code = 0;
    int error = 0;  // errno, for cannot_open
    std::string other;  // a second name, for side_is_image and name_clash
};

struct ParsedLine {
    // The values read, for every object; with problems, the fields that
    // have them are left out (and the path is empty when none was read).
    std::optional<CatalogueEntry> entry;
    std::vector<CatalogueProblem> problems;
};

// The longest catalogue line read, and the deepest nesting of arrays and
// objects in one: a line beyond either is refused, so that what a line can
// cost is bounded.
inline constexpr std::size_t CATALOGUE_LINE_LIMIT = 1024 * 1024;
inline constexpr int CATALOGUE_DEPTH_LIMIT = 16;

// Reads line `number` of a catalogue. An empty line (or one of blanks)
// holds no entry and no problem.
ParsedLine parse_catalogue_line(std::string_view line, std::size_t number);

// What the entry does to the header: the request that changes each field
// whose value differs from the header's, the fields it changes, and what
// stands in the way (a text too long for its room with the header's other
// texts, a palette that does not fit the picture). A text given as text is
// already held when the header's bytes are it, or read as the same
// characters (code page 932 has a few characters twice).
struct EntryEdit {
    EditRequest request;
    std::vector<Field> changed;
    std::vector<CatalogueProblem> problems;
};
EntryEdit edit_for_entry(const CatalogueEntry& entry, const Header& header);

// Drops the values of `entry` that its file holds already (every field not
// in `changed`): the edit made from what is left is the same, and a long
// catalogue keeps only what its saves will write.
void keep_only_changed(CatalogueEntry& entry, const std::vector<Field>& changed);

}  // namespace kelvo::pi
