// The user's language on the UTF-8 side, through the message catalogue:
// Japanese for a Japanese locale (the Shift-JIS side's very texts, in
// UTF-8), English for every other and for C; the locale variables in their
// POSIX order. The default Shift-JIS side keeps its bytes in every locale.
// The texts the program prints are the ones po/kelvo.pot lists, and the
// Japanese catalogue holds them all.
#include <gtest/gtest.h>

#include <sys/stat.h>  // mkdir

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/fixtures.h"
#include "support/picture_encoder.h"

namespace kelvo::testing {
namespace {

using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;

const std::string SOURCE_DIR = KELVO_SOURCE_DIR;
const std::string ENGLISH_BANNER = "Kelvo v" + VERSION + " : lists and changes the headers of Pi files";

// The locale variables as `env` has them, and no other.
RunResult kelvo_in(const Env& env, const std::vector<std::string>& args) {
    TempDir dir;
    RunOptions options;
    // Only the variables the case names.
    options.env = {{"LC_MESSAGES", std::nullopt}};
    options.env.insert(options.env.end(), env.begin(), env.end());
    return run_kelvo(dir.path(), args, options);
}

std::string first_line(const Bytes& text) { return text.substr(0, text.find('\n')); }

struct LanguageCase {
    const char* what;
    Env env;
    bool japanese;
};

TEST(Language, ChosenByTheLocaleVariablesInTheirOrder) {
    const std::vector<LanguageCase> cases = {
        {"LANG Japanese", {{"LANG", "ja_JP.UTF-8"}}, true},
        {"LANG English", {{"LANG", "en_US.UTF-8"}}, false},
        {"LANG C", {{"LANG", "C"}}, false},
        {"LANG POSIX", {{"LANG", "POSIX"}}, false},
        {"LC_ALL over LANG", {{"LANG", "en_US.UTF-8"}, {"LC_ALL", "ja_JP.UTF-8"}}, true},
        {"LC_MESSAGES over LANG", {{"LANG", "C"}, {"LC_MESSAGES", "ja_JP.UTF-8"}}, true},
        {"LC_ALL over LC_MESSAGES",
         {{"LC_MESSAGES", "ja_JP.UTF-8"}, {"LC_ALL", "en_US.UTF-8"}}, false},
        {"LANGUAGE over LANG", {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "ja"}}, true},
        {"LANGUAGE English", {{"LANG", "ja_JP.UTF-8"}, {"LANGUAGE", "en"}}, false},
        {"LANGUAGE, first known", {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "xx:ja:en"}}, true},
        {"C ignores LANGUAGE", {{"LC_ALL", "C"}, {"LANGUAGE", "ja"}}, false},
    };
    const Bytes japanese_usage = utf8(kelvo_in({}, {"-?"}).out);
    for (const LanguageCase& c : cases) {
        SCOPED_TRACE(c.what);
        Env env = c.env;
        env.push_back({"KELVO_ENCODING", "utf-8"});
        const RunResult usage = kelvo_in(env, {"-?"});
        EXPECT_EQ(usage.status, 0);
        if (c.japanese) {
            EXPECT_EQ(usage.out, japanese_usage);
        } else {
            EXPECT_EQ(first_line(usage.out), ENGLISH_BANNER);
            EXPECT_EQ(usage.out.find("use: Kelvo"), Bytes::npos) << usage.out;
        }
        // The default side: the same bytes whatever the locale.
        EXPECT_EQ(kelvo_in(c.env, {"--help"}).out, kelvo_in({}, {"--help"}).out);
    }
}

TEST(Language, EnglishHelpReadsAsOneText) {
    const RunResult help = kelvo_in({{"LANG", "C"}, {"KELVO_ENCODING", "utf-8"}}, {"--help"});
    EXPECT_EQ(help.status, 0);
    std::istringstream lines(help.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, ENGLISH_BANNER);
    std::getline(lines, line);
    EXPECT_EQ(line, "usage: kelvo [options] pifile[.Pi]...");
    // Plain ASCII, the options in the column they always had.
    for (std::getline(lines, line); lines; std::getline(lines, line)) {
        for (const char c : line) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << line;
        EXPECT_TRUE(line.starts_with(" ")) << line;
    }
}

