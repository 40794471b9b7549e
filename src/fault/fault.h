// What went wrong, as a value. Everything below the command line returns a
// Fault instead of ending the run or printing: what failed, on which names,
// and the errno where the system gave one. The command line alone turns it
// into a message and a status, and decides whether the run goes on.
#pragma once

#include <string>
#include <utility>  // move
#include <variant>
#include <vector>

namespace kelvo::fault {

enum class Kind {
    cannot_open,       // names: the file; `error`: why
    cannot_write,      // names: the file that could not be written whole
    cannot_rename,     // names: from, to
    in_use,            // names: a file another running Kelvo is writing
    early_end,         // names: the file whose header ends (or cannot be read) early
    not_mag,           // names: the file, which is no MAG file
    rgb_too_short,     // names: the ".RGB" file, shorter than 48 bytes
    palette_mismatch,  // a MAG palette that does not fit the image's planes
    image_changed,     // names: the image, no longer the file that was read
    side_is_image,     // names: the image, a name beside it that leads to the image itself
    wait_ran_out,      // names: the image, still used by another Kelvo when the wait ended
    // Archives (the core gives the reason alone; the command line puts the
    // shown ARCHIVE/MEMBER name before it).
    archive_damaged,    // names: the archive or member, libarchive's reason
    archive_bad_name,   // names: the member, whose name cannot be shown or placed safely
    archive_too_deep,   // names: the archive inside archives nested too deep
    archive_too_many,   // names: the file whose archives inside archives are too many to walk
    member_too_large,   // names: the member, larger than Kelvo reads of one
    archive_read_only,  // names: the member an edit, "-r" or "-p" would change
    // Faults of the command line itself.
    bad_option,        // an option Kelvo does not know, or a malformed one
    unrepresentable,   // names: the option, the character, its code point in hex
    no_file_name,      // options, but no file named
    not_found,         // names: a pattern that matches no file
    out_of_memory,
    json_with_edit,    // --json asked together with an edit
    name_clash,        // names: the image, the other image, the name both would write
    output_failed,     // standard output could not take the run's output; `error`: why
    names_on_standard_input,  // --files0-from=- with a question that would read answers there
    picture_with_edit,  // --check or --png asked together with an edit or "-r"
    exists,             // names: a file that would be written over, unasked
    written_twice,      // names: the image written there before, the image, the file both write
    apply_with_other,  // --apply with file names, --json, an edit option or "-r"
    dry_run_alone,     // --dry-run without --apply
};

struct Fault {
    Kind kind = Kind::cannot_open;
    std::vector<std::string> names;
    int error = 0;  // errno, where the system gave one

    bool operator==(const Fault&) const = default;
};

inline Fault cannot_open(std::string name, int error) {
    return Fault{Kind::cannot_open, {std::move(name)}, error};
}
inline Fault cannot_write(std::string name, int error = 0) {
    return Fault{Kind::cannot_write, {std::move(name)}, error};
}

// A value, or the fault that stood in its way.
template <typename T>
class [[nodiscard]] Result {
public:
    // Implicit both ways, so that a function returns either as it stands.
    Result(T value) : state_(std::move(value)) {}
    Result(Fault fault) : state_(std::move(fault)) {}

    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }

    T& value() { return std::get<T>(state_); }
    const T& value() const { return std::get<T>(state_); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const Fault& fault() const { return std::get<Fault>(state_); }

private:
    std::variant<T, Fault> state_;
};

}  // namespace kelvo::fault
