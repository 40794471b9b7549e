// Console texts of the command line: usage, option and file-name errors, the
// prompt and the edit labels. Each is kept as its exact Shift-JIS bytes; the
// comment above it is its readable form, checked against iconv by the tests.
#pragma once

#include <array>

#include "cli/version.h"

namespace kelvo::cli::texts {

// Marks a text's English, by which the message catalogue (po/) knows it;
// xgettext finds the texts by this name.
constexpr const char* english(const char* text) { return text; }
// A text about a count, in English for one and for more.
struct Counted {
    const char* one;
    const char* many;
};
constexpr Counted english_plural(const char* one, const char* many) { return {one, many}; }

// When KELVO_ENCODING holds a value Kelvo does not know; plain ASCII, since
// the encoding of the user's side is the unknown.
inline constexpr char BAD_ENCODING[] =
    "%s: KELVO_ENCODING=%s is not known; it takes shift_jis (or sjis, cp932) or utf-8 (or utf8)\n";

inline constexpr std::array<const char*, 22> USAGE_LINES = {
    BANNER,  // the version and what Kelvo does: cli/version.h, made from CMakeLists.txt
    // "use: Kelvo [-opts] pifile[.Pi]...\n"
    "use: Kelvo [-opts] pifile[.Pi]...\n",
    // " -t            簡単な表示. オプション無指定ではこれが指定されたことになる\n"
    " -t            \x8a\xc8\x92P\x82\xc8\x95\\\x8e\xa6. \x83I\x83v\x83V\x83\x87\x83\x93\x96\xb3\x8ew\x92\xe8\x82\xc5\x82\xcd\x82\xb1\x82\xea\x82\xaa\x8ew\x92\xe8\x82\xb3\x82\xea\x82\xbd\x82\xb1\x82\xc6\x82\xc9\x82\xc8\x82\xe9\n",
    // " -d            コメントの表示           -l            くわしい表示\n"
    " -d            \x83R\x83\x81\x83\x93\x83g\x82\xcc\x95\\\x8e\xa6           -l            \x82\xad\x82\xed\x82\xb5\x82\xa2\x95\\\x8e\xa6\n",
    // " -y            日付を変更しない         -b            .BAKを作成しない\n"
    " -y            \x93\xfa\x95t\x82\xf0\x95\xcf\x8dX\x82\xb5\x82\xc8\x82\xa2         -b            .BAK\x82\xf0\x8d\xec\x90\xac\x82\xb5\x82\xc8\x82\xa2\n",
    // " -z[0]         変更時, 確認待ちをしない. -z0なら表示も行わない\n"
    " -z[0]         \x95\xcf\x8dX\x8e\x9e, \x8am\x94" "F\x91\xd2\x82\xbf\x82\xf0\x82\xb5\x82\xc8\x82\xa2. -z0\x82\xc8\x82\xe7\x95\\\x8e\xa6\x82\xe0\x8ds\x82\xed\x82\xc8\x82\xa2\n",
    // " -n[r1,r2]     縦横ドット比を r1:r2 に変更(省略:-n0,0)\n"
    " -n[r1,r2]     \x8f" "c\x89\xa1\x83h\x83" "b\x83g\x94\xe4\x82\xf0 r1:r2 \x82\xc9\x95\xcf\x8dX(\x8f\xc8\x97\xaa:-n0,0)\n",
    // " -i<name>      セーバ機種名を<name>に変更(name:4バイト)\n"
    " -i<name>      \x83Z\x81[\x83o\x8b@\x8e\xed\x96\xbc\x82\xf0<name>\x82\xc9\x95\xcf\x8dX(name:4\x83o\x83" "C\x83g)\n",
    // " -o[x,y]       始点を変更(省略:-o0,0)\n"
    " -o[x,y]       \x8en\x93_\x82\xf0\x95\xcf\x8dX(\x8f\xc8\x97\xaa:-o0,0)\n",
    // " -k            機種依存情報を削除（始点情報含む）\n"
    " -k            \x8b@\x8e\xed\x88\xcb\x91\xb6\x8f\xee\x95\xf1\x82\xf0\x8d\xed\x8f\x9c\x81i\x8en\x93_\x8f\xee\x95\xf1\x8a\xdc\x82\xde\x81j\n",
    // " -h[文字列]    隠れコメントを変更. 文字列省略:隠れコメント削除\n"
    " -h[\x95\xb6\x8e\x9a\x97\xf1]    \x89" "B\x82\xea\x83R\x83\x81\x83\x93\x83g\x82\xf0\x95\xcf\x8dX. \x95\xb6\x8e\x9a\x97\xf1\x8f\xc8\x97\xaa:\x89" "B\x82\xea\x83R\x83\x81\x83\x93\x83g\x8d\xed\x8f\x9c\n",
    // " -u[名前]      ユーザ名を指定. 名前省略:ユーザ名削除\n"
    " -u[\x96\xbc\x91O]      \x83\x86\x81[\x83U\x96\xbc\x82\xf0\x8ew\x92\xe8. \x96\xbc\x91O\x8f\xc8\x97\xaa:\x83\x86\x81[\x83U\x96\xbc\x8d\xed\x8f\x9c\n",
    // " -r            .RGB ファイルの作成(16色画像のみ)\n"
    " -r            .RGB \x83t\x83@\x83" "C\x83\x8b\x82\xcc\x8d\xec\x90\xac(16\x90" "F\x89\xe6\x91\x9c\x82\xcc\x82\xdd)\n",
    // " -p[rgbfile]   rgbfile[.rgb] よりパレットを取得. rgbfile省略:pifile.rgb\n"
    " -p[rgbfile]   rgbfile[.rgb] \x82\xe6\x82\xe8\x83p\x83\x8c\x83" "b\x83g\x82\xf0\x8e\xe6\x93\xbe. rgbfile\x8f\xc8\x97\xaa:pifile.rgb\n",
    // " -p-           パレットを削除し、デフォルト・パレットに変更\n"
    " -p-           \x83p\x83\x8c\x83" "b\x83g\x82\xf0\x8d\xed\x8f\x9c\x82\xb5\x81" "A\x83" "f\x83t\x83H\x83\x8b\x83g\x81" "E\x83p\x83\x8c\x83" "b\x83g\x82\xc9\x95\xcf\x8dX\n",
    // " -8            パレットをデジタル８色に変更\n"
    " -8            \x83p\x83\x8c\x83" "b\x83g\x82\xf0\x83" "f\x83W\x83^\x83\x8b\x82W\x90" "F\x82\xc9\x95\xcf\x8dX\n",
    // " -m[magfile]   magfile[.mag]のヘッダよりドット比,パレット,コメント,ユーザ名,\n"
    " -m[magfile]   magfile[.mag]\x82\xcc\x83w\x83" "b\x83_\x82\xe6\x82\xe8\x83h\x83" "b\x83g\x94\xe4,\x83p\x83\x8c\x83" "b\x83g,\x83R\x83\x81\x83\x93\x83g,\x83\x86\x81[\x83U\x96\xbc,\n",
    // "               始点を得る. magfile省略時:pifile.mag\n"
    "               \x8en\x93_\x82\xf0\x93\xbe\x82\xe9. magfile\x8f\xc8\x97\xaa\x8e\x9e:pifile.mag\n",
    // " -lm[magfile]  -m と同じ。ついでに mag の情報を表示する\n"
    " -lm[magfile]  -m \x82\xc6\x93\xaf\x82\xb6\x81" "B\x82\xc2\x82\xa2\x82\xc5\x82\xc9 mag \x82\xcc\x8f\xee\x95\xf1\x82\xf0\x95\\\x8e\xa6\x82\xb7\x82\xe9\n",
    // " -c<file>      コメントを file より読み込み変更\n"
    " -c<file>      \x83R\x83\x81\x83\x93\x83g\x82\xf0 file \x82\xe6\x82\xe8\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x95\xcf\x8dX\n",
    // " =[文字列]     コメントを変更。コマンド・ラインの行末で有効\n"
    " =[\x95\xb6\x8e\x9a\x97\xf1]     \x83R\x83\x81\x83\x93\x83g\x82\xf0\x95\xcf\x8dX\x81" "B\x83R\x83}\x83\x93\x83h\x81" "E\x83\x89\x83" "C\x83\x93\x82\xcc\x8ds\x96\x96\x82\xc5\x97L\x8c\xf8\n",
    // "               ただし連続する空白は１文字に変換されてしまう\n"
    "               \x82\xbd\x82\xbe\x82\xb5\x98" "A\x91\xb1\x82\xb7\x82\xe9\x8b\xf3\x94\x92\x82\xcd\x82P\x95\xb6\x8e\x9a\x82\xc9\x95\xcf\x8a\xb7\x82\xb3\x82\xea\x82\xc4\x82\xb5\x82\xdc\x82\xa4\n",
};

// The usage text in English, line for line, by which the message catalogue
// knows USAGE_LINES; the first line takes the version for its %s.
inline constexpr std::array<const char*, 22> USAGE_ENGLISH = {
    english("Kelvo v%s : lists and changes the headers of Pi files\n"),
    english("usage: kelvo [options] pifile[.Pi]...\n"),
    english(" -t            brief table (the default when no option is given)\n"),
    english(" -d            comment table            -l            detailed blocks\n"),
    english(" -y            keep the file's date     -b            make no .BAK backup\n"),
    english(" -z[0]         change without asking; -z0 shows nothing either\n"),
    english(" -n[r1,r2]     set the dot ratio to r1:r2 (default -n0,0)\n"),
    english(" -i<name>      set the saver to <name> (4 bytes)\n"),
    english(" -o[x,y]       set the start point (default -o0,0)\n"),
    english(" -k            remove the machine-dependent data (the start point included)\n"),
    english(" -h[text]      set the hidden comment; without text, remove it\n"),
    english(" -u[name]      set the user name; without a name, remove it\n"),
    english(" -r            write the palette to a .RGB file (16-colour pictures only)\n"),
    english(" -p[rgbfile]   take the palette from rgbfile[.rgb] (default pifile.rgb)\n"),
    english(" -p-           remove the palette, so that the default palette applies\n"),
    english(" -8            set the palette to the 8 digital colours\n"),
    english(" -m[magfile]   take the dot ratio, palette, comment, user name and start\n"),
    english("               point from the header of magfile[.mag] (default pifile.mag)\n"),
    english(" -lm[magfile]  as -m, and show the MAG header as well\n"),
    english(" -c<file>      set the comment to the contents of file\n"),
    english(" =[text]       set the comment to the rest of the command line\n"),
    english("               (where runs of blanks become one blank)\n"),
};

// "%s:オプションがおかしい(-? または - で説明を表示)\n"
inline constexpr char OPTION_ERROR[] = "%s:\x83I\x83v\x83V\x83\x87\x83\x93\x82\xaa\x82\xa8\x82\xa9\x82\xb5\x82\xa2(-? \x82\xdc\x82\xbd\x82\xcd - \x82\xc5\x90\xe0\x96\xbe\x82\xf0\x95\\\x8e\xa6)\n";
// "%s:ファイル名が指定されていない\n"
inline constexpr char NO_FILE_NAME[] = "%s:\x83t\x83@\x83" "C\x83\x8b\x96\xbc\x82\xaa\x8ew\x92\xe8\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xc8\x82\xa2\n";
// "ファイル %s がみつかりません\n"
inline constexpr char FILE_NOT_FOUND[] = "\x83t\x83@\x83" "C\x83\x8b %s \x82\xaa\x82\xdd\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1\n";
// "メモリが足りません\n"
inline constexpr char OUT_OF_MEMORY[] = "\x83\x81\x83\x82\x83\x8a\x82\xaa\x91\xab\x82\xe8\x82\xdc\x82\xb9\x82\xf1\n";
// "変更してよろしいですか(Y or N) ? "
inline constexpr char CONFIRM_PROMPT[] = "\x95\xcf\x8dX\x82\xb5\x82\xc4\x82\xe6\x82\xeb\x82\xb5\x82\xa2\x82\xc5\x82\xb7\x82\xa9(Y or N) ? ";
// "%s: 標準出力に書き込めません (%s)\n"
inline constexpr char CANNOT_WRITE_OUTPUT[] = "%s: \x95W\x8f\x80\x8fo\x97\xcd\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1 (%s)\n";
// "%s: %s の文字 %s (U+%s) はシフトJIS (コード・ページ932) にないので保存できません\n"
inline constexpr char UNREPRESENTABLE[] = "%s: %s \x82\xcc\x95\xb6\x8e\x9a %s (U+%s) \x82\xcd\x83V\x83t\x83gJIS (\x83R\x81[\x83h\x81" "E\x83y\x81[\x83W932) \x82\xc9\x82\xc8\x82\xa2\x82\xcc\x82\xc5\x95\xdb\x91\xb6\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\n";
// "%s: --json はヘッダを変更するオプションといっしょには使えません\n"
inline constexpr char JSON_WITH_EDIT[] = "%s: --json \x82\xcd\x83w\x83" "b\x83_\x82\xf0\x95\xcf\x8dX\x82\xb7\x82\xe9\x83I\x83v\x83V\x83\x87\x83\x93\x82\xc6\x82\xa2\x82\xc1\x82\xb5\x82\xe5\x82\xc9\x82\xcd\x8eg\x82\xa6\x82\xdc\x82\xb9\x82\xf1\n";
// "変更前"
inline constexpr char LABEL_BEFORE[] = "\x95\xcf\x8dX\x91O";
// "変更後"
inline constexpr char LABEL_AFTER[] = "\x95\xcf\x8dX\x8c\xe3";
// "%s は別の Kelvo が使っています。終わるのを %s 秒まで待ちます\n"
inline constexpr char WAITING_FOR_LOCK[] = "%s \x82\xcd\x95\xca\x82\xcc Kelvo \x82\xaa\x8eg\x82\xc1\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81" "B\x8fI\x82\xed\x82\xe9\x82\xcc\x82\xf0 %s \x95" "b\x82\xdc\x82\xc5\x91\xd2\x82\xbf\x82\xdc\x82\xb7\n";
// "%s は別の Kelvo が使い終わらないので変更しません\n"
inline constexpr char WAIT_RAN_OUT[] = "%s \x82\xcd\x95\xca\x82\xcc Kelvo \x82\xaa\x8eg\x82\xa2\x8fI\x82\xed\x82\xe7\x82\xc8\x82\xa2\x82\xcc\x82\xc5\x95\xcf\x8dX\x82\xb5\x82\xdc\x82\xb9\x82\xf1\n";
// "%s は %s と同じ %s を使うので変更しません\n"
inline constexpr char NAME_CLASH[] = "%s \x82\xcd %s \x82\xc6\x93\xaf\x82\xb6 %s \x82\xf0\x8eg\x82\xa4\x82\xcc\x82\xc5\x95\xcf\x8dX\x82\xb5\x82\xdc\x82\xb9\x82\xf1\n";
// "%s は %s と同じファイルなので変更しません\n"
inline constexpr char SIDE_IS_IMAGE[] = "%s \x82\xcd %s \x82\xc6\x93\xaf\x82\xb6\x83t\x83@\x83" "C\x83\x8b\x82\xc8\x82\xcc\x82\xc5\x95\xcf\x8dX\x82\xb5\x82\xdc\x82\xb9\x82\xf1\n";


// What went wrong with a file: opening, reading, writing and renaming it,
// the MAG and ".RGB" files an edit reads, and an image changed meanwhile.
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
// "%s はMAGファイルでない\n"
inline constexpr char NOT_MAG[] = "%s \x82\xcdMAG\x83t\x83@\x83" "C\x83\x8b\x82\xc5\x82\xc8\x82\xa2\n";
// "指定された.RGBファイルが48バイトない\n"
inline constexpr char RGB_TOO_SHORT[] = "\x8ew\x92\xe8\x82\xb3\x82\xea\x82\xbd.RGB\x83t\x83@\x83" "C\x83\x8b\x82\xaa" "48\x83o\x83" "C\x83g\x82\xc8\x82\xa2\n";
// "プレーン数とパレットの数があいません\n"
inline constexpr char PALETTE_MISMATCH[] = "\x83v\x83\x8c\x81[\x83\x93\x90\x94\x82\xc6\x83p\x83\x8c\x83" "b\x83g\x82\xcc\x90\x94\x82\xaa\x82\xa0\x82\xa2\x82\xdc\x82\xb9\x82\xf1\n";
// "%s は読み込んだ後で変わったので保存しません\n"
inline constexpr char IMAGE_CHANGED[] = "%s \x82\xcd\x93\xc7\x82\xdd\x8d\x9e\x82\xf1\x82\xbe\x8c\xe3\x82\xc5\x95\xcf\x82\xed\x82\xc1\x82\xbd\x82\xcc\x82\xc5\x95\xdb\x91\xb6\x82\xb5\x82\xdc\x82\xb9\x82\xf1\n";

// Where a run goes on past a file that fails (and in UTF-8), the messages
// of an early end and of an open name the file, and the open says why.
// "%s : EOFがおかしな位置に現れた\n"
inline constexpr char UNEXPECTED_EOF_IN[] = "%s : EOF\x82\xaa\x82\xa8\x82\xa9\x82\xb5\x82\xc8\x88\xca\x92u\x82\xc9\x8c\xbb\x82\xea\x82\xbd\n";
// "%s をオープンできません (%s)\n"
inline constexpr char CANNOT_OPEN_BECAUSE[] = "%s \x82\xf0\x83I\x81[\x83v\x83\x93\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1 (%s)\n";
// A device or a FIFO named as a file: what it is.
// "%s は通常のファイルではありません (%s)\n"
inline constexpr char NOT_A_FILE[] = "%s \x82\xcd\x92\xca\x8f\xed\x82\xcc\x83t\x83@\x83" "C\x83\x8b\x82\xc5\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1 (%s)\n";
// "%s: --files0-from=- は標準入力から名前を読むので、変更には -z か -z0 を指定してください\n"
inline constexpr char NAMES_ON_STANDARD_INPUT[] = "%s: --files0-from=- \x82\xcd\x95W\x8f\x80\x93\xfc\x97\xcd\x82\xa9\x82\xe7\x96\xbc\x91O\x82\xf0\x93\xc7\x82\xde\x82\xcc\x82\xc5\x81" "A\x95\xcf\x8dX\x82\xc9\x82\xcd -z \x82\xa9 -z0 \x82\xf0\x8ew\x92\xe8\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\n";
// "%s: --check と --png は、ヘッダの変更や -r といっしょには使えません\n"
inline constexpr char PICTURE_WITH_EDIT[] = "%s: --check \x82\xc6 --png \x82\xcd\x81" "A\x83w\x83" "b\x83_\x82\xcc\x95\xcf\x8dX\x82\xe2 -r \x82\xc6\x82\xa2\x82\xc1\x82\xb5\x82\xe5\x82\xc9\x82\xcd\x8eg\x82\xa6\x82\xdc\x82\xb9\x82\xf1\n";

// A PNG file --png does not write: one that is there already (unless
// --overwrite asks for it), or one an earlier image of the run wrote.
// "%s があるので書きません (--overwrite で置き換えます)\n"
inline constexpr char PNG_EXISTS[] = "%s \x82\xaa\x82\xa0\x82\xe9\x82\xcc\x82\xc5\x8f\x91\x82\xab\x82\xdc\x82\xb9\x82\xf1 (--overwrite \x82\xc5\x92u\x82\xab\x8a\xb7\x82\xa6\x82\xdc\x82\xb7)\n";
// "%s と %s はどちらも %s に書くので、あとのほうは書きません\n"
inline constexpr char PNG_WRITTEN_TWICE[] = "%s \x82\xc6 %s \x82\xcd\x82\xc7\x82\xbf\x82\xe7\x82\xe0 %s \x82\xc9\x8f\x91\x82\xad\x82\xcc\x82\xc5\x81" "A\x82\xa0\x82\xc6\x82\xcc\x82\xd9\x82\xa4\x82\xcd\x8f\x91\x82\xab\x82\xdc\x82\xb9\x82\xf1\n";
// A picture whose PNG would lie outside the --png folder ("..", "." or an
// absolute path in what its place is made of), and a --png folder that
// cannot be made or written, told once for the whole run.
// "%s の PNG は %s の外になるので書きません\n"
inline constexpr char PNG_OUTSIDE[] = "%s \x82\xcc PNG \x82\xcd %s \x82\xcc\x8aO\x82\xc9\x82\xc8\x82\xe9\x82\xcc\x82\xc5\x8f\x91\x82\xab\x82\xdc\x82\xb9\x82\xf1\n";
// "%s に書き込めません (%s)\n"
inline constexpr char FOLDER_UNWRITABLE[] = "%s \x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1 (%s)\n";
// A PNG of more dots than Kelvo writes (see formats/png_file.h).
// "%s は %s ドットあり、PNG には大きすぎるので書きません\n"
inline constexpr char PNG_TOO_LARGE[] = "%s \x82\xcd %s \x83h\x83" "b\x83g\x82\xa0\x82\xe8\x81" "APNG \x82\xc9\x82\xcd\x91\xe5\x82\xab\x82\xb7\x82\xac\x82\xe9\x82\xcc\x82\xc5\x8f\x91\x82\xab\x82\xdc\x82\xb9\x82\xf1\n";
// --square-dots with a dot ratio that is no whole multiple (4:3): the PNG's
// dots stay as they are, and its pHYs chunk gives their shape.
// "%s: %s:%s のドットは行や列のくり返しで正方形にならないので、形は pHYs にだけ書きました\n"
inline constexpr char PNG_SHAPE_KEPT[] = "%s: %s:%s \x82\xcc\x83h\x83" "b\x83g\x82\xcd\x8ds\x82\xe2\x97\xf1\x82\xcc\x82\xad\x82\xe8\x95\xd4\x82\xb5\x82\xc5\x90\xb3\x95\xfb\x8c`\x82\xc9\x82\xc8\x82\xe7\x82\xc8\x82\xa2\x82\xcc\x82\xc5\x81" "A\x8c`\x82\xcd pHYs \x82\xc9\x82\xbe\x82\xaf\x8f\x91\x82\xab\x82\xdc\x82\xb5\x82\xbd\n";

// "%s: --apply はファイル名、--json、ヘッダを変更するオプション、-r といっしょには使えません\n"
inline constexpr char APPLY_WITH_OTHER[] = "%s: --apply \x82\xcd\x83t\x83@\x83" "C\x83\x8b\x96\xbc\x81" "A--json\x81" "A\x83w\x83" "b\x83_\x82\xf0\x95\xcf\x8dX\x82\xb7\x82\xe9\x83I\x83v\x83V\x83\x87\x83\x93\x81" "A-r \x82\xc6\x82\xa2\x82\xc1\x82\xb5\x82\xe5\x82\xc9\x82\xcd\x8eg\x82\xa6\x82\xdc\x82\xb9\x82\xf1\n";
// "%s: --dry-run は --apply といっしょに使います\n"
inline constexpr char DRY_RUN_ALONE[] = "%s: --dry-run \x82\xcd --apply \x82\xc6\x82\xa2\x82\xc1\x82\xb5\x82\xe5\x82\xc9\x8eg\x82\xa2\x82\xdc\x82\xb7\n";

// A long option Kelvo does not know (with the nearest it does know, where
// one is near), one that lacks its value or has one it does not take, and a
// value that is no good (with what the option wants).
// "%s: %s というオプションはありません (--help で一覧を表示)\n"
inline constexpr char UNKNOWN_LONG_OPTION[] = "%s: %s \x82\xc6\x82\xa2\x82\xa4\x83I\x83v\x83V\x83\x87\x83\x93\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1 (--help \x82\xc5\x88\xea\x97\x97\x82\xf0\x95\\\x8e\xa6)\n";
// "%s: %s というオプションはありません。%s のことですか？\n"
inline constexpr char UNKNOWN_LONG_OPTION_NEAR[] = "%s: %s \x82\xc6\x82\xa2\x82\xa4\x83I\x83v\x83V\x83\x87\x83\x93\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81" "B%s \x82\xcc\x82\xb1\x82\xc6\x82\xc5\x82\xb7\x82\xa9\x81H\n";
// "%s: %s には %s を指定してください\n"
inline constexpr char LONG_OPTION_WITHOUT_VALUE[] = "%s: %s \x82\xc9\x82\xcd %s \x82\xf0\x8ew\x92\xe8\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\n";
// "%s: %s は値をとりません (%s)\n"
inline constexpr char LONG_OPTION_WITH_VALUE[] = "%s: %s \x82\xcd\x92l\x82\xf0\x82\xc6\x82\xe8\x82\xdc\x82\xb9\x82\xf1 (%s)\n";
// "%s: %s の値 %s がおかしい (%s)\n"
inline constexpr char LONG_OPTION_BAD_VALUE[] = "%s: %s \x82\xcc\x92l %s \x82\xaa\x82\xa8\x82\xa9\x82\xb5\x82\xa2 (%s)\n";
// "0 から 86400 までの秒数"
inline constexpr char WAIT_SECONDS_WANTED[] = "0 \x82\xa9\x82\xe7 86400 \x82\xdc\x82\xc5\x82\xcc\x95" "b\x90\x94";
// "1 から 64 までのスレッドの数"
inline constexpr char JOBS_WANTED[] = "1 \x82\xa9\x82\xe7 64 \x82\xdc\x82\xc5\x82\xcc\x83X\x83\x8c\x83" "b\x83h\x82\xcc\x90\x94";

// A catalogue's problems (--apply), one line each, naming the catalogue,
// the line, the field where there is one, and the reason (put together in
// cli/apply.cpp); plain ASCII, like the option names, and UTF-8 on
// standard error.
inline constexpr char CATALOGUE_PROBLEM[] = "%s: %s, line %s: %s\n";
inline constexpr char CATALOGUE_FIELD_PROBLEM[] = "%s: %s, line %s: %s: %s\n";
inline constexpr char STANDARD_INPUT[] = "standard input";

// Palette requests that do not fit the image and are passed over.
// "16色画像でないので -8オプションを無視します\n"
inline constexpr char IGNORE_DIGITAL8[] = "16\x90" "F\x89\xe6\x91\x9c\x82\xc5\x82\xc8\x82\xa2\x82\xcc\x82\xc5 -8\x83I\x83v\x83V\x83\x87\x83\x93\x82\xf0\x96\xb3\x8e\x8b\x82\xb5\x82\xdc\x82\xb7\n";
// "16色画像でないので .RGBファイルをロードしません\n"
inline constexpr char SKIP_RGB_LOAD[] = "16\x90" "F\x89\xe6\x91\x9c\x82\xc5\x82\xc8\x82\xa2\x82\xcc\x82\xc5 .RGB\x83t\x83@\x83" "C\x83\x8b\x82\xf0\x83\x8d\x81[\x83h\x82\xb5\x82\xdc\x82\xb9\x82\xf1\n";

// Archives: what stands in the way of one or of a member (named as
// ARCHIVE/MEMBER), and the edit that is refused because an archive is only
// read. libarchive's reason is English, as it gives it.
// "%s : 書庫を読めません (%s)\n"
inline constexpr char ARCHIVE_DAMAGED[] = "%s : \x8f\x91\x8c\xc9\x82\xf0\x93\xc7\x82\xdf\x82\xdc\x82\xb9\x82\xf1 (%s)\n";
// "%s : 書庫の中の名前が使えないので飛ばします\n"
inline constexpr char ARCHIVE_BAD_NAME[] = "%s : \x8f\x91\x8c\xc9\x82\xcc\x92\x86\x82\xcc\x96\xbc\x91O\x82\xaa\x8eg\x82\xa6\x82\xc8\x82\xa2\x82\xcc\x82\xc5\x94\xf2\x82\xce\x82\xb5\x82\xdc\x82\xb7\n";
// "%s : 書庫の入れ子が深すぎるので飛ばします\n"
inline constexpr char ARCHIVE_TOO_DEEP[] = "%s : \x8f\x91\x8c\xc9\x82\xcc\x93\xfc\x82\xea\x8eq\x82\xaa\x90[\x82\xb7\x82\xac\x82\xe9\x82\xcc\x82\xc5\x94\xf2\x82\xce\x82\xb5\x82\xdc\x82\xb7\n";
// "%s : 書庫の中の書庫が多すぎるので、残りを飛ばします\n"
inline constexpr char ARCHIVE_TOO_MANY[] = "%s : \x8f\x91\x8c\xc9\x82\xcc\x92\x86\x82\xcc\x8f\x91\x8c\xc9\x82\xaa\x91\xbd\x82\xb7\x82\xac\x82\xe9\x82\xcc\x82\xc5\x81" "A\x8e" "c\x82\xe8\x82\xf0\x94\xf2\x82\xce\x82\xb5\x82\xdc\x82\xb7\n";
// "%s : 書庫の中のファイルが大きすぎるので読みません\n"
inline constexpr char MEMBER_TOO_LARGE[] = "%s : \x8f\x91\x8c\xc9\x82\xcc\x92\x86\x82\xcc\x83t\x83@\x83" "C\x83\x8b\x82\xaa\x91\xe5\x82\xab\x82\xb7\x82\xac\x82\xe9\x82\xcc\x82\xc5\x93\xc7\x82\xdd\x82\xdc\x82\xb9\x82\xf1\n";
// "%s : 書庫は読み出し専用なので変更しません\n"
inline constexpr char ARCHIVE_READ_ONLY[] = "%s : \x8f\x91\x8c\xc9\x82\xcd\x93\xc7\x82\xdd\x8fo\x82\xb5\x90\xea\x97p\x82\xc8\x82\xcc\x82\xc5\x95\xcf\x8dX\x82\xb5\x82\xdc\x82\xb9\x82\xf1\n";

// What --help adds behind the usage text: the long options and the
// environment, one line each; plain ASCII, like the option names.
inline constexpr std::array<const char*, 21> LONG_OPTION_LINES = {
    english(" --json              one JSON line per header (UTF-8); edits are refused\n"),
    english(" --apply=FILE        new header values from JSON lines in FILE (- : standard input)\n"),
    english(" --dry-run           with --apply: check and report, write nothing\n"),
    english(" --literal           every file argument is the exact name of one file\n"),
    english(" --files0-from=FILE  literal names separated by NUL bytes, from FILE (- : standard input)\n"),
    english(" --recursive         a folder stands for every Pi file beneath it\n"),
    english(" --keep-backup       an existing .BAK stays as it is (the oldest saved version)\n"),
    english(" --wait=SECONDS      how long to wait for another Kelvo using the image (default 60)\n"),
    english(" --check             decode every picture and say whether it is whole; nothing is written\n"),
    english(" --png=DIR           write every picture as DIR/NAME.png, and check it as --check does\n"),
    english(" --overwrite         with --png: replace PNG files that are there already\n"),
    english(" --square-dots       with --png: repeat rows (or columns) so that dots of 2:1 come out square\n"),
    english(" --gallery=DIR       write a page of every picture, with its PNG files, into DIR\n"),
    english(" --jobs=N            --check, --png and --gallery decode on N threads (default: one per CPU)\n"),
    english(" --no-archives       archives are files, not folders of pictures (LZH, ZIP...)\n"),
    english(" --quiet             no progress display and no summary on a terminal\n"),
    english(" --help              this text\n"),
    english(" --version           the name and version\n"),
    english(" --                  ends the options: every argument behind it is a file name\n"),
    english(" KELVO_ENCODING=utf-8  UTF-8 on the user's side (default: Shift-JIS bytes)\n"),
    english(" NO_COLOR            no colour swatches for palette entries\n"),
};

}  // namespace kelvo::cli::texts
