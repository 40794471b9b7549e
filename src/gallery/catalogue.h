// What a gallery folder holds besides its page: for every picture a card,
// kept as the picture's --json line with a "gallery" member (where its PNG
// and thumbnail are and how to show them); the line's own "size" and
// "mtime" are what the card was made from. The lines are kept in
// catalogue.jsonl, and catalogue.js hands the same lines to the page, which
// cannot read a file beside it from file://.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <time.h>  // timespec

#include "formats/picture.h"

namespace kelvo::gallery {

inline constexpr std::string_view CATALOGUE_LINES = "catalogue.jsonl";
inline constexpr std::string_view CATALOGUE_SCRIPT = "catalogue.js";
inline constexpr std::string_view PICTURES_FOLDER = "pictures";
inline constexpr std::string_view THUMBNAILS_FOLDER = "thumbnails";

// The name a file found as `path` has inside each of the gallery's folders
// (`path` + ".png", relative): "." parts and leading '/' dropped, and a ".."
// part written "%2E%2E", so that no name leads out of the folder.
std::string picture_name(std::string_view path);

// A relative name or link as a URL path: every byte but letters, digits,
// "-._~" and '/' written %XX.
std::string url_of(std::string_view name);

// The link from the folder `from` to the file `to`, both absolute (their
// ".." parts taken as they read), as "../" steps and names.
std::string relative_link(std::string_view from, std::string_view to);

// A time as RFC 3339 in UTC, with nanoseconds: 2026-12-31T04:33:25.123456789Z
// (empty for a year outside 0 to 9999, which the form cannot hold).
std::string rfc3339(const timespec& time);

// The time that rfc3339() writes as `text`, or nothing for a text that is
// not the form it writes.
std::optional<timespec> parse_rfc3339(std::string_view text);

// Where a card's files are and what they were made from.
struct Card {
    std::string picture;    // relative name of the full PNG in the folder
    std::string thumbnail;  // relative name of the thumbnail in the folder
    std::string original;   // link to the file itself, from the folder
    std::uint32_t thumbnail_width = 0, thumbnail_height = 0;
    // Whole numbers by which the PNG's dots are widened and heightened to
    // show their shape (2:1 dots: 1 and 2).
    std::uint32_t dot_width = 1, dot_height = 1;
    // The colours drawn, red, green, blue each, where they are not the
    // header's palette as it stands (none kept, or 16 colours widened).
    std::vector<std::uint8_t> palette;
};

// `json_line`, a --json line ending in "}\n", with the card's "gallery"
// member added at its end.
std::string card_line(std::string_view json_line, const Card& card);

// A card line of an earlier run, by the file it was made for.
struct KeptCard {
    std::string_view line;   // as it stands in catalogue.jsonl, line feed included
    std::uint64_t size = 0;  // the line's "size" and "mtime"
    std::string mtime;
    // "mtime" as a time, where the text is exactly what rfc3339() makes of
    // it: a file's time is then compared as numbers, not written out.
    std::optional<timespec> modified;
    std::string picture, thumbnail;
    bool whole = false;  // its picture was decoded whole
};

// The card lines of catalogue.jsonl by the exact bytes of the file's name
// ("path", or "path_hex" where it is there; for a member of an archive, a
// '/' and its own name, "member" or "member_hex", behind it). Lines that are
// no card, or not whole JSON, are passed over, so that a damaged catalogue
// costs only its pictures being made again; so is a last line cut short of
// its line feed. The cards point into `catalogue`, which must outlive them.
// A large catalogue is read on up to `jobs` threads, a share of its lines
// each; the cards are the same for any number of jobs. `seen`, where
// given, is shown the cards of each share of lines on the thread that read
// them, so that what the caller wants to know of them is found there too.
using NamedCard = std::pair<std::string, KeptCard>;
using CardsSeen = std::function<void(std::span<const NamedCard>)>;
std::map<std::string, KeptCard> read_cards(std::string_view catalogue, unsigned jobs = 1,
                                           const CardsSeen& seen = {});

// True for a relative name that stays inside its folder: no leading '/',
// no empty, "." or ".." part.
bool inside_name(std::string_view name);

// A text as the pieces it is made of, in order: the catalogue's own lines,
// kept where they are, are not copied to be compared or written.
using Pieces = std::vector<std::string_view>;

// catalogue.js: the card lines (each ending in a line feed) as one array
// set for the page, in pieces of the lines and of its own.
Pieces catalogue_script(const Pieces& lines);

// Whole-number factors that show dots of ratio v:h at their shape (1 and 1
// for square dots, and for ratios that are no whole multiple).
void dot_factors(const formats::PictureFormat& format, std::uint32_t& width, std::uint32_t& height);

}  // namespace kelvo::gallery
