// --gallery=DIR: every file found has its picture decoded and gets a card
// in a page that opens in any browser. DIR receives the page's own files,
// each picture as a PNG file and as a thumbnail, and the catalogue of cards.
// A file whose size and modification time are those its card was made from
// is not decoded again; the cards of files no longer found go, with their
// pictures. Nothing is written outside DIR.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/archive_members.h"
#include "cli/console.h"
#include "cli/faults.h"
#include "cli/long_options.h"
#include "fault/fault.h"
#include "formats/mag_picture.h"
#include "formats/png.h"
#include "gallery/catalogue.h"
#include "gallery/thumbnail.h"
#include "names/open.h"
#include "platform/byte_stream.h"
#include "platform/file.h"
#include "report/json.h"

namespace kelvo::cli {

class Gallery {
public:
    Gallery(Console& console, const LongOptions& options, report::JsonWriter& json_writer)
        : console_(console), options_(options), json_writer_(json_writer) {}

    // Makes DIR where it is missing and reads the cards of an earlier run.
    Result<> start();
    // A file the run found (a MAG file known by its signature, whatever its
    // name), or one the MAG listing found.
    // `place` is where a walk found it (names::open_file).
    Result<> take_file(const std::string& name, const names::Place& place = std::nullopt);
    Result<> take_mag_file(const std::string& name);
    // A picture inside an archive, found as ARCHIVE/MEMBER (`name`).
    Result<> take_member(const std::string& name, const ArchiveMember& member);
    // Writes the page and the catalogue, and removes what cards are gone.
    Result<> finish();

    // Every file so far was a picture, and whole.
    bool all_whole() const { return all_whole_; }

private:
    struct Made;
    // Where a picture's bytes are read from, and what its line says of them.
    struct Source {
        platform::ByteStream& input;
        std::optional<formats::MagSource> mag;  // a MAG picture's bytes
        std::optional<platform::FileStatus> status;
        const report::ArchivePlace* place = nullptr;  // a member's
    };
    Result<> take(const std::string& name, bool mag_only, const names::Place& place);
    bool keep_card(const std::string& name, std::uint64_t size, const timespec& modified);
    bool has_picture(std::string_view folder, const std::string& name);
    fault::Result<Made> decode_mag(const std::string& name, Source& source);
    Made decode_pi(const std::string& name, Source& source);
    // `original`: the file the card links to.
    Result<> make_card(const std::string& name, Source source, const std::string& original);
    Result<> save_pictures(const std::string& name, const gallery::DotImage& image,
                           const formats::PngOptions& texts, gallery::Card& card);
    Result<> save_text(std::string_view name, const gallery::Pieces& text);
    void drop_gone_cards();
    bool kept_whole_catalogue() const;
    std::string in_folder(std::string_view relative) const;

    Console& console_;
    const LongOptions& options_;
    report::JsonWriter& json_writer_;
    std::string folder_;           // DIR, as given
    std::string folder_absolute_;  // DIR from the root, for the links to the originals
    std::string current_;          // the current folder
    std::string earlier_lines_;     // catalogue.jsonl as the run found it,
    bool catalogue_found_ = false;  // where there was one
    std::map<std::string, gallery::KeptCard> earlier_;  // its cards, by the file's name
    std::deque<std::string> made_;  // the card lines this run made
    gallery::Pieces lines_;         // this run's card lines, kept or made, in order
    std::map<std::string, std::string> written_;        // PNG name, and the file it shows
    std::set<std::string> taken_;                       // every name that has its card
    // The pictures in each folder of DIR that an earlier card named, listed once.
    std::map<std::string, std::set<std::string, std::less<>>> listed_;
    bool all_whole_ = true;
};

}  // namespace kelvo::cli
