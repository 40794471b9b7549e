// Messages of the MAG and ".RGB" side formats, as exact Shift-JIS bytes;
// the comment above each is its readable form.
#pragma once

namespace kelvo::formats::texts {

// "%s はMAGファイルでない\n"
inline constexpr char NOT_MAG[] = "%s \x82\xcdMAG\x83t\x83@\x83" "C\x83\x8b\x82\xc5\x82\xc8\x82\xa2\n";
// ">謎<"
inline constexpr char MAG_NO_USER[] = ">\x93\xe4<";
// "指定された.RGBファイルが48バイトない\n"
inline constexpr char RGB_TOO_SHORT[] = "\x8ew\x92\xe8\x82\xb3\x82\xea\x82\xbd.RGB\x83t\x83@\x83" "C\x83\x8b\x82\xaa" "48\x83o\x83" "C\x83g\x82\xc8\x82\xa2\n";

}  // namespace kelvo::formats::texts