// The msgids of a .pot or .po file, their C escapes undone.
std::vector<std::string> msgids_of(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> ids;
    std::string line;
    bool in_id = false;
    const auto unquoted = [](const std::string& quoted) {
        std::string text;
        for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
            if (quoted[i] == '\\' && i + 2 < quoted.size()) {
                const char e = quoted[++i];
                text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
            } else {
                text += quoted[i];
            }
        }
        return text;
    };
    while (std::getline(in, line)) {
        if (line.starts_with("msgid ")) {
            ids.push_back(unquoted(line.substr(6)));
            in_id = true;
        } else if (in_id && line.starts_with("\"")) {
            ids.back() += unquoted(line);
        } else {
            in_id = false;
        }
    }
    return ids;
}

// A folder with one file of each kind a report tells apart: a header with
// every field, no Pi file, a header cut short, a whole picture and one cut
// short. Names and texts are ASCII, so that every other byte a run prints
// is one of Kelvo's own texts.
void write_sweep_files(TempDir& dir) {
    PiFields full;
    full.comment = "User:TOM\r\nhello";
    full.hidden = "secret";
    full.machine_info = start_point(8, 4);
    dir.write("FULL.PI", pi_file(full));
    dir.write("NOTE.PI", "not a picture");
    dir.write("CUT.PI", pi_file({}).substr(0, 20));
    const Dots dots = make_dots(8, 4, 16, [](std::uint32_t x, std::uint32_t y) {
        return static_cast<std::uint16_t>((x * 3 + y) % 16);
    });
    const Bytes picture = pi_picture_file({}, dots);
    dir.write("WHOLE.PI", picture);
    dir.write("BROKEN.PI", picture.substr(0, picture.size() - 6));
    dir.write("M.MAG", mag_file({}));
}

// The runs of the sweep: every report, the check, and the messages a user
// meets most (no file, a bad option, options that do not go together).
const std::vector<std::vector<std::string>> SWEEP = {
    {"-t", "*"},
    {"-d", "*"},
    {"-l", "*"},
    {"-lmM", "WHOLE.PI", "-z0"},
    {"--check", "*"},
    {"--check", "--literal", "FULL.PI", "NOTE.PI", "CUT.PI", "WHOLE.PI", "BROKEN.PI"},
    {"nosuch.pi"},
    {"-q", "FULL.PI"},
    {"-uX"},
    {"--json", "-uX", "FULL.PI"},
    {"--check", "-uX", "FULL.PI"},
    {"--dry-run"},
    {"--bogus", "FULL.PI"},
    {"--quite", "FULL.PI"},
    {"--wait=x", "FULL.PI"},
    {"--json=1", "FULL.PI"},
    {"-?"},
    {"--help"},
};

RunResult sweep_run(const TempDir& dir, const Env& env, const std::vector<std::string>& args) {
    RunOptions options;
    options.env = {{"LC_MESSAGES", std::nullopt}};
    options.env.insert(options.env.end(), env.begin(), env.end());
    return run_kelvo(dir.path(), args, options);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A template's line as a pattern: each conversion stands for any text.
bool matches(const std::string& line, const std::string& pattern) {
    std::string expression = "^";
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '%') {
            std::size_t end = i + 1;
            while (end < pattern.size() && std::string("-0123456789").find(pattern[end]) !=
                                               std::string::npos) {
                ++end;
            }
            expression += ".*";
            i = end;
        } else if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) {
            expression += std::string("\\") + c;
        } else {
            expression += c;
        }
    }
    return std::regex_search(line, std::regex(expression + " *$"));
}

