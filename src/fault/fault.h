// What went wrong, as a value. Everything below the command line returns a
// Fault instead of ending the run or printing: one small record per kind of
// fault, holding the names it is about and the errno where the system gave
// one. The command line alone turns it into a message and a status, and
// decides whether the run goes on.
#pragma once

#include <optional>
#include <string>
#include <type_traits>  // is_convertible_v, is_same_v, remove_cvref_t
#include <utility>      // move
#include <variant>

namespace kelvo::fault {

// Files that would not open, be written whole or take a new name. `error`
// is the errno; 0 where no system call failed (a name found taken by
// another file, a read that came short).
struct CannotOpen {
    std::string name;
    int error = 0;
    bool operator==(const CannotOpen&) const = default;
};
struct CannotWrite {
    std::string name;
    int error = 0;
    bool operator==(const CannotWrite&) const = default;
};
struct CannotRename {
    std::string from;
    std::string to;
    int error = 0;
    bool operator==(const CannotRename&) const = default;
};

// Another running Kelvo: it is writing the file `name`; it still held the
// image `image` when the wait for it ended.
struct InUse {
    std::string name;
    bool operator==(const InUse&) const = default;
};
struct WaitRanOut {
    std::string image;
    bool operator==(const WaitRanOut&) const = default;
};

// Contents that are not what they should be: a header that ends (or cannot
// be read) early, a file that is no MAG file, a ".RGB" file shorter than
// 48 bytes, a MAG palette that does not fit the image's planes.
struct EarlyEnd {
    std::string name;
    bool operator==(const EarlyEnd&) const = default;
};
// A name that stands for no regular file (a device, a FIFO...) and whose
// reading ended inside a header: what it is, in a word of the system's.
struct NotAFile {
    std::string name;
    std::string kind;
    bool operator==(const NotAFile&) const = default;
};
struct NotMag {
    std::string name;
    bool operator==(const NotMag&) const = default;
};
struct RgbTooShort {
    std::string name;
    bool operator==(const RgbTooShort&) const = default;
};
struct PaletteMismatch {
    bool operator==(const PaletteMismatch&) const = default;
};

// What keeps a write from going ahead: the image is no longer the file that
// was read; a name beside it (`side`) leads to the image itself; the file
// `name` exists and is not to be written over unasked.
struct ImageChanged {
    std::string image;
    bool operator==(const ImageChanged&) const = default;
};
struct SideIsImage {
    std::string image;
    std::string side;
    bool operator==(const SideIsImage&) const = default;
};
struct Exists {
    std::string name;
    bool operator==(const Exists&) const = default;
};
// A PNG file that would hold more dots than Kelvo writes: its name, and its
// size as "WIDTHxHEIGHT".
struct PngTooLarge {
    std::string name;
    std::string size;
    bool operator==(const PngTooLarge&) const = default;
};

// True when Kind is one of the variant's alternatives: what a fault type
// may be made from.
template <typename Kind, typename Variant>
struct IsAlternative;
template <typename Kind, typename... Kinds>
struct IsAlternative<Kind, std::variant<Kinds...>>
    : std::bool_constant<(std::is_same_v<Kind, Kinds> || ...)> {};

class Fault {
public:
    using What = std::variant<CannotOpen, CannotWrite, CannotRename, InUse, WaitRanOut, EarlyEnd,
                              NotAFile, NotMag, RgbTooShort, PaletteMismatch, ImageChanged,
                              SideIsImage, Exists, PngTooLarge>;
    template <typename Kind>
    static constexpr bool is_kind = IsAlternative<std::remove_cvref_t<Kind>, What>::value;

    // From any of the records above, and from nothing else.
    template <typename Kind>
        requires is_kind<Kind>
    Fault(Kind what) : what_(std::move(what)) {}

