// --check and --png: every file found has its picture decoded, and gets one
// line saying whether it is whole (or, with --json, a "picture" member);
// --png writes it as DIR/NAME.png on the way. Nothing else is written: no
// header is changed and no ".RGB" file made.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "cli/archive_members.h"
#include "cli/console.h"
#include "cli/long_options.h"
#include "cli/faults.h"
#include "formats/picture.h"
#include "formats/mag_picture.h"
#include "formats/png_file.h"
#include "names/open.h"
#include "pi/header.h"
#include "pi/reader.h"
#include "platform/byte_stream.h"
#include "platform/file.h"
#include "report/json.h"

namespace kelvo::cli {

class Pictures {
public:
    Pictures(Console& console, const LongOptions& options, report::JsonWriter& json_writer)
        : console_(console), options_(options), json_writer_(json_writer) {}

    // A file the run found: a Pi file, or, where names are taken as they are
    // given (--literal, --files0-from, --recursive), a MAG file by its
    // signature. What stood in the way of this file, if anything. `place`
    // is where a walk found it (names::open_file).
    Result<> take_file(const std::string& name, const names::Place& place = std::nullopt);
    // A file the MAG listing found ("-lmNAME" without Pi file names).
    Result<> take_mag_file(const std::string& name);
    // A member of an archive, shown as `name` (ARCHIVE/MEMBER), read whole:
    // a Pi or MAG picture by its signature.
    Result<> take_member(const std::string& name, const ArchiveMember& member);

    // Every file so far was a picture, and whole.
    bool all_whole() const { return all_whole_; }

private:
    Result<> take_mag_file(const std::string& name, platform::File& file);
    // For --json: the file's `status`, or the `place` in an archive where
    // the picture lies.
    Result<> take_pi(const std::string& name, platform::ByteStream& input,
                     const std::optional<platform::FileStatus>& status,
                     const report::ArchivePlace* place);
    Result<> take_mag(const std::string& name, platform::ByteStream& input,
                      const formats::MagSource& source,
                      const std::optional<platform::FileStatus>& status,
                      const report::ArchivePlace* place);
    std::optional<platform::FileStatus> status_for_json(const platform::File& file) const;
    // Decodes the picture, into DIR/NAME.png where --png asks for it.
    Result<formats::PictureResult> decode(const std::string& name,
                                          const formats::PictureFormat& format,
                                          const std::string& comment_sjis,
                                          const formats::Decode& decoding);
    // The header's diagnostics, and the check line of a picture that is not
    // `decodable`.
    void show_check_diagnostics(const std::string& name, const pi::ReadResult& read,
                                bool decodable);
    void found(const std::string& name, std::uint32_t height, const formats::PictureResult& result);
    bool by_signature() const;

    Console& console_;
    const LongOptions& options_;
    report::JsonWriter& json_writer_;
    pi::Header header_;  // the header of the Pi file at hand
    // Every PNG file written so far, and the image it was written from: two
    // images of one name never write the same file in one run.
    std::map<std::string, std::string> written_;
    bool all_whole_ = true;
};

}  // namespace kelvo::cli
