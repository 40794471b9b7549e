// Formats and fixed texts of the header reports, as exact Shift-JIS bytes;
// the comment above each is its readable form.
#pragma once

namespace kelvo::report::texts {

// "%6s  %-34s (ﾍｯﾀﾞｻｲｽﾞ%3dﾊﾞｲﾄ)\n"
inline constexpr char DETAIL_TITLE[] = "%6s  %-34s (\xcd\xaf\xc0\xde\xbb\xb2\xbd\xde%3d\xca\xde\xb2\xc4)\n";
// "    ｻｲｽﾞ:%4d*%-4d %3d色  ﾄﾞｯﾄ縦横比%2d:%-2d  ｾｰﾊﾞ名:%-4s\n"
inline constexpr char DETAIL_SIZE[] = "    \xbb\xb2\xbd\xde:%4d*%-4d %3d\x90" "F  \xc4\xde\xaf\xc4\x8f" "c\x89\xa1\x94\xe4%2d:%-2d  \xbe\xb0\xca\xde\x96\xbc:%-4s\n";
// "    %-21s %s(%dﾊﾞｲﾄ)\n"
inline constexpr char DETAIL_MACHINE[] = "    %-21s %s(%d\xca\xde\xb2\xc4)\n";
// "    ユーザ名:%s\n"
inline constexpr char DETAIL_USER[] = "    \x83\x86\x81[\x83U\x96\xbc:%s\n";
// "    コメント:%s\n"
inline constexpr char DETAIL_COMMENT[] = "    \x83R\x83\x81\x83\x93\x83g:%s\n";
// "    コメント無し\n"
inline constexpr char DETAIL_NO_COMMENT[] = "    \x83R\x83\x81\x83\x93\x83g\x96\xb3\x82\xb5\n";
// "    隠れコメント:%s\n"
inline constexpr char DETAIL_HIDDEN[] = "    \x89" "B\x82\xea\x83R\x83\x81\x83\x93\x83g:%s\n";

// The kinds of machine-dependent information.
// "機種依存情報無し"
inline constexpr char MACHINE_INFO_NONE[] = "\x8b@\x8e\xed\x88\xcb\x91\xb6\x8f\xee\x95\xf1\x96\xb3\x82\xb5";
// "未知の機種依存情報有り"
inline constexpr char MACHINE_INFO_UNKNOWN[] = "\x96\xa2\x92m\x82\xcc\x8b@\x8e\xed\x88\xcb\x91\xb6\x8f\xee\x95\xf1\x97L\x82\xe8";
// "始点情報有り"
inline constexpr char MACHINE_INFO_START[] = "\x8en\x93_\x8f\xee\x95\xf1\x97L\x82\xe8";

// A palette stored in the file, or none and the default one applies.
// "ﾊﾟﾚｯﾄ情報あり"
inline constexpr char PALETTE_PRESENT[] = "\xca\xdf\xda\xaf\xc4\x8f\xee\x95\xf1\x82\xa0\x82\xe8";
// "ﾃﾞﾌｫﾙﾄ･ﾊﾟﾚｯﾄ"
inline constexpr char DEFAULT_PALETTE[] = "\xc3\xde\xcc\xab\xd9\xc4\xa5\xca\xdf\xda\xaf\xc4";

inline constexpr char FILE_LABEL[] = "[FILE]";

inline constexpr char BRIEF_HEADING[] =
    "FileName Col Size      Dot   Save ExSz\n"
    "-------- --- --------- ----- ---- ---- --------------------------------------\n";
inline constexpr char COMMENTS_HEADING[] =
    "FileName UserName           Comment\n"
    "-------- ------------------ -------------------------------------------------\n";

// The MAG information block.
// "    ドット比 %d:%d"
inline constexpr char MAG_RATIO[] = "    \x83h\x83" "b\x83g\x94\xe4 %d:%d";
// "  サイズ %d*%d"
inline constexpr char MAG_SIZE[] = "  \x83T\x83" "C\x83Y %d*%d";
// "  基点(%d,%d)"
inline constexpr char MAG_BASE[] = "  \x8a\xee\x93_(%d,%d)";
// " 16色"
inline constexpr char MAG_COLORS_16[] = " 16\x90" "F";
// "256色"
inline constexpr char MAG_COLORS_256[] = "256\x90" "F";

}  // namespace kelvo::report::texts
