// Texts of the MAG format, as exact Shift-JIS bytes; the comment above each
// is its readable form.
#pragma once

namespace kelvo::formats::texts {

// The user-name field of a MAG file saved without a name.
// ">謎<"
inline constexpr char MAG_NO_USER[] = ">\x93\xe4<";

}  // namespace kelvo::formats::texts