// In English every byte of every run is ASCII: a Japanese text that passed
// the catalogue by would show. Every message line is one of the
// template's texts. The Shift-JIS side prints the same bytes in every
// locale, and the Japanese side none of the English.
TEST(Language, TheTemplateHoldsTheTextsTheProgramPrints) {
    std::vector<std::string> template_lines;
    for (const std::string& id : msgids_of(SOURCE_DIR + "/po/kelvo.pot")) {
        for (const std::string& line : lines_of(id)) {
            if (!line.empty()) template_lines.push_back(line);
        }
    }
    ASSERT_GT(template_lines.size(), 60u);
    TempDir dir;
    write_sweep_files(dir);
    const Env english = {{"LANG", "C"}, {"KELVO_ENCODING", "utf-8"}};
    const Env japanese = {{"LANG", "ja_JP.UTF-8"}, {"KELVO_ENCODING", "utf-8"}};
    for (const std::vector<std::string>& args : SWEEP) {
        SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args[1] : ""));
        const RunResult in_english = sweep_run(dir, english, args);
        for (const char c : in_english.out + in_english.err) {
            ASSERT_LT(static_cast<unsigned char>(c), 0x80) << in_english.out << in_english.err;
        }
        for (const std::string& line : lines_of(in_english.err)) {
            if (line.empty()) continue;
            bool known = false;
            for (const std::string& pattern : template_lines) known = known || matches(line, pattern);
            EXPECT_TRUE(known) << line;
        }
        // The Shift-JIS side (which --json never is): the same bytes in
        // every locale.
        const RunResult shift_jis = sweep_run(dir, {{"LANG", "C"}}, args);
        const bool json = args.front() == "--json";
        for (const char* locale : {"ja_JP.UTF-8", "en_US.UTF-8"}) {
            if (json) break;
            const RunResult there = sweep_run(dir, {{"LANG", locale}}, args);
            EXPECT_EQ(there.out, shift_jis.out) << locale;
            EXPECT_EQ(there.err, shift_jis.err) << locale;
            EXPECT_EQ(there.status, shift_jis.status) << locale;
        }
        // Japanese: not one line of the English texts the catalogue changes.
        const RunResult in_japanese = sweep_run(dir, japanese, args);
        EXPECT_EQ(in_japanese.status, in_english.status);
        for (const std::string& line : lines_of(in_japanese.out + in_japanese.err)) {
            EXPECT_EQ(line.find("unexpected end of file"), std::string::npos) << line;
            EXPECT_EQ(line.find("damaged"), std::string::npos) << line;
            EXPECT_EQ(line.find("not a Pi file"), std::string::npos) << line;
        }
    }
}

struct SpokenCase {
    const char* what;
    std::vector<std::string> args;
    Bytes english_out;
    Bytes english_err;
    Bytes japanese_out;
    Bytes japanese_err;
};

