// The pictures inside an archive, as a run takes them: each Pi or MAG member
// under the name ARCHIVE/MEMBER, read as far as the run needs (the header
// for a listing, the picture for --check and --png), and each problem of the
// archive as a fault that names it. Archives are only read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "cli/faults.h"
#include "platform/archive_library.h"
#include "text/encoding.h"

namespace kelvo::cli {

// What a listing reads of a member: far more than any header of the time.
inline constexpr std::size_t HEADER_ROOM = 256 * 1024;
// What a check reads of one: far more than any picture of the time, and
// little enough that a run stays small whatever the archive claims.
inline constexpr std::size_t PICTURE_ROOM = 4 * 1024 * 1024;

// A member read as far as the run needs.
struct ArchiveMember {
    std::string archive;  // the archive's file name, as found
    archive::Member member;
    std::vector<std::uint8_t> bytes;
    bool whole = true;  // bytes holds all of the member
};

// The member's names as the user's side shows them, behind the archive's:
// "ARCHIVE/INNER.LZH/MEMBER", each part Shift-JIS bytes or UTF-8 as the
// encoding wants, so that the whole is one or the other.
std::string shown_member_name(const std::string& archive, const std::vector<std::string>& names,
                              text::Encoding encoding);

// The member's names inside the archive, joined by '/', as stored.
std::string member_path(const archive::Member& member);

struct MemberFound {
    std::string shown;  // ARCHIVE/MEMBER
    std::optional<ArchiveMember> member;
    std::optional<RunFault> fault;  // naming `shown`
};

class ArchiveMembers {
public:
    // `pictures`: the run checks pictures (MAG members too, each read whole)
    // instead of listing Pi headers.
    ArchiveMembers(text::Encoding encoding, bool pictures)
        : encoding_(encoding), pictures_(pictures) {}

    // Opens the file `name` as an archive; false where it holds none. The
    // first call loads libarchive; where it cannot be loaded, every file
    // taken for an archive is reported as one that cannot be read.
    bool start(const std::string& name);
    // The next member or problem of the archive started last; nothing at
    // its end.
    std::optional<MemberFound> next();

private:
    std::optional<MemberFound> take(archive::Finding finding);
    fault::Result<archive::MemberBytes, archive::Problem> read_header_part();
    const platform::ArchiveFunctions* library();

    text::Encoding encoding_;
    bool pictures_;
    std::string archive_;
    // Loaded on first need, and only tried once; it outlives the walk.
    std::optional<fault::Result<std::unique_ptr<platform::ArchiveLibrary>, platform::LibraryError>>
        library_;
    std::optional<MemberFound> unloaded_;  // the file started last, where the library is missing
    std::unique_ptr<archive::Walk> walk_;
};

}  // namespace kelvo::cli
