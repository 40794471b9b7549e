// The messages with which opening, reading, writing and renaming a file end
// the run, as exact Shift-JIS bytes; the comment above each is its readable
// form.
#pragma once

namespace kelvo::names::texts {

// "\n%s をオープンできません\n"
inline constexpr char CANNOT_OPEN[] = "\n%s \x82\xf0\x83I\x81[\x83v\x83\x93\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\n";
// "%s に書き込めません\n"
inline constexpr char CANNOT_WRITE[] = "%s \x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\n";
// "EOFがおかしな位置に現れた\n"
inline constexpr char UNEXPECTED_EOF[] = "EOF\x82\xaa\x82\xa8\x82\xa9\x82\xb5\x82\xc8\x88\xca\x92u\x82\xc9\x8c\xbb\x82\xea\x82\xbd\n";
// "%s を %s に変名できません\n"
inline constexpr char CANNOT_RENAME[] = "%s \x82\xf0 %s \x82\xc9\x95\xcf\x96\xbc\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\n";
// "%s は別の Kelvo が書き込み中です\n"
inline constexpr char IN_USE[] = "%s \x82\xcd\x95\xca\x82\xcc Kelvo \x82\xaa\x8f\x91\x82\xab\x8d\x9e\x82\xdd\x92\x86\x82\xc5\x82\xb7\n";

}  // namespace kelvo::names::texts