// What a user reads, in English for an English locale and for C, and the
// very Japanese of the UTF-8 side for a Japanese one.
TEST(Language, ReportsAndMessagesInTheLocalesLanguage) {
    TempDir dir;
    PiFields full;
    full.comment = "User:TOM\r\nhello";
    full.hidden = "memo";
    full.machine_info = start_point(8, 4);
    full.saver = "PC98";
    full.width = 64;
    full.height = 40;
    full.ratio_v = 1;
    full.ratio_h = 1;
    dir.write("FULL.PI", pi_file(full));
    dir.write("NOTE.PI", "not a picture");
    dir.write("CUT.PI", pi_file({}).substr(0, 20));
    const Dots dots = make_dots(8, 4, 16, [](std::uint32_t x, std::uint32_t y) {
        return static_cast<std::uint16_t>((x + y) % 16);
    });
    const Bytes picture = pi_picture_file({}, dots);
    dir.write("WHOLE.PI", picture);
    const std::vector<SpokenCase> cases = {
        {"detailed block", {"-l", "FULL.PI"},
         "[FILE]  FULL.PI                            (header  90 bytes)\n"
         "    Size:   64*40    16 colours  Dot ratio  1:1   Saver: PC98\n"
         "    (8,4)-(71,43)         start point (5 bytes)\n"
         "    n:R G B   0:00 00 00  1:00 00 70  2:70 00 00  3:70 00 70\n"
         "              4:00 70 00  5:00 70 70  6:70 70 00  7:70 70 70\n"
         "              8:00 00 00  9:00 00 f0  a:f0 00 00  b:f0 00 f0\n"
         "              c:00 f0 00  d:00 f0 f0  e:f0 f0 00  f:f0 f0 f0\n"
         "    User name: TOM\n"
         "    Comment:   hello\n"
         "    Hidden comment: memo\n\n",
         "",
         "[FILE]  FULL.PI                            (ﾍｯﾀﾞｻｲｽﾞ 90ﾊﾞｲﾄ)\n"
         "    ｻｲｽﾞ:  64*40    16色  ﾄﾞｯﾄ縦横比 1:1   ｾｰﾊﾞ名:PC98\n"
         "    (8,4)-(71,43)         始点情報有り(5ﾊﾞｲﾄ)\n"
         "    n:R G B   0:00 00 00  1:00 00 70  2:70 00 00  3:70 00 70\n"
         "              4:00 70 00  5:00 70 70  6:70 70 00  7:70 70 70\n"
         "              8:00 00 00  9:00 00 f0  a:f0 00 00  b:f0 00 f0\n"
         "              c:00 f0 00  d:00 f0 f0  e:f0 f0 00  f:f0 f0 f0\n"
         "    ユーザ名:TOM\n"
         "    コメント:hello\n"
         "    隠れコメント:memo\n\n",
         ""},
        {"check lines", {"--check", "--literal", "WHOLE.PI", "NOTE.PI", "CUT.PI"},
         "WHOLE.PI     : whole    4/4 rows\n"
         "NOTE.PI      : damaged  not a Pi file\n"
         "CUT.PI       : damaged  unexpected end of file\n",
         "CUT.PI: unexpected end of file\n",
         "WHOLE.PI     : 完全です      4/4行\n"
         "NOTE.PI      : 壊れています  Piファイルでない\n"
         "CUT.PI       : 壊れています  EOFがおかしな位置に現れた\n",
         "CUT.PI : EOFがおかしな位置に現れた\n"},
        {"a diagnostic and an early end", {"NOTE.PI", "CUT.PI"},
         "FileName Col Size      Dot   Save ExSz\n"
         "-------- --- --------- ----- ---- ---- --------------------------------------\n",
         "NOTE.PI : not a Pi file\nCUT.PI: unexpected end of file\n",
         "FileName Col Size      Dot   Save ExSz\n"
         "-------- --- --------- ----- ---- ---- --------------------------------------\n",
         "NOTE.PI : Piファイルでない\nCUT.PI : EOFがおかしな位置に現れた\n"},
        {"no such file", {"nosuch.pi"},
         "FileName Col Size      Dot   Save ExSz\n"
         "-------- --- --------- ----- ---- ---- --------------------------------------\n",
         "no file matches 'nosuch.pi'\n",
         "FileName Col Size      Dot   Save ExSz\n"
         "-------- --- --------- ----- ---- ---- --------------------------------------\n",
         "ファイル nosuch.pi がみつかりません\n"},
        {"a cannot-open reason from the C library", {"--literal", "gone.pi"},
         "FileName Col Size      Dot   Save ExSz\n"
         "-------- --- --------- ----- ---- ---- --------------------------------------\n",
         "cannot open 'gone.pi': No such file or directory\n",
         "FileName Col Size      Dot   Save ExSz\n"
         "-------- --- --------- ----- ---- ---- --------------------------------------\n",
         "gone.pi をオープンできません (そのようなファイルやディレクトリはありません)\n"},
        {"a bad option", {"-q", "FULL.PI"}, "", "kelvo: invalid option (-? or - shows the usage)\n",
         "", "kelvo:オプションがおかしい(-? または - で説明を表示)\n"},
        {"a long option's bad value", {"--wait=soon", "FULL.PI"}, "",
         "kelvo: --wait: bad value soon (a number of seconds from 0 to 86400)\n", "",
         "kelvo: --wait の値 soon がおかしい (0 から 86400 までの秒数)\n"},
        {"a long option misspelt", {"--quite", "FULL.PI"}, "",
         "kelvo: unknown option --quite; did you mean --quiet?\n", "",
         "kelvo: --quite というオプションはありません。--quiet のことですか？\n"},
        {"a --jobs value out of range", {"--jobs=0", "--check", "FULL.PI"}, "",
         "kelvo: --jobs: bad value 0 (a number of threads from 1 to 64)\n", "",
         "kelvo: --jobs の値 0 がおかしい (1 から 64 までのスレッドの数)\n"},
        {"a PNG that would lie outside its folder", {"--png=out", "--literal", ".."}, "",
         "the PNG of .. would lie outside out; not written\n", "",
         ".. の PNG は out の外になるので書きません\n"},
        {"a --png folder that cannot be made", {"--png=NOTE.PI", "FULL.PI"}, "",
         "cannot write to NOTE.PI (Not a directory)\n", "",
         "NOTE.PI に書き込めません (ディレクトリではありません)\n"},
        {"options that do not go together", {"--check", "-uX", "FULL.PI"}, "",
         "kelvo: --check and --png cannot be used with header changes or -r\n", "",
         "kelvo: --check と --png は、ヘッダの変更や -r といっしょには使えません\n"},
    };
    for (const SpokenCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* locale : {"en_US.UTF-8", "C"}) {
            const RunResult r = sweep_run(dir, {{"LANG", locale}, {"KELVO_ENCODING", "utf-8"}}, c.args);
            EXPECT_EQ(r.out, c.english_out) << locale;
            EXPECT_EQ(r.err, c.english_err) << locale;
        }
        const RunResult japanese =
            sweep_run(dir, {{"LANG", "ja_JP.UTF-8"}, {"KELVO_ENCODING", "utf-8"}}, c.args);
        EXPECT_EQ(japanese.out, c.japanese_out);
        EXPECT_EQ(japanese.err, c.japanese_err);
    }
}