    const What& what() const { return what_; }
    template <typename Kind>
    bool is() const {
        return std::holds_alternative<Kind>(what_);
    }
    // The record, where the fault is of that kind.
    template <typename Kind>
    const Kind* as() const {
        return std::get_if<Kind>(&what_);
    }
    // The errno, where the system gave one; 0 otherwise.
    int error() const;

    bool operator==(const Fault&) const = default;

private:
    What what_;
};

inline int Fault::error() const {
    if (const CannotOpen* open = as<CannotOpen>()) return open->error;
    if (const CannotWrite* write = as<CannotWrite>()) return write->error;
    if (const CannotRename* rename = as<CannotRename>()) return rename->error;
    return 0;
}

// One way to make each fault, for code that returns it as it stands.
inline Fault cannot_open(std::string name, int error) {
    return CannotOpen{std::move(name), error};
}
inline Fault cannot_write(std::string name, int error = 0) {
    return CannotWrite{std::move(name), error};
}
inline Fault cannot_rename(std::string from, std::string to, int error) {
    return CannotRename{std::move(from), std::move(to), error};
}
inline Fault in_use(std::string name) { return InUse{std::move(name)}; }
inline Fault wait_ran_out(std::string image) { return WaitRanOut{std::move(image)}; }
inline Fault early_end(std::string name) { return EarlyEnd{std::move(name)}; }
inline Fault not_a_file(std::string name, std::string kind) {
    return NotAFile{std::move(name), std::move(kind)};
}
inline Fault not_mag(std::string name) { return NotMag{std::move(name)}; }
inline Fault rgb_too_short(std::string name) { return RgbTooShort{std::move(name)}; }
inline Fault palette_mismatch() { return PaletteMismatch{}; }
inline Fault image_changed(std::string image) { return ImageChanged{std::move(image)}; }
inline Fault side_is_image(std::string image, std::string side) {
    return SideIsImage{std::move(image), std::move(side)};
}
inline Fault exists(std::string name) { return Exists{std::move(name)}; }
inline Fault png_too_large(std::string name, std::string size) {
    return PngTooLarge{std::move(name), std::move(size)};
}

// A value, or what stood in its way: a Fault, or, where a layer has a
// failure of its own (the system's errno, the command line's faults), that.
template <typename T = void, typename E = Fault>
class [[nodiscard]] Result {
public:
    // Implicit both ways, so that a function returns either as it stands.
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(E failure) : state_(std::in_place_index<1>, std::move(failure)) {}
    // What E is made from (a core fault, where E holds one) passes as E.
    template <typename F>
        requires(std::is_convertible_v<F, E> && !std::is_convertible_v<F, T> &&
                 !std::is_same_v<std::remove_cvref_t<F>, E>)
    Result(F&& failure) : state_(std::in_place_index<1>, E(std::forward<F>(failure))) {}
    // A result of a layer below, its failure taken as this layer's.
    template <typename F>
        requires(std::is_convertible_v<F, E> && !std::is_same_v<F, E>)
    Result(Result<T, F> other)
        : state_(other ? State(std::in_place_index<0>, std::move(*other))
                       : State(std::in_place_index<1>, E(other.fault()))) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const E& fault() const { return std::get<1>(state_); }

private:
    using State = std::variant<T, E>;
    State state_;
};

// Done, or what stood in the way.
template <typename E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    Result(E failure) : failure_(std::move(failure)) {}
    template <typename F>
        requires(std::is_convertible_v<F, E> && !std::is_same_v<std::remove_cvref_t<F>, E>)
    Result(F&& failure) : failure_(E(std::forward<F>(failure))) {}
    template <typename F>
        requires(std::is_convertible_v<F, E> && !std::is_same_v<F, E>)
    Result(const Result<void, F>& other) {
        if (!other) failure_.emplace(other.fault());
    }

    bool ok() const { return !failure_; }
    explicit operator bool() const { return ok(); }

    const E& fault() const { return *failure_; }

private:
    std::optional<E> failure_;
};

}  // namespace kelvo::fault
