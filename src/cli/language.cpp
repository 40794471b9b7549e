/*
 * Puts the program's fixed texts into the user's language through the message catalogue, by two
 * paths. `spoken` starts from a text's Shift-JIS bytes, finds its English in a table built once
 * from the usage lines, the long option lines and the pairs in `SAID`, and translates that. The
 * two `said` functions start from the English itself, so they need no table; they translate only
 * where the style has a language, then put the values in through `filled`. `spoken` knows a text
 * only if it is in one of those three sources, so a new Shift-JIS text needs its entry there.
 */
#include "cli/language.h"

#include <cstddef>
#include <unordered_map>

#include "cli/texts.h"
#include "platform/messages.h"
#include "report/texts.h"

namespace kelvo::cli {

namespace {

using texts::english;

// A text and the English by which the catalogue knows it.
struct Known {
    // Borrowed, as the table's `string_view` keys are: the texts must outlive the table, which
    // lasts until the program ends.
    const char* english;
    // Set for the first usage line alone; in other entries a "%s" is left for the caller to fill.
    bool takes_version = false;  // the English's "%s" is the version
};

// One of Kelvo's Shift-JIS texts and its English. The English keeps the
// text's conversions in their order, since both are filled from the same
// arguments.
struct Said {
    // Compared whole, byte for byte, line end and conversions included, so a text must be looked
    // up before its values are put in.
    const char* sjis;
    // The key handed to the catalogue: a change of wording here has to be made there too, or the
    // translation is no longer found.
    const char* english;
};

// The messages of the command line, the words of the reports and the
// lines of a picture check. (The usage text and the long options are
// known by cli/texts.h's own tables.)
constexpr Said SAID[] = {
    {texts::OPTION_ERROR, english("%s: invalid option (-? or - shows the usage)\n")},
    {texts::NO_FILE_NAME, english("%s: no file name given\n")},
    {texts::UNKNOWN_LONG_OPTION, english("%s: unknown option %s (--help lists them)\n")},
    {texts::UNKNOWN_LONG_OPTION_NEAR, english("%s: unknown option %s; did you mean %s?\n")},
    {texts::LONG_OPTION_WITHOUT_VALUE, english("%s: %s needs a value (%s)\n")},
    {texts::LONG_OPTION_WITH_VALUE, english("%s: %s takes no value (%s)\n")},
    {texts::LONG_OPTION_BAD_VALUE, english("%s: %s: bad value %s (%s)\n")},
    {texts::WAIT_SECONDS_WANTED, english("a number of seconds from 0 to 86400")},
    {texts::JOBS_WANTED, english("a number of threads from 1 to 64")},
    {texts::FILE_NOT_FOUND, english("no file matches '%s'\n")},
    {texts::OUT_OF_MEMORY, english("out of memory\n")},
    {texts::CONFIRM_PROMPT, english("Save the change (Y or N)? ")},
    {texts::CANNOT_WRITE_OUTPUT, english("%s: cannot write to standard output: %s\n")},
    {texts::UNREPRESENTABLE,
     english("%s: %s: the character %s (U+%s) is not in Shift-JIS (code page 932) and cannot "
             "be saved\n")},
    {texts::JSON_WITH_EDIT, english("%s: --json cannot be used with options that change the header\n")},
    {texts::LABEL_BEFORE, english("before")},
    {texts::LABEL_AFTER, english("after")},
    {texts::WAITING_FOR_LOCK,
     english("%s is in use by another Kelvo; waiting up to %s seconds for it to finish\n")},
    {texts::WAIT_RAN_OUT, english("%s is still in use by another Kelvo; not changed\n")},
    {texts::NAME_CLASH, english("%s not changed: %s uses the same %s\n")},
    {texts::SIDE_IS_IMAGE, english("%s is the same file as %s; not changed\n")},
    {texts::CANNOT_OPEN, english("\ncannot open '%s'\n")},
    {texts::CANNOT_WRITE, english("cannot write '%s'\n")},
    {texts::UNEXPECTED_EOF, english("unexpected end of file\n")},
    {texts::CANNOT_RENAME, english("cannot rename '%s' to '%s'\n")},
    {texts::IN_USE, english("%s is being written by another Kelvo\n")},
    {texts::NOT_MAG, english("%s is not a MAG file\n")},
    {texts::RGB_TOO_SHORT, english("the .RGB file given is shorter than 48 bytes\n")},
    {texts::PALETTE_MISMATCH, english("the palette does not fit the number of planes\n")},
    {texts::IMAGE_CHANGED, english("%s changed after it was read; not saved\n")},
    {texts::UNEXPECTED_EOF_IN, english("%s: unexpected end of file\n")},
    {texts::CANNOT_OPEN_BECAUSE, english("cannot open '%s': %s\n")},
    {texts::NOT_A_FILE, english("'%s' is not a regular file (%s)\n")},
    {texts::NAMES_ON_STANDARD_INPUT,
     english("%s: --files0-from=- reads the names from standard input, so a change needs -z or "
             "-z0\n")},
    {texts::PICTURE_WITH_EDIT,
     english("%s: --check and --png cannot be used with header changes or -r\n")},
    {texts::PNG_EXISTS, english("%s exists; not written (--overwrite replaces it)\n")},
    {texts::PNG_WRITTEN_TWICE,
     english("%s and %s would both be written to %s; the second is not written\n")},
    {texts::PNG_OUTSIDE, english("the PNG of %s would lie outside %s; not written\n")},
    {texts::FOLDER_UNWRITABLE, english("cannot write to %s (%s)\n")},
    {texts::PNG_TOO_LARGE, english("%s has %s dots, too many for a PNG; not written\n")},
    {texts::PNG_SHAPE_KEPT,
     english("%s: dots of %s:%s cannot be made square by repeating rows or columns; their shape "
             "is given in pHYs only\n")},
    {texts::APPLY_WITH_OTHER,
     english("%s: --apply cannot be used with file names, --json, options that change the "
             "header, or -r\n")},
    {texts::DRY_RUN_ALONE, english("%s: --dry-run needs --apply\n")},
    {texts::IGNORE_DIGITAL8, english("not a 16-colour picture; -8 is ignored\n")},
    {texts::SKIP_RGB_LOAD, english("not a 16-colour picture; the .RGB file is not loaded\n")},
    {texts::ARCHIVE_DAMAGED, english("%s: cannot read the archive (%s)\n")},
    {texts::ARCHIVE_BAD_NAME, english("%s: a name in the archive cannot be used; passed over\n")},
    {texts::ARCHIVE_TOO_DEEP, english("%s: archives nested too deep; passed over\n")},
    {texts::ARCHIVE_TOO_MANY,
     english("%s: too many archives inside the archive; the rest are passed over\n")},
    {texts::MEMBER_TOO_LARGE, english("%s: a file in the archive is too large; not read\n")},
    {texts::ARCHIVE_READ_ONLY, english("%s: archives are only read; not changed\n")},

    // The detailed blocks of -l: plain labels, the values where they were;
    // the user name and the comment begin in one column.
    {report::texts::DETAIL_TITLE, english("%6s  %-34s (header %3d bytes)\n")},
    {report::texts::DETAIL_SIZE,
     english("    Size: %4d*%-4d %3d colours  Dot ratio %2d:%-2d  Saver: %-4s\n")},
    {report::texts::DETAIL_MACHINE, english("    %-21s %s (%d bytes)\n")},
    {report::texts::DETAIL_USER, english("    User name: %s\n")},
    {report::texts::DETAIL_COMMENT, english("    Comment:   %s\n")},
    {report::texts::DETAIL_NO_COMMENT, english("    No comment\n")},
    {report::texts::DETAIL_HIDDEN, english("    Hidden comment: %s\n")},
    {report::texts::MACHINE_INFO_NONE, english("no machine data")},
    {report::texts::MACHINE_INFO_UNKNOWN, english("unknown machine data")},
    {report::texts::MACHINE_INFO_START, english("start point")},
    {report::texts::PALETTE_PRESENT, english("own palette")},
    {report::texts::DEFAULT_PALETTE, english("default palette")},
    {report::texts::MAG_RATIO, english("    Dot ratio %d:%d")},
    {report::texts::MAG_SIZE, english("  Size %d*%d")},
    {report::texts::MAG_BASE, english("  Origin (%d,%d)")},
    {report::texts::MAG_COLORS_16, english(" 16 colours")},
    {report::texts::MAG_COLORS_256, english("256 colours")},

    // What a header's diagnostic line says.
    {report::texts::NOT_PI, english("not a Pi file")},
    {report::texts::ZERO_IN_COMMENT, english("a zero byte inside the comment")},
    {report::texts::COMMENT_TOO_LONG, english("comment too long")},
    {report::texts::HIDDEN_TOO_LONG, english("hidden comment too long")},
    {report::texts::ODD_PLANES, english("a Pi file of neither 16 nor 256 colours?")},
    {report::texts::MACHINE_INFO_TOO_LONG, english("too much machine data")},

    // The lines of a picture check; "whole" is padded to the width of
    // "damaged", so that the counts line up.
    {report::texts::PICTURE_WHOLE, english(" : whole    %d/%d rows\n")},
    {report::texts::PICTURE_DATA_END, english(" : damaged  %d/%d rows  %s ends at offset %d\n")},
    {report::texts::PICTURE_SECTION_OUTSIDE,
     english(" : damaged  %d/%d rows  %s lies outside the file\n")},
    {report::texts::PICTURE_COPY_OUTSIDE,
     english(" : damaged  %d/%d rows  copies from outside the rows decoded so far\n")},
    {report::texts::PICTURE_BAD_SIZE,
     english(" : damaged  the right or bottom edge comes before the left or top edge\n")},
    {report::texts::PICTURE_UNREADABLE, english(" : damaged  %s\n")},
    {report::texts::HEADER_ENDS_EARLY, english("unexpected end of file")},
    {report::texts::SECTION_PI_DATA, english("the picture data")},
    {report::texts::SECTION_HEADER, english("the header")},
    {report::texts::SECTION_FLAG_A, english("flag A")},
    {report::texts::SECTION_FLAG_B, english("flag B")},
    {report::texts::SECTION_PIXELS, english("the pixel data")},
};

using Table = std::unordered_map<std::string_view, Known>;

// `emplace` keeps the first entry for a key, so where two sources hold the same bytes, usage lines
// win over option lines, and those over `SAID`. Two messages with identical Shift-JIS bytes
// therefore share one English.
Table known_texts() {
    Table table;
    // The two arrays are paired by index: `USAGE_ENGLISH` must have an entry for each usage line,
    // in the same order.
    for (std::size_t i = 0; i < texts::USAGE_LINES.size(); ++i) {
        table.emplace(texts::USAGE_LINES[i], Known{texts::USAGE_ENGLISH[i], i == 0});
    }
    // These lines serve as their own English: the same string is the key looked up and the text
    // translated.
    for (const char* line : texts::LONG_OPTION_LINES) table.emplace(line, Known{line});
    for (const Said& said : SAID) table.emplace(said.sjis, Known{said.english});
    return table;
}

// The template's "%s" filled with the values in order.
std::string filled(std::string_view shown, std::initializer_list<std::string_view> values) {
    // Built in one pass from left to right, without looking again at what was put in: a file name
    // that itself contains "%s" comes out unchanged and takes no value. With "%s: unexpected end
    // of file\n" and "A.MAG", the first round appends an empty stretch and the name and moves `at`
    // to 2; the second finds no mark and appends the rest.
    std::string out;
    auto next = values.begin();
    for (std::size_t at = 0; at < shown.size();) {
        // Only a plain "%s" counts as a mark; other conversions are copied as they stand. A
        // translation must thus keep its "%s" in the order of the values.
        const std::size_t mark = shown.find("%s", at);
        // With the values used up, the rest is copied whole, any further "%s" included; values
        // beyond the last mark are dropped.
        if (mark == std::string_view::npos || next == values.end()) {
            out.append(shown.substr(at));
            break;
        }
        out.append(shown.substr(at, mark - at)).append(*next++);
        at = mark + 2;
    }
    return out;
}

}  // namespace

std::string said(const text::Style& style, const char* english,
                 std::initializer_list<std::string_view> values) {
    // `style.templates` is followed without a check, so it must be set even for a style that
    // speaks no language.
    const bool speaks = style.templates->has_language();
    return filled(speaks ? platform::translated(english) : english, values);
}

// `count` only picks the form, while `shown_count` is what gets printed, so the caller may format
// the number but must keep the two in agreement.
std::string said(const text::Style& style, texts::Counted english, std::size_t count,
                 std::string_view shown_count) {
    // The English rule: 1 takes `one`, and anything else, 0 included, takes `many`.
    const char* shown = count == 1 ? english.one : english.many;
    // Replaces the choice just made, since a language may divide counts differently; both English
    // forms and the count itself go to the catalogue.
    if (style.templates->has_language()) shown = platform::translated(english.one, english.many, count);
    // One value is given, so a second "%s" in the text would stay in the result.
    return filled(shown, {shown_count});
}

std::optional<std::string> spoken(std::string_view text) {
    // Built on the first call and constant afterwards; C++ makes that first building safe between
    // threads, and later lookups need no lock.
    static const Table table = known_texts();
    const auto found = table.find(text);
    // An unknown text gives nothing, not an empty string, so the caller can tell the two apart.
    if (found == table.end()) return std::nullopt;
    // Translated anew at each call, as the table holds only English. The copy lets the version be
    // put in without touching the catalogue's text.
    std::string shown = platform::translated(found->second.english);
    if (found->second.takes_version) {
        // A translation may leave the version out; without this test, `replace` at `npos` would
        // throw.
        if (const std::size_t at = shown.find("%s"); at != std::string::npos) {
            shown.replace(at, 2, texts::VERSION_NUMBER);
        }
    }
    return shown;
}

}  // namespace kelvo::cli