// Installed under any prefix (a .deb uses /usr), the program finds the
// Japanese catalogue in the tree it was installed with.
// With hardly a descriptor left (ulimit -n), where the catalogue or the
// converter cannot be opened, a message is still a whole sentence naming
// its file, never a raw template: in English if not in Japanese.
TEST(Language, MessagesStayWholeWithoutDescriptors) {
    // The sanitizers' runtime needs descriptors of its own (a pipe) to tell
    // whether memory can be read, and reports the program wrongly without.
    if (KELVO_SANITIZED) GTEST_SKIP() << "a sanitizer build needs descriptors of its own";
    TempDir dir;
    dir.write("A.PI", pi_file({}));
    dir.write("list.jsonl", "{\"path\":\"A.PI\",\"comment\":\"new\"}\n");
    const std::vector<std::vector<std::string>> runs = {
        {"-z0", "-uY", "A.PI"}, {"--apply=list.jsonl"}, {"--json", "A.PI", "B.PI"}};
    // (Below 5 the dynamic loader itself cannot start the program.)
    for (const std::uint64_t limit : {5u, 6u, 7u}) {
        for (const Env& env : {Env{{"LANG", "ja_JP.UTF-8"}},
                               Env{{"LANG", "ja_JP.UTF-8"}, {"KELVO_ENCODING", "utf-8"}}}) {
            for (const std::vector<std::string>& args : runs) {
                SCOPED_TRACE(std::to_string(limit) + " " + args[0] + " " + env.back().first);
                RunOptions options;
                options.open_files_limit = limit;
                options.env = env;
                const RunResult r = run_kelvo(dir.path(), args, options);
                const Bytes said = r.out + r.err;
                EXPECT_EQ(said.find('%'), Bytes::npos) << said;
                if (r.status != 0) {
                    EXPECT_NE(said.find(".PI"), Bytes::npos) << r.status << ": " << said;
                }
            }
        }
    }
}

TEST(Language, AnInstalledProgramFindsItsCatalogue) {
    TempDir prefix;
    const ProgramResult installed =
        run_program({"cmake", "--install", KELVO_BUILD_DIR, "--prefix", prefix.path()},
                    prefix.path(), {});
    ASSERT_EQ(installed.status, 0) << installed.output;
    ASSERT_TRUE(std::filesystem::exists(prefix / "share/locale/ja/LC_MESSAGES/kelvo.mo"));
    const std::string program = prefix / "bin/kelvo";
    const auto usage_in = [&](const char* locale) {
        return run_program({program, "-?"}, prefix.path(),
                           {{"LANG", locale}, {"LC_ALL", std::nullopt}, {"LANGUAGE", std::nullopt},
                            {"LC_MESSAGES", std::nullopt}, {"KELVO_ENCODING", "utf-8"}});
    };
    const Bytes japanese_usage = utf8(kelvo_in({}, {"-?"}).out);
    EXPECT_EQ(usage_in("ja_JP.UTF-8").output, japanese_usage);
    EXPECT_EQ(first_line(usage_in("en_US.UTF-8").output), ENGLISH_BANNER);
}

// KELVO_LOCALEDIR names the folder the catalogues are taken from instead.
TEST(Language, KelvoLocaledirNamesTheCatalogues) {
    TempDir empty;
    TempDir copy;
    std::filesystem::copy(std::string(KELVO_BUILD_DIR) + "/locale", copy.path(),
                          std::filesystem::copy_options::recursive);
    const Env japanese = {{"LANG", "ja_JP.UTF-8"}, {"KELVO_ENCODING", "utf-8"}};
    Env elsewhere = japanese;
    elsewhere.push_back({"KELVO_LOCALEDIR", empty.path()});
    EXPECT_EQ(first_line(kelvo_in(elsewhere, {"-?"}).out), ENGLISH_BANNER);
    Env copied = japanese;
    copied.push_back({"KELVO_LOCALEDIR", copy.path()});
    EXPECT_EQ(kelvo_in(copied, {"-?"}).out, utf8(kelvo_in({}, {"-?"}).out));
}

