// The members of an archive (LZH, ZIP, tar, 7z, cab and what else libarchive
// reads), walked where they lie: nothing is unpacked to disk, a member is
// read only as far as the caller asks, and an archive inside an archive is
// walked as a folder of it, to a bounded depth. Collections of pictures
// travelled as LZH files, and most are still kept that way.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <time.h>  // timespec

#include "fault/fault.h"
#include "platform/archive_library.h"
#include "platform/file.h"
#include "platform/locale.h"

namespace kelvo::archive {

// How many archives deep a walk goes: the file's own archive is the first.
inline constexpr std::size_t MAX_DEPTH = 4;
// How many archives inside one file's archive a walk opens; a bomb of
// archives inside archives stops there.
inline constexpr std::size_t MAX_NESTED_ARCHIVES = 1024;
// How far into a file an LZH header is looked for, when no archive begins
// at its first byte: a self-extracting program or a transfer header of the
// time comes before it, and LHA tools look as far.
inline constexpr std::size_t LZH_SEARCH_ROOM = 64 * 1024;

// A member, as the archive describes it.
struct Member {
    // The names of the archives inside the file that hold the member, then
    // the member's own name; each as stored: UTF-8, or Shift-JIS bytes as
    // the tools of the time wrote them.
    std::vector<std::string> names;
    std::optional<std::uint64_t> size;  // where the archive says
    std::optional<timespec> modified;
};

// What is wrong with an archive or one of its members: it cannot be read
// (libarchive's reason), a member's name cannot be shown or placed safely,
// an archive lies deeper inside archives than a walk goes, or a file holds
// more archives inside it than a walk opens. The walk names neither the
// archive nor the member: the caller does, as it shows them.
struct Problem {
    enum class Kind { damaged, bad_name, too_deep, too_many };
    Kind kind = Kind::damaged;
    std::string reason;  // damaged: libarchive's words
};

// What the walk met next: a Pi or MAG member to read, or a problem with the
// archive or one of its members (`member.names` then says as far as it got).
struct Finding {
    Member member;
    std::optional<Problem> problem;
};

// A member's first bytes: all of them, or the `limit` asked for when it has
// more (`whole` false).
struct MemberBytes {
    std::vector<std::uint8_t> bytes;
    bool whole = true;
};

// True for a name ending in ".pi" or ".mag", in any letter case.
bool is_picture_name(std::string_view name);

// Why a member's name is not taken: a part that is "..", a path from the
// root, a control character, or bytes that are neither UTF-8 nor Shift-JIS.
// Nothing for a name Kelvo can show and place under a folder.
std::optional<Problem> check_member_name(std::string_view name);

class Walk {
public:
    // The archive in `file`, or nothing where the file holds none Kelvo
    // reads; read through libarchive's functions `api`, whose library must
    // outlive the walk.
    static std::unique_ptr<Walk> open(const platform::ArchiveFunctions& api, platform::File file);
    // The same in memory (the fuzz target); the bytes must outlive the walk.
    static std::unique_ptr<Walk> open(const platform::ArchiveFunctions& api,
                                      std::span<const std::uint8_t> bytes);
    ~Walk();
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    // The next picture member, in the archive's order, or the next problem;
    // nothing at the end. After a problem the walk goes on where it can.
    std::optional<Finding> next();
    // Reads the member next() gave last, from its first byte, as far as
    // `limit` bytes; the problem where the data cannot be read.
    fault::Result<MemberBytes, Problem> read(std::size_t limit);

    struct Level;
    struct Source;

private:
    explicit Walk(const platform::ArchiveFunctions& api);
    static std::unique_ptr<Walk> open_walk(const platform::ArchiveFunctions& api,
                                           const Source& source);
    std::optional<Finding> next_at_top();
    bool enter_member(const Member& member, std::optional<Finding>& finding);

    void stop();

    // libarchive hands names over in this thread's character set: UTF-8
    // while the walk reads.
    platform::Utf8Locale utf8_;
    platform::ArchiveFunctions api_;  // the levels call through this copy
    std::vector<std::unique_ptr<Level>> levels_;
    std::size_t nested_ = 0;  // archives opened inside the file's own
};

}  // namespace kelvo::archive
