// A JSON text checked whole in one pass, with the values of a few of its
// members read out on the way. A gallery reads its whole catalogue back at
// every run and needs only a handful of members of each line, so no tree of
// the line is built and nothing is copied but the values asked for.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kelvo::gallery {

// What a member's value must be for it to be read out.
enum class MemberKind : std::uint8_t {
    text,    // a string: its characters, escapes undone
    count,   // a number of digits alone that fits 64 bits
    object,  // an object, whose members may be sought in turn
};

// No member: the top object holds the member sought.
inline constexpr int TOP_OBJECT = -1;

// A member sought: of the top object, or of the object that the member at
// `within` (its index in the same list, a MemberKind::object) holds. Only
// the first member of its key counts, whatever its value.
struct SoughtMember {
    std::string_view key;
    MemberKind kind = MemberKind::text;
    int within = TOP_OBJECT;
};

// What the text gives a member sought.
struct FoundMember {
    bool seen = false;   // a member of its key was met
    bool found = false;  // the first one has a value of its kind
    std::string text;
    std::uint64_t count = 0;
};

// Whether `json` is one whole JSON text (RFC 8259: UTF-8 throughout, no
// surrogate escape without its pair, at most 1,024 arrays and objects
// deep) whose value is an object. `found` (as long as `sought`, fresh)
// gets what the text gives each member sought; on a false return it is
// left half read.
bool read_json_members(std::string_view json, std::span<const SoughtMember> sought,
                       std::span<FoundMember> found);

}  // namespace kelvo::gallery
