// The JSON form of the reports (--json): one JSON object per file, on one
// line, always UTF-8. Every text from a header is converted from code page
// 932; one that holds bytes that are no valid code page 932 also comes with
// its exact bytes in hex, in a sibling field named after it with "_hex", so
// nothing is lost. The README and the manual page list the fields.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <optional>
#include <vector>

#include <time.h>  // timespec

#include "formats/mag.h"
#include "formats/picture.h"
#include "pi/catalogue.h"
#include "pi/header.h"
#include "pi/reader.h"
#include "platform/file.h"

namespace kelvo::report {

// Where a picture lies inside an archive: "path" is then the archive's, and
// "member" and "member_hex" follow it, and "size" and "mtime" are the
// member's, from the archive.
struct ArchivePlace {
    std::string archive;  // the archive's file name (the line's "path")
    std::string member;   // its names inside the archive, joined by '/', as stored
    std::optional<std::uint64_t> size;
    std::optional<timespec> modified;
};

// Writes the lines straight into one buffer, member by member, without a
// tree of values: a listing of thousands of files costs what its bytes cost.
class JsonWriter {
public:
    // The object for the Pi file found under `path`, as the read left the
    // header and ended, followed by a line feed. A file that is no Pi file
    // or that ends inside its header has null for every header field. The
    // file's size and modification time come from `status` (null where it
    // is missing). The line lives until the next call.
    // `place`, where given, says where in an archive the picture lies.
    const std::string& header_line(const std::string& path,
                                   const std::optional<platform::FileStatus>& status,
                                   const pi::Header& header, const pi::ReadResult& result,
                                   const ArchivePlace* place = nullptr);

    // The object for the MAG header read from the file `path`, followed by a
    // line feed; it lives until the next call.
    const std::string& mag_line(const std::string& path,
                                const std::optional<platform::FileStatus>& status,
                                const formats::MagHeader& mag);

    // The same lines for a picture check (--check, --png), with a "picture"
    // member at the end: how the decode went, or null where nothing was
    // decoded (no Pi file, a plane count other than 4 and 8).
    const std::string& checked_header_line(const std::string& path,
                                           const std::optional<platform::FileStatus>& status,
                                           const pi::Header& header,
                                           const pi::ReadResult& result,
                                           const formats::PictureResult* picture,
                                           const ArchivePlace* place = nullptr);
    const std::string& checked_mag_line(const std::string& path,
                                        const std::optional<platform::FileStatus>& status,
                                        const formats::MagHeader& mag,
                                        const formats::PictureResult* picture,
                                        const ArchivePlace* place = nullptr);
    // The outcome of a catalogue's line for the file `path`: `result` as
    // given ("saved", "unchanged", "failed", "would_save"), the fields that
    // changed or would, and what went wrong (UTF-8), or null. Followed by a
    // line feed; it lives until the next call.
    const std::string& result_line(const std::string& path, std::string_view result,
                                   const std::vector<pi::Field>& changed,
                                   const std::optional<std::string>& message);

private:
    std::string line_;
};

// A modification time as RFC 3339 in UTC with nanoseconds
// ("2024-05-06T07:08:09.123456789Z"); nothing for a time before the year 0
// or after 9999, which the form cannot hold.
// Made in place: a listing writes one for every file.
struct Rfc3339 {
    std::array<char, 30> text;
    std::string_view view() const { return {text.data(), text.size()}; }
};
std::optional<Rfc3339> rfc3339_utc(const timespec& time);

// Appends `utf8` (valid UTF-8) as a JSON string: quotes, backslashes, the C0
// controls, DEL and the C1 controls escaped, everything else as it is.
void append_json_string(std::string& out, std::string_view utf8);

}  // namespace kelvo::report
