#include "cli/archive_members.h"

#include <algorithm>  // min
#include <utility>

#include "names/chars.h"
#include "names/names.h"
#include "pi/header.h"
#include "pi/reader.h"
#include "platform/byte_stream.h"
#include "platform/file.h"

namespace kelvo::cli {

namespace {

// One part of a shown name in the encoding: UTF-8 parts stay so in UTF-8
// and go to code page 932 for Shift-JIS, where they can; Shift-JIS parts
// the other way round.
std::string shown_part(const std::string& part, text::Encoding encoding) {
    const bool utf8 = names::rule_of(part) == names::TextRule::utf8;
    if (encoding == text::Encoding::utf8) return utf8 ? part : text::from_cp932(part).utf8;
    if (!utf8 || names::is_ascii(part)) return part;
    text::Encoded encoded = text::to_cp932(part);
    return encoded.unrepresentable ? part : std::move(encoded.cp932);
}

// A listing reads this much of a member first: most headers of the time fit.
constexpr std::size_t FIRST_READ = 4096;

// The bytes hold a Pi header that does not end early (or no Pi header at all).
bool holds_whole_header(const std::vector<std::uint8_t>& bytes) {
    pi::Header header;
    platform::ByteStream input{std::span<const std::uint8_t>(bytes)};
    return pi::read_pi_header(header, {}, input).end != pi::ReadEnd::READ_EARLY_END;
}

// The problem as the run's fault, naming the archive or member as shown.
RunFault fault_of(const archive::Problem& problem, std::string shown) {
    using Kind = archive::Problem::Kind;
    switch (problem.kind) {
        case Kind::damaged:
            return ArchiveDamaged{std::move(shown), problem.reason};
        case Kind::bad_name:
            return ArchiveBadName{std::move(shown)};
        case Kind::too_deep:
            return ArchiveTooDeep{std::move(shown)};
        case Kind::too_many:
            return ArchiveTooMany{std::move(shown)};
    }
    return ArchiveDamaged{std::move(shown), problem.reason};
}

}  // namespace

std::string shown_member_name(const std::string& archive, const std::vector<std::string>& names,
                              text::Encoding encoding) {
    std::string shown = shown_part(archive, encoding);
    for (const std::string& name : names) {
        shown += '/';
        shown += shown_part(name, encoding);
    }
    return shown;
}

std::string member_path(const archive::Member& member) {
    std::string path;
    for (const std::string& name : member.names) {
        if (!path.empty()) path += '/';
        path += name;
    }
    return path;
}

const platform::ArchiveFunctions* ArchiveMembers::library() {
    if (!library_) library_ = platform::ArchiveLibrary::load();
    return *library_ ? &(**library_)->functions() : nullptr;
}

bool ArchiveMembers::start(const std::string& name) {
    walk_.reset();
    unloaded_.reset();
    platform::SystemResult<platform::File> opened = platform::open_for_reading(name);
    if (!opened) return false;
    archive_ = name;
    const platform::ArchiveFunctions* api = library();
    if (!api) {
        std::string shown = shown_member_name(name, {}, encoding_);
        RunFault fault = ArchiveDamaged{shown, library_->fault().reason};
        unloaded_ = MemberFound{std::move(shown), std::nullopt, std::move(fault)};
        return true;
    }
    walk_ = archive::Walk::open(*api, std::move(*opened));
    return walk_ != nullptr;
}

std::optional<MemberFound> ArchiveMembers::next() {
    if (unloaded_) return std::exchange(unloaded_, std::nullopt);
    while (walk_) {
        std::optional<archive::Finding> finding = walk_->next();
        if (!finding) {
            walk_.reset();
            return std::nullopt;
        }
        if (std::optional<MemberFound> found = take(std::move(*finding))) return found;
    }
    return std::nullopt;
}

// A finding as the run takes it: a problem, or a member read as far as the
// run needs; nothing for a MAG member a listing passes over.
std::optional<MemberFound> ArchiveMembers::take(archive::Finding finding) {
    std::string shown = shown_member_name(archive_, finding.member.names, encoding_);
    if (finding.problem) return MemberFound{{}, std::nullopt, fault_of(*finding.problem, shown)};
    if (!pictures_ && names::has_extension(finding.member.names.back(), "mag")) return std::nullopt;
    fault::Result<archive::MemberBytes, archive::Problem> read =
        pictures_ ? walk_->read(PICTURE_ROOM) : read_header_part();
    if (!read) return MemberFound{{}, std::nullopt, fault_of(read.fault(), shown)};
    if (!read->whole && pictures_) return MemberFound{{}, std::nullopt, MemberTooLarge{shown}};
    ArchiveMember member{archive_, std::move(finding.member), std::move(read->bytes), read->whole};
    return MemberFound{std::move(shown), std::move(member), std::nullopt};
}

// A listing reads a member's header only, in growing steps until it is
// whole: the rest of the member is passed over, not decompressed.
fault::Result<archive::MemberBytes, archive::Problem> ArchiveMembers::read_header_part() {
    archive::MemberBytes all;
    all.whole = false;
    for (std::size_t step = FIRST_READ; !all.whole && all.bytes.size() < HEADER_ROOM;
         step = std::min(step * 4, HEADER_ROOM)) {
        fault::Result<archive::MemberBytes, archive::Problem> more =
            walk_->read(std::min(step, HEADER_ROOM - all.bytes.size()));
        if (!more) return more.fault();
        all.bytes.insert(all.bytes.end(), more->bytes.begin(), more->bytes.end());
        all.whole = more->whole;
        if (holds_whole_header(all.bytes)) break;
    }
    return all;
}

}  // namespace kelvo::cli