std::set<std::string> template_texts() {
    std::set<std::string> texts;
    for (const std::string& id : msgids_of(SOURCE_DIR + "/po/kelvo.pot")) {
        if (!id.empty()) texts.insert(id);
    }
    return texts;
}

// Every line of the English --help is a text of the catalogue's template,
// and every line of the help the template holds is printed.
TEST(Language, TheTemplateHoldsTheHelpTheProgramPrints) {
    const std::set<std::string> texts = template_texts();
    ASSERT_FALSE(texts.empty());
    const RunResult help = kelvo_in({{"LANG", "C"}, {"KELVO_ENCODING", "utf-8"}}, {"--help"});
    std::set<std::string> printed;
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) printed.insert(line + "\n");
    // The banner's template takes the version.
    const std::string banner = ENGLISH_BANNER + "\n";
    ASSERT_TRUE(printed.contains(banner));
    printed.erase(banner);
    printed.insert("Kelvo v%s : lists and changes the headers of Pi files\n");
    for (const std::string& line : printed) EXPECT_TRUE(texts.contains(line)) << line;
    for (const std::string& text : texts) {
        const bool help_line = text.starts_with(" -") || text.starts_with(" =") ||
                               text.starts_with("               ") || text.starts_with(" KELVO") ||
                               text.starts_with(" NO_COLOR");
        if (help_line) {
            EXPECT_TRUE(printed.contains(text)) << text;
        }
    }
}

// A sweep of the messages in English: every line a run writes to standard
// error is a text of the template, its names filled in. A text that
// reached the user without the catalogue would be Japanese, or not there.
TEST(Language, EveryMessageSweptIsATextOfTheTemplate) {
    const std::set<std::string> texts = template_texts();
    TempDir dir;
    dir.write("A.PI", "Pi");  // ends inside its header
    dir.write("B.PI", "not a picture");
    ::mkdir((dir / "png").c_str(), 0755);
    const std::vector<std::vector<std::string>> runs = {
        {"-x", "a"},
        {"--bogus"},
        {"--jsn", "a"},
        {"--json=1", "a"},
        {"--wait=x", "a"},
        {},
        {"-t"},
        {"NOSUCH"},
        {"--literal", "GONE.PI", "A.PI"},
        {"--json", "-uX", "a"},
        {"--check", "-r", "a"},
        {"--dry-run"},
        {"--apply=c.jsonl", "a"},
        {"-uX", "--files0-from=-"},
        {"-z0", "-ué", "a"},
        {"-t", "a"},
    };
    std::size_t lines_seen = 0;
    for (const std::vector<std::string>& args : runs) {
        SCOPED_TRACE(::testing::PrintToString(args));
        RunOptions english;
        english.env = {{"LC_MESSAGES", std::nullopt}, {"LANG", "C"}, {"KELVO_ENCODING", "utf-8"}};
        const RunResult r = run_kelvo(dir.path(), args, english);
        std::istringstream lines(r.err);
        for (std::string line; std::getline(lines, line);) {
            ++lines_seen;
            const std::string shown = line + "\n";
            const bool known = std::any_of(texts.begin(), texts.end(), [&](const std::string& text) {
                return matches(shown, text) || matches("\n" + shown, text);
            });
            EXPECT_TRUE(known) << line;
        }
    }
    EXPECT_GE(lines_seen, runs.size());
}

TEST(Language, TheJapaneseCatalogueIsComplete) {
    const ProgramResult statistics = run_program(
        {"msgfmt", "--check", "--statistics", "-o", "/dev/null", SOURCE_DIR + "/po/ja.po"},
        SOURCE_DIR, {{"LC_ALL", "C"}});
    EXPECT_EQ(statistics.status, 0) << statistics.output;
    const std::size_t count = msgids_of(SOURCE_DIR + "/po/kelvo.pot").size() - 1;  // less the header
    EXPECT_EQ(statistics.output, std::to_string(count) + " translated messages.\n");
    // The catalogue and the template know the same texts.
    const std::vector<std::string> japanese = msgids_of(SOURCE_DIR + "/po/ja.po");
    const std::vector<std::string> english = msgids_of(SOURCE_DIR + "/po/kelvo.pot");
    EXPECT_EQ(std::set<std::string>(japanese.begin(), japanese.end()),
              std::set<std::string>(english.begin(), english.end()));
}

}  // namespace
}  // namespace kelvo::testing
