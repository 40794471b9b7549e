// --check and --png: every file found has its picture decoded, and gets one
// line saying whether it is whole (or, with --json, a "picture" member);
// --png writes it as DIR/NAME.png on the way. Nothing else is written: no
// header is changed and no ".RGB" file made.
//
// Files are looked at on --jobs threads (platform/ordered_pool.h): a file's
// job is made in the order the run finds it (its PNG's name decided), then
// computed on any thread (read, decoded, its PNG written under its
// temporary name, its lines formatted), and delivered in the order found
// (lines shown, PNG given its name, the status noted). So every line, every
// PNG name and the status are those of one job, whatever the number of jobs.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "cli/archive_members.h"
#include "cli/console.h"
#include "cli/long_options.h"
#include "fault/fault.h"
#include "formats/mag_picture.h"
#include "formats/picture.h"
#include "formats/png_file.h"
#include "formats/png_place.h"
#include "names/open.h"
#include "pi/reader.h"
#include "platform/byte_stream.h"
#include "platform/file.h"
#include "report/json.h"

namespace kelvo::cli {

// A name as the folder that holds it and the name in there, so that two
// spellings of one folder ("x.pi", "./x.pi") give one key.
using NameKey = std::pair<platform::FileId, std::string>;

// A name given to a --check or --png run, or what was met instead of one.
struct PictureName {
    std::string name;
    std::optional<RunFault> fault;
    bool mag = false;  // found by the MAG listing: a MAG file whatever its bytes
    bool name_failed = false;  // `fault` is a name's or a folder's, not a file's
    // How many bytes of `name` are the folder argument a --recursive walk
    // found it under (0 for every other name): its PNG keeps the path below.
    std::size_t root = 0;
    names::Place place;  // where a walk found it (names::open_file)
    // A member of an archive (`name` is ARCHIVE/MEMBER), read whole: a Pi or
    // MAG picture by its signature, never its PNG's own file.
    std::optional<ArchiveMember> member;
};

// A picture's texts as its header stores them (Shift-JIS), for its PNG.
struct PictureTexts {
    std::string comment;
    std::string author;    // the user name
    std::string software;  // the saver's or machine's name
};

// What one file is to be, as decided in its turn: where its PNG goes (or
// why it gets none), and the names it touches, so that two jobs that touch
// one name never run at once.
struct PictureJob {
    PictureName given;
    std::optional<std::string> png;  // the PNG file's path, where --png asks for one
    std::string png_below;           // the folders inside the --png folder on its way
    // The names of files this job reads or writes (the picture, its PNG and
    // the PNG's temporary name) as (folder, name in it).
    std::vector<NameKey> touches;
};

// What looking at one file gave: what to show (lines, table rows, messages,
// the summary's counts) before its PNG takes its name and after, done on the
// run's own thread in the order found; the PNG waiting for its name; and how
// the file ended.
struct PictureOutcome {
    std::vector<std::function<void()>> before;
    std::vector<std::function<void()>> after;
    std::optional<formats::WrittenPng> png;
    formats::PngFileOptions png_options;  // as it was written, for its placing
    bool png_tried = false;  // the picture was to be written (its header was read)
    std::string note;        // what --square-dots could not do, behind the lines
    std::optional<RunFault> fault;
    bool whole = false;
};

// The threads a run looks at pictures on: --jobs, or one for each CPU the
// run may use, and no more than its descriptors serve where each picture
// in flight holds `descriptors` of them.
unsigned jobs_for(const LongOptions& options, std::size_t descriptors);

class Pictures {
public:
    Pictures(Console& console, const LongOptions& options) : console_(console), options_(options) {}

    // Looks at every name `next` gives, in order, on the run's jobs.
    // `done` is told after each file what failed (nothing, where nothing
    // did) and says whether the run goes on.
    void take_all(const std::function<std::optional<PictureName>()>& next,
                  const std::function<bool(const PictureName&, const std::optional<RunFault>&)>& done);

    // Every file so far was a picture, and whole.
    bool all_whole() const { return all_whole_; }

private:
    PictureJob make_job(PictureName given);
    std::optional<formats::PngPlace> place_of(const PictureName& given,
                                              const std::optional<platform::FileId>& folder);
    bool shares_its_stem(const std::string& name);
    PictureOutcome compute(const PictureJob& job) const;
    std::optional<RunFault> deliver(const PictureJob& job, PictureOutcome& outcome);

    // The picture from `input`; `file` is its own file (none for a member of
    // an archive), `status` its size and time for --json, `place` where in
    // an archive it lies.
    struct Source {
        const platform::File* file = nullptr;
        std::optional<platform::FileStatus> status;
        const report::ArchivePlace* place = nullptr;
    };
    void take_member(const PictureJob& job, PictureOutcome& outcome) const;
    void take_pi(const PictureJob& job, platform::ByteStream& input, const Source& from,
                 PictureOutcome& outcome) const;
    void take_mag(const PictureJob& job, platform::ByteStream& input,
                  const formats::MagSource& source, const Source& from,
                  PictureOutcome& outcome) const;
    // Decodes the picture, into its PNG file where --png asks for it.
    fault::Result<formats::PictureResult> decode(const PictureJob& job, const platform::File* file,
                                                 const formats::PictureFormat& format,
                                                 const PictureTexts& texts,
                                                 const formats::Decode& decoding, bool repeatable,
                                                 PictureOutcome& outcome) const;
    bool is_large(const formats::PictureFormat& format) const;
    // The header's diagnostics, and the check line of a picture that is not
    // `decodable` (run in the file's turn).
    void show_check_diagnostics(const std::string& name, const pi::ReadResult& read,
                                bool decodable) const;
    void found(const PictureJob& job, std::uint32_t height, const formats::PictureResult& result,
               PictureOutcome& outcome) const;
    formats::PngFileOptions png_options(const PictureJob& job, const platform::File* file,
                                        const PictureTexts& texts) const;
    bool by_signature() const;
    unsigned jobs() const;

    Console& console_;
    const LongOptions& options_;
    // Every PNG file written so far, and the image it was written from: two
    // images of one name never write the same file in one run.
    std::map<std::string, std::string> written_;
    // Every PNG path given out so far, and the picture's folder and name:
    // a second picture of that folder that maps to it keeps its extension.
    std::map<std::string, std::pair<std::optional<platform::FileId>, std::string>> placed_;
    // The folder of a --recursive walk looked at last, and the stems of its
    // pictures that more than one picture there has (A.PI and A.MAG).
    std::string stems_folder_;
    std::set<std::string> shared_stems_;
    bool all_whole_ = true;
};

}  // namespace kelvo::cli
