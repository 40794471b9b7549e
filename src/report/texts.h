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

// The problems of a header, as its diagnostic line shows them.
// "Piファイルでない"
inline constexpr char NOT_PI[] = "Pi\x83t\x83@\x83" "C\x83\x8b\x82\xc5\x82\xc8\x82\xa2";
// "コメントの途中に文字コード 0 が現れた"
inline constexpr char ZERO_IN_COMMENT[] = "\x83R\x83\x81\x83\x93\x83g\x82\xcc\x93r\x92\x86\x82\xc9\x95\xb6\x8e\x9a\x83R\x81[\x83h 0 \x82\xaa\x8c\xbb\x82\xea\x82\xbd";
// "コメントが長すぎる"
inline constexpr char COMMENT_TOO_LONG[] = "\x83R\x83\x81\x83\x93\x83g\x82\xaa\x92\xb7\x82\xb7\x82\xac\x82\xe9";
// "隠れコメントが長すぎる"
inline constexpr char HIDDEN_TOO_LONG[] = "\x89" "B\x82\xea\x83R\x83\x81\x83\x93\x83g\x82\xaa\x92\xb7\x82\xb7\x82\xac\x82\xe9";
// "16色,256色以外のPiファイル？"
inline constexpr char ODD_PLANES[] = "16\x90" "F,256\x90" "F\x88\xc8\x8aO\x82\xccPi\x83t\x83@\x83" "C\x83\x8b\x81H";
// "機種依存情報がおおすぎる"
inline constexpr char MACHINE_INFO_TOO_LONG[] = "\x8b@\x8e\xed\x88\xcb\x91\xb6\x8f\xee\x95\xf1\x82\xaa\x82\xa8\x82\xa8\x82\xb7\x82\xac\x82\xe9";

// The line of a picture check: whole, or damaged and where. The rows are
// those decoded whole, out of the picture's height.
// " : 完全です      %d/%d行\n"
inline constexpr char PICTURE_WHOLE[] = " : \x8a\xae\x91S\x82\xc5\x82\xb7      %d/%d\x8ds\n";
// " : 壊れています  %d/%d行  %sがオフセット %d で終わる\n"
inline constexpr char PICTURE_DATA_END[] = " : \x89\xf3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7  %d/%d\x8ds  %s\x82\xaa\x83I\x83t\x83Z\x83" "b\x83g %d \x82\xc5\x8fI\x82\xed\x82\xe9\n";
// " : 壊れています  %d/%d行  %sがファイルの外にある\n"
inline constexpr char PICTURE_SECTION_OUTSIDE[] = " : \x89\xf3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7  %d/%d\x8ds  %s\x82\xaa\x83t\x83@\x83" "C\x83\x8b\x82\xcc\x8aO\x82\xc9\x82\xa0\x82\xe9\n";
// " : 壊れています  %d/%d行  復号ずみの範囲の外から写している\n"
inline constexpr char PICTURE_COPY_OUTSIDE[] = " : \x89\xf3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7  %d/%d\x8ds  \x95\x9c\x8d\x86\x82\xb8\x82\xdd\x82\xcc\x94\xcd\x88\xcd\x82\xcc\x8aO\x82\xa9\x82\xe7\x8e\xca\x82\xb5\x82\xc4\x82\xa2\x82\xe9\n";
// " : 壊れています  右端か下端が左端か上端より前にある\n"
inline constexpr char PICTURE_BAD_SIZE[] = " : \x89\xf3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7  \x89" "E\x92[\x82\xa9\x89\xba\x92[\x82\xaa\x8d\xb6\x92[\x82\xa9\x8f\xe3\x92[\x82\xe6\x82\xe8\x91O\x82\xc9\x82\xa0\x82\xe9\n";

// The line of a file whose picture cannot be decoded at all: its header
// ends early, or is no Pi header, or has planes Kelvo cannot decode. It
// carries the damaged line's word, which a user greps for.
// " : 壊れています  %s\n"
inline constexpr char PICTURE_UNREADABLE[] = " : \x89\xf3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7  %s\n";
// "EOFがおかしな位置に現れた"
inline constexpr char HEADER_ENDS_EARLY[] = "EOF\x82\xaa\x82\xa8\x82\xa9\x82\xb5\x82\xc8\x88\xca\x92u\x82\xc9\x8c\xbb\x82\xea\x82\xbd";

// Where the data of a picture lie: a Pi file's picture data, a MAG file's
// header block and its three sections.
// "データ"
inline constexpr char SECTION_PI_DATA[] = "\x83" "f\x81[\x83^";
// "ヘッダ"
inline constexpr char SECTION_HEADER[] = "\x83w\x83" "b\x83_";
// "フラグA"
inline constexpr char SECTION_FLAG_A[] = "\x83t\x83\x89\x83OA";
// "フラグB"
inline constexpr char SECTION_FLAG_B[] = "\x83t\x83\x89\x83OB";
// "ピクセル"
inline constexpr char SECTION_PIXELS[] = "\x83s\x83N\x83Z\x83\x8b";

}  // namespace kelvo::report::texts
