// --gallery=DIR: every file found has its picture decoded and gets a card
// in a page that opens in any browser. DIR receives the page's own files,
// each picture as a PNG file and as a thumbnail, and the catalogue of cards.
// A file whose size and modification time are those its card was made from
// is not decoded again; the cards of files no longer found go, with their
// pictures. Nothing is written outside DIR.
//
// Files are looked at on --jobs threads, as --check and --png look at them
// (cli/pictures.h): a file's job is made in the order the run finds it (its
// earlier card looked up), computed on any thread (read, decoded, its two
// PNG files written under their temporary names, its line formatted), and
// delivered in the order found (its card kept or its PNG files given their
// names, its line shown and noted). So DIR, every line and the status are
// those of one job, whatever the number of jobs.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "cli/archive_members.h"
#include "cli/console.h"
#include "cli/faults.h"
#include "cli/long_options.h"
#include "cli/pictures.h"
#include "fault/fault.h"
#include "formats/mag_picture.h"
#include "formats/png.h"
#include "formats/png_file.h"
#include "gallery/catalogue.h"
#include "gallery/thumbnail.h"
#include "platform/byte_stream.h"
#include "platform/file.h"
#include "report/json.h"

namespace kelvo::cli {

// What one file is to be, as decided in its turn. A file with a card of an
// earlier run is opened then, and its card kept where the file is as it was
// (the run's own thread does that, which costs less than a thread's turn);
// a file opened for nothing else goes to its job open.
struct GalleryJob {
    PictureName given;
    std::string key;     // the name its card is kept by (ARCHIVE/MEMBER for a member)
    bool again = false;  // named before in this run: it has its card already
    // Its card of an earlier run, where that card's pictures are still there
    // (the run's own, which it keeps until the file's turn is over).
    const gallery::KeptCard* earlier = nullptr;
    bool kept = false;    // the file is as that card was made from
    std::string picture;  // its pictures' name in DIR's two folders
    std::unique_ptr<platform::File> opened;
    std::optional<platform::FileStatus> status;  // the opened file's
};

// What looking at one file gave, for its turn.
struct GalleryOutcome {
    std::optional<RunFault> fault;  // where the work stopped, after what is below
    bool kept = false;              // the earlier card stands: nothing was decoded
    bool pictures = false;          // the picture was decoded: it has PNG files to write
    std::optional<bool> whole;      // the picture was decoded, whole or not
    std::string line;               // the card's line
    // The folders of DIR the PNG files were begun in (the full picture's,
    // then the thumbnail's), and the files written under their temporary
    // names, waiting for their own.
    unsigned begun = 0;
    std::vector<formats::WrittenPng> pngs;
    formats::PngFileOptions png_options;
};

class Gallery {
public:
    Gallery(Console& console, const LongOptions& options) : console_(console), options_(options) {}

    // Makes DIR where it is missing and reads the cards of an earlier run.
    Result<> start();
    // Makes the card of every name `next` gives, in order, on the run's
    // jobs. `done` is told after each file what failed (nothing, where
    // nothing did) and says whether the run goes on.
    void take_all(const std::function<std::optional<PictureName>()>& next,
                  const std::function<bool(const PictureName&, const std::optional<RunFault>&)>& done);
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
        const platform::File* file = nullptr;         // a file's, not a member's
    };
    GalleryJob make_job(PictureName given);
    void look_at_earlier_card(GalleryJob& job);
    GalleryOutcome compute(const GalleryJob& job);
    std::optional<RunFault> deliver(const GalleryJob& job, GalleryOutcome& outcome);
    void keep(const gallery::KeptCard& card, const std::string& key);
    GalleryOutcome take_file(const GalleryJob& job);
    GalleryOutcome take_member(const GalleryJob& job);
    bool has_picture(std::string_view sub, const std::string& name);
    void folder_of(std::string_view sub, std::string_view name, std::string& folder) const;
    void list_once(const std::string& folder);
    void list_card_folders(std::span<const gallery::NamedCard> cards);
    fault::Result<Made> decode_mag(const std::string& name, Source& source) const;
    fault::Result<Made> decode_pi(const std::string& name, Source& source) const;
    // `original`: the file the card links to.
    GalleryOutcome make_card(const GalleryJob& job, Source source, const std::string& original);
    void write_pictures(const GalleryJob& job, const gallery::DotImage& image,
                        const formats::PngOptions& texts, GalleryOutcome& outcome);
    std::optional<RunFault> place_pictures(const GalleryJob& job, GalleryOutcome& outcome);
    void drop_folders_not_needed();
    Result<> save_text(std::string_view name, const gallery::Pieces& text);
    void drop_gone_cards();
    bool kept_whole_catalogue() const;
    std::string in_folder(std::string_view relative) const;
    unsigned jobs() const;

    Console& console_;
    const LongOptions& options_;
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
    // The pictures in each folder of DIR that an earlier card named, listed
    // once, as the catalogue is read (on its threads, under the mutex).
    std::mutex listed_mutex_;
    std::map<std::string, std::set<std::string, std::less<>>, std::less<>> listed_;
    // The folder (below DIR's pictures and thumbnails) each last looked up,
    // and its listing: the files of one folder mostly come one after another.
    struct LastListing {
        std::string below;
        const std::set<std::string, std::less<>>* names = nullptr;
    };
    std::array<LastListing, 2> last_listed_;
    std::string folder_sought_;  // the run's thread's, for looking a folder up
    // The folders of DIR this run made, on any thread, and those a run of
    // one job would have made: a file's work done ahead of its turn, which
    // never came, leaves none of its own.
    std::mutex folders_mutex_;
    std::vector<std::string> folders_made_;
    std::set<std::string> folders_needed_;
    bool all_whole_ = true;
};

}  // namespace kelvo::cli
