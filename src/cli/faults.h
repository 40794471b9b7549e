// The faults only the command line meets (options that do not go together,
// a pattern that matches nothing, standard output that fails...), beside
// the core's: a run or a file stops on a RunFault, which is either. Only
// cli/exits.cpp turns one into a message and a status.
#pragma once

#include <optional>
#include <string>
#include <type_traits>  // bool_constant, is_same_v, remove_cvref_t
#include <utility>      // move
#include <variant>

#include "fault/fault.h"

namespace kelvo::cli {

// An option Kelvo does not know, or a malformed one.
struct BadOption {
    bool operator==(const BadOption&) const = default;
};
// A text given in UTF-8 for an option that code page 932 cannot hold: the
// option, the character, its code point in hex.
struct Unrepresentable {
    std::string option;
    std::string character;
    std::string code_point;
    bool operator==(const Unrepresentable&) const = default;
};
// A long option that is wrong: one Kelvo does not know (with the nearest
// one it knows, where one is near), one that lacks its value (named as
// --help shows it), one given a value it does not take, and one whose value
// is no good (with what it takes).
struct UnknownLongOption {
    std::string option;
    std::optional<std::string> nearest;
    bool operator==(const UnknownLongOption&) const = default;
};
struct LongOptionWithoutValue {
    std::string option;
    std::string value_word;
    bool operator==(const LongOptionWithoutValue&) const = default;
};
struct LongOptionWithValue {
    std::string option;
    std::string given;
    bool operator==(const LongOptionWithValue&) const = default;
};
struct LongOptionBadValue {
    std::string option;
    std::string value;
    const char* wanted;  // one of Kelvo's own texts
    bool operator==(const LongOptionBadValue&) const = default;
};
// Options, but no file named.
struct NoFileName {
    bool operator==(const NoFileName&) const = default;
};
// A pattern that matches no file.
struct NotFound {
    std::string pattern;
    bool operator==(const NotFound&) const = default;
};
// The list of names grew past what memory holds.
struct OutOfMemory {
    bool operator==(const OutOfMemory&) const = default;
};
// A --files0-from list whose reading failed part way (the list as shown):
// the names after it are unknown, so the run ends there.
struct ListUnreadable {
    std::string name;
    bool operator==(const ListUnreadable&) const = default;
};
// Two images of the run would write the same file beside them: the image,
// the other image, the name both would write.
struct NameClash {
    std::string image;
    std::string other;
    std::string written;
    bool operator==(const NameClash&) const = default;
};
// Two images of the run would be exported to the same file: the one written
// there before, the image, the file.
struct WrittenTwice {
    std::string earlier;
    std::string image;
    std::string path;
    bool operator==(const WrittenTwice&) const = default;
};
// A picture whose PNG would lie outside the --png folder: the image, the
// folder.
struct PngOutside {
    std::string image;
    std::string folder;
    bool operator==(const PngOutside&) const = default;
};
// The --png folder cannot be made or written; `error` says why.
struct FolderUnwritable {
    std::string folder;
    int error = 0;
    bool operator==(const FolderUnwritable&) const = default;
};
// Standard output could not take the run's output; `error` says why.
struct OutputFailed {
    int error = 0;
    bool operator==(const OutputFailed&) const = default;
};

// Options that do not go together: --json with an edit; --check or --png
// with an edit or "-r"; --files0-from=- with a question that would read its
// answers from standard input; --apply with file names, --json, an edit
// option or "-r"; --dry-run without --apply.
struct JsonWithEdit {
    bool operator==(const JsonWithEdit&) const = default;
};
struct PictureWithEdit {
    bool operator==(const PictureWithEdit&) const = default;
};
struct NamesOnStandardInput {
    bool operator==(const NamesOnStandardInput&) const = default;
};
struct ApplyWithOther {
    bool operator==(const ApplyWithOther&) const = default;
};
struct DryRunAlone {
    bool operator==(const DryRunAlone&) const = default;
};

// Archives, each naming the archive or its member as shown (ARCHIVE/MEMBER):
// one that cannot be read, and libarchive's reason; a member whose name
// cannot be shown or placed safely; an archive inside archives nested too
// deep; a file with more archives inside it than a walk opens; a member
// larger than a check reads of one; a member an edit, "-r" or "-p" would
// change, which archives being only read forbids.
struct ArchiveDamaged {
    std::string name;
    std::string reason;
    bool operator==(const ArchiveDamaged&) const = default;
};
struct ArchiveBadName {
    std::string name;
    bool operator==(const ArchiveBadName&) const = default;
};
struct ArchiveTooDeep {
    std::string name;
    bool operator==(const ArchiveTooDeep&) const = default;
};
struct ArchiveTooMany {
    std::string name;
    bool operator==(const ArchiveTooMany&) const = default;
};
struct MemberTooLarge {
    std::string name;
    bool operator==(const MemberTooLarge&) const = default;
};
struct ArchiveReadOnly {
    std::string name;
    bool operator==(const ArchiveReadOnly&) const = default;
};

class RunFault {
public:
    using What = std::variant<fault::Fault, BadOption, UnknownLongOption, LongOptionWithoutValue,
                              LongOptionWithValue, LongOptionBadValue, Unrepresentable, NoFileName,
                              NotFound, OutOfMemory, ListUnreadable, NameClash, WrittenTwice,
                              PngOutside, FolderUnwritable, OutputFailed, JsonWithEdit,
                              PictureWithEdit, NamesOnStandardInput, ApplyWithOther, DryRunAlone,
                              ArchiveDamaged, ArchiveBadName, ArchiveTooDeep, ArchiveTooMany,
                              MemberTooLarge, ArchiveReadOnly>;
    template <typename Kind>
    static constexpr bool is_kind =
        fault::IsAlternative<std::remove_cvref_t<Kind>, What>::value;

    // A core fault as it stands, or one of the records above.
    RunFault(fault::Fault core) : what_(std::move(core)) {}
    template <typename Kind>
        requires(is_kind<Kind> || fault::Fault::is_kind<Kind>)
    RunFault(Kind what) : what_(fault_of(std::move(what))) {}

    const What& what() const { return what_; }
    // Of that kind: one of the records above, or one of the core's.
    template <typename Kind>
    bool is() const {
        if constexpr (is_kind<Kind>) {
            return std::holds_alternative<Kind>(what_);
        } else {
            return core() != nullptr && core()->is<Kind>();
        }
    }
    // The core's fault, where it is one.
    const fault::Fault* core() const { return std::get_if<fault::Fault>(&what_); }

    bool operator==(const RunFault&) const = default;

private:
    template <typename Kind>
    static What fault_of(Kind what) {
        if constexpr (is_kind<Kind>) {
            return What(std::move(what));
        } else {
            return What(fault::Fault(std::move(what)));
        }
    }

    What what_;
};

// A value, or the fault a file or the run stops on.
template <typename T = void>
using Result = fault::Result<T, RunFault>;

}  // namespace kelvo::cli
