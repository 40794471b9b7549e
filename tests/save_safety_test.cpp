// Saving when something gets in the way: a second Kelvo on the same image,
// a file swapped while the prompt waits, a signal in the middle of the save,
// symbolic links, names that differ only in letter case, a file named twice
// in one run, a "-c" file that is no regular file, permission bits that
// cannot be set.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>  // sort
#include <cstdio>     // rename
#include <functional>
#include <map>

#include "cli/options.h"
#include "support/fixtures.h"
#include "support/process.h"
#include "support/samples.h"

namespace kelvo::testing {
namespace {

using Snapshot = std::map<std::string, Bytes>;


HeaderFields original_header(std::size_t data_size = 3000) {
    HeaderFields h;
    h.comment = "hello";
    h.machine_info = start_point(32, 16);
    for (std::size_t i = 0; i < data_size; ++i) h.data += static_cast<char>((i * 37) & 0xFF);
    return h;
}

// "-iPC98" keeps the header's size, "-uTARO" makes it 11 bytes longer.
HeaderFields with_saver(HeaderFields h, const std::string& saver = "PC98") {
    h.saver = saver;
    return h;
}
HeaderFields with_user(HeaderFields h, const std::string& user = "TARO") {
    h.user = user;
    return h;
}

Bytes file_of(const HeaderFields& h) { return pi_file(pi_fields(h)); }

const Bytes ORIGINAL = file_of(original_header());
// The RGB file of the test palette: each byte shifted right by 4.
const Bytes SAMPLE_RGB = Bytes(
    "\x00\x00\x00" "\x00\x00\x07" "\x07\x00\x00" "\x07\x00\x07"
    "\x00\x07\x00" "\x00\x07\x07" "\x07\x07\x00" "\x07\x07\x07"
    "\x00\x00\x00" "\x00\x00\x0f" "\x0f\x00\x00" "\x0f\x00\x0f"
    "\x00\x0f\x00" "\x00\x0f\x0f" "\x0f\x0f\x00" "\x0f\x0f\x0f", 48);
const Bytes OTHER = file_of(with_user(original_header(500), "OTHER"));

Bytes prompt() { return sjis("変更してよろしいですか(Y or N) ? "); }

std::vector<std::string> with(std::vector<std::string> args, const std::string& last) {
    args.push_back(last);
    return args;
}

// ------------------------------------------------------------- two runs

// A lock held by a run that waits at its prompt makes a second run on the
// same image say so and wait; the second then reads what the first saved,
// so that both edits end up in the image and both runs report success.
TEST(TwoRuns, TheSecondWaitsForTheFirstAndBuildsOnItsSave) {
    struct Case {
        const char* title;
        std::vector<std::string> first;   // answered at the prompt
        std::string answer;               // the first run's answer
        std::vector<std::string> second;  // -z0
        Snapshot expected;
    };
    const HeaderFields both = with_saver(with_user(original_header(), "AAA"), "ZZZZ");
    const Bytes first_saved = file_of(with_user(original_header(), "AAA"));
    const std::vector<Case> cases = {
        {"both through the temporary file", {"-uAAA"}, "y\n", {"-iZZZZ"},
         {{"B.PI", file_of(both)}, {"B.BAK", first_saved}}},
        {"-b: the second saves in place", {"-b", "-uAAA"}, "y\n", {"-b", "-iZZZZ"},
         {{"B.PI", file_of(both)}}},
        {"the first answers no", {"-uAAA"}, "n\n", {"-iZZZZ"},
         {{"B.PI", file_of(with_saver(original_header(), "ZZZZ"))}, {"B.BAK", ORIGINAL}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        TempDir logs;
        dir.write("B.PI", ORIGINAL);
        BackgroundOptions answering;
        answering.input_pipe = true;
        BackgroundRun first =
            start_kelvo(kelvo_binary(), dir.path(), with(c.first, "b"), logs / "first", answering);
        ASSERT_TRUE(wait_for_output(first, prompt()));
        std::vector<std::string> second_args = {"-z0"};
        second_args.insert(second_args.end(), c.second.begin(), c.second.end());
        BackgroundRun second =
            start_kelvo(kelvo_binary(), dir.path(), with(second_args, "b"), logs / "second");
        const Bytes waiting = sjis("B.PI は別の Kelvo が使っています。終わるのを 60 秒まで待ちます\n");
        EXPECT_TRUE(wait_for_output(second, waiting));

        answer(first, c.answer);

        EXPECT_EQ(wait_for(first), 0);
        EXPECT_EQ(wait_for(second), 0);
        EXPECT_EQ(output_of(second), waiting);
        EXPECT_EQ(dir.snapshot(), c.expected);
    }
}

// A first run killed while it waits leaves its lock to the second.
TEST(TwoRuns, AFirstRunKilledAtThePromptLetsTheSecondGoOn) {
    TempDir dir;
    TempDir logs;
    dir.write("B.PI", ORIGINAL);
    BackgroundOptions answering;
    answering.input_pipe = true;
    BackgroundRun first = start_kelvo(kelvo_binary(), dir.path(), {"-uAAA", "b"}, logs / "first",
                                      answering);
    ASSERT_TRUE(wait_for_output(first, prompt()));
    BackgroundRun second =
        start_kelvo(kelvo_binary(), dir.path(), {"-z0", "-iZZZZ", "b"}, logs / "second");
    EXPECT_TRUE(wait_for_output(second, sjis("終わるのを 60 秒まで待ちます")));

    ::kill(first.pid, SIGKILL);

    EXPECT_EQ(wait_for(first), 128 + SIGKILL);
    EXPECT_EQ(wait_for(second), 0);
    EXPECT_EQ(dir.snapshot(),
              (Snapshot{{"B.PI", file_of(with_saver(original_header(), "ZZZZ"))},
                        {"B.BAK", ORIGINAL}}));
}

// X.PI and X.pi share X.$$$: while one Kelvo holds it, another one saving
// the other image waits for it (with --wait=0 not at all), stops and leaves
// it alone. Unlocked, it is a leftover of a run that was killed, and it is
// cleared away.
TEST(TwoRuns, ALiveTemporaryFileIsNeverRemoved) {
    struct Case {
        const char* title;
        std::vector<std::string> args;
        bool held;
        int status;
        Bytes out;
        Snapshot expected;  // besides X.$$$
    };
    const Bytes in_use = sjis("X.pi は別の Kelvo が使い終わらないので変更しません\n");
    const std::vector<Case> cases = {
        {"edit", {"-uTARO"}, true, 1, in_use, {{"X.pi", ORIGINAL}}},
        {"edit with -b", {"-b", "-uTARO"}, true, 1, in_use, {{"X.pi", ORIGINAL}}},
        {"RGB export", {"-r"}, true, 1, in_use, {{"X.pi", ORIGINAL}}},
        {"a leftover is removed", {"-uTARO"}, false, 0, "",
         {{"X.pi", file_of(with_user(original_header()))}, {"X.BAK", ORIGINAL}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        dir.write("X.pi", ORIGINAL);
        dir.write("X.$$$", "being written");
        std::optional<HeldLock> lock;
        if (c.held) lock.emplace(dir / "X.$$$");
        std::vector<std::string> args = {"-z0", "--wait=0"};
        args.insert(args.end(), c.args.begin(), c.args.end());

        const RunResult r = run_kelvo(dir.path(), with(args, "X"));

        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        Snapshot expected = c.expected;
        if (c.held) expected["X.$$$"] = "being written";
        EXPECT_EQ(dir.snapshot(), expected);
    }
}

// ------------------------------------------------- the file that was read

TEST(SwappedImage, NothingIsSavedUnlessTheNameStillLeadsToTheFileRead) {
    struct Swap {
        const char* title;
        std::function<void(const TempDir&)> change;
        Bytes left;  // what then stands under B.PI ("<fifo>" for a FIFO)
    };
    const std::vector<Swap> swaps = {
        {"another file moved in",
         [](const TempDir& dir) {
             dir.write("B.PI.new", OTHER);
             ASSERT_EQ(std::rename((dir / "B.PI.new").c_str(), (dir / "B.PI").c_str()), 0);
         },
         OTHER},
        {"a copy of the same bytes moved in",
         [](const TempDir& dir) {
             dir.write("B.PI.new", ORIGINAL);
             ASSERT_EQ(std::rename((dir / "B.PI.new").c_str(), (dir / "B.PI").c_str()), 0);
         },
         ORIGINAL},
        {"a FIFO moved in",
         [](const TempDir& dir) {
             ASSERT_EQ(::unlink((dir / "B.PI").c_str()), 0);
             ASSERT_EQ(::mkfifo((dir / "B.PI").c_str(), 0644), 0);
         },
         "<fifo>"},
        {"a byte appended",
         [](const TempDir& dir) {
             const int fd = ::open((dir / "B.PI").c_str(), O_WRONLY | O_APPEND);
             ASSERT_EQ(::write(fd, "!", 1), 1);
             ::close(fd);
         },
         ORIGINAL + "!"},
        {"same size, new modification time",
         [](const TempDir& dir) {
             const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "B.PI").c_str(), times, 0), 0);
         },
         ORIGINAL},
        {"same size and second, other nanoseconds",
         [](const TempDir& dir) {
             struct stat st {};
             ASSERT_EQ(::stat((dir / "B.PI").c_str(), &st), 0);
             const int fd = ::open((dir / "B.PI").c_str(), O_WRONLY);
             ASSERT_EQ(::pwrite(fd, "!", 1, st.st_size - 1), 1);
             ::close(fd);
             const timespec times[2] = {{0, UTIME_OMIT},
                                        {st.st_mtim.tv_sec, st.st_mtim.tv_nsec ^ 1}};
             ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "B.PI").c_str(), times, 0), 0);
         },
         ORIGINAL.substr(0, ORIGINAL.size() - 1) + "!"},
    };
    struct Save {
        const char* title;
        std::vector<std::string> args;
        HeaderFields after;
    };
    const std::vector<Save> saves = {
        {"through the temporary file", {"-uTARO"}, with_user(original_header())},
        {"in place", {"-b", "-iPC98"}, with_saver(original_header())},
    };
    for (const Save& save : saves) {
        for (const Swap& swap : swaps) {
            SCOPED_TRACE(std::string(save.title) + ", " + swap.title);
            TempDir dir;
            dir.write("B.PI", ORIGINAL);
            dir.write("B.BAK", "older backup");
            RunOptions options;
            options.input = "y\n";

            const RunResult r = run_kelvo_on_prompt(
                dir.path(), with(save.args, "b"), [&] { swap.change(dir); }, options);

            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, detail_block("変更前", "B.PI", original_header()) +
                                 detail_block("変更後", "B.PI", save.after) + prompt() +
                                 sjis("B.PI は読み込んだ後で変わったので保存しません\n"));
            struct stat st {};
            ASSERT_EQ(::lstat((dir / "B.PI").c_str(), &st), 0);
            if (swap.left == "<fifo>") {
                EXPECT_TRUE(S_ISFIFO(st.st_mode));
                ::unlink((dir / "B.PI").c_str());
                EXPECT_EQ(dir.snapshot(), (Snapshot{{"B.BAK", "older backup"}}));
            } else {
                EXPECT_EQ(dir.snapshot(), (Snapshot{{"B.PI", swap.left}, {"B.BAK", "older backup"}}));
            }
        }
    }
}

// ------------------------------------------------------------- signals

// Picture data of 64 MiB, so that the copy lasts long enough to be hit.
const Bytes& big_image() {
    static const Bytes bytes = [] {
        HeaderFields h = original_header(0);
        Bytes data(64u << 20, '\0');
        for (std::size_t i = 0; i < data.size(); i += 4096) data[i] = static_cast<char>(i >> 12);
        h.data = data;
        return file_of(h);
    }();
    return bytes;
}

// The size of a file, 0 for none.
off_t size_of(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

bool has_ended(const BackgroundRun& run) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(run.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid != 0;
}

// SIGINT, SIGTERM and SIGHUP in the middle of the copy: the temporary file
// goes, the image stays as it was, and the run ends by the signal. A signal
// that comes only as the new file takes its place lets the save end first;
// a few runs make sure that the copy itself is hit.
TEST(Interrupt, ASignalDuringTheSaveRemovesTheTemporaryFile) {
    const Bytes& image = big_image();
    const Bytes header = pi_header_bytes(pi_fields(original_header(0)));
    const Bytes saved = pi_header_bytes(pi_fields(with_user(original_header(0)))) +
                        image.substr(header.size());
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        for (const char* backup : {"-y", "-b"}) {
            SCOPED_TRACE(std::string(strsignal(signal)) + " " + backup);
            int interrupted = 0;
            for (int attempt = 0; attempt < 10 && interrupted == 0; ++attempt) {
                TempDir dir;
                TempDir logs;
                dir.write("B.PI", image);
                BackgroundRun run = start_kelvo(kelvo_binary(), dir.path(),
                                                {"-z0", backup, "-uTARO", "b"}, logs / "out");
                // The temporary file is the run's turn from the start; it
                // fills as the copy begins.
                while (size_of(dir / "B.$$$") == 0 && !has_ended(run)) ::usleep(100);
                ::kill(run.pid, signal);
                const int status = wait_for(run);
                EXPECT_FALSE(dir.exists("B.$$$"));
                EXPECT_EQ(output_of(run), "");
                const Snapshot files = dir.snapshot();
                if (status == 0) continue;  // done before the signal came
                EXPECT_EQ(status, 128 + signal);
                if (files.at("B.PI") == image) {
                    ++interrupted;
                    EXPECT_EQ(files.size(), 1u);
                } else {
                    EXPECT_EQ(files.at("B.PI"), saved);
                }
            }
            EXPECT_GT(interrupted, 0) << "no signal came during the copy";
        }
    }
}

// ------------------------------------------------------------ "-c" file

TEST(CommentFile, OnlyARegularFileIsRead) {
    struct Case {
        const char* title;
        std::string name;
        std::function<void(const TempDir&)> make;
    };
    const std::vector<Case> cases = {
        {"/dev/zero", "/dev/zero", [](const TempDir&) {}},
        {"a FIFO", "note.txt",
         [](const TempDir& dir) { ASSERT_EQ(::mkfifo((dir / "note.txt").c_str(), 0644), 0); }},
        {"a directory", "note.txt",
         [](const TempDir& dir) { ASSERT_EQ(::mkdir((dir / "note.txt").c_str(), 0755), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        dir.write("B.PI", ORIGINAL);
        c.make(dir);

        const RunResult r = run_kelvo(dir.path(), {"-z0", "-c" + c.name, "b"});

        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, sjis("\n" + c.name + " をオープンできません\n"));
        ::unlink((dir / "note.txt").c_str());  // a snapshot would wait on the FIFO
        ::rmdir((dir / "note.txt").c_str());
        EXPECT_EQ(dir.snapshot(), (Snapshot{{"B.PI", ORIGINAL}}));
    }
}

// Lines that begin with a zero byte store nothing, so only a bound on the
// bytes read ends /dev/zero-like files; it lies at 1 MiB.
TEST(CommentFile, ReadingStopsAfterTheFirstMebibyte) {
    constexpr std::size_t LIMIT = cli::COMMENT_FILE_READ_LIMIT;
    ASSERT_EQ(LIMIT, std::size_t{1} << 20);
    const auto zero_lines = [](std::size_t bytes) {  // an even count
        Bytes text;
        while (text.size() < bytes) text += std::string("\0\n", 2);
        return text;
    };
    struct Case {
        const char* title;
        Bytes file;
        text::Encoding encoding;
        std::string comment;
    };
    const std::vector<Case> cases = {
        {"the text ends inside the bound", zero_lines(LIMIT - 6) + "late\n",
         text::Encoding::shift_jis, "late\r\n"},
        {"the bound cuts the text", zero_lines(LIMIT - 4) + "late\n", text::Encoding::shift_jis,
         "late"},
        {"the text lies beyond the bound", zero_lines(LIMIT) + "late\n",
         text::Encoding::shift_jis, ""},
        {"UTF-8: a whole character at the bound", zero_lines(LIMIT - 4) + "あ\n",
         text::Encoding::utf8, sjis("あ") + "\r\n"},
        {"UTF-8: a character cut by the bound is dropped", zero_lines(LIMIT - 2) + "あ\n",
         text::Encoding::utf8, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        dir.write("c.txt", c.file);
        EXPECT_EQ(cli::read_comment_file(dir / "c.txt", cli::COMMENT_FILE_ROOM, c.encoding).value(),
                  c.comment);
    }
}

// --------------------------------------------------------------- links

TEST(Links, ALinkIsFollowedAndStaysALink) {
    struct Case {
        const char* title;
        std::vector<std::string> args;
        std::string target;  // the link's target, relative to the link
        Snapshot expected;   // besides the link
    };
    const Bytes user = file_of(with_user(original_header()));
    const Bytes saver = file_of(with_saver(original_header()));
    const std::vector<Case> cases = {
        {"a new size, with backup", {"-uTARO"}, "T.PI", {{"T.PI", user}, {"T.BAK", ORIGINAL}}},
        {"the same size, with backup", {"-iPC98"}, "T.PI", {{"T.PI", saver}, {"T.BAK", ORIGINAL}}},
        {"-b, the same size: in place", {"-b", "-iPC98"}, "T.PI", {{"T.PI", saver}}},
        {"-b, a new size", {"-b", "-uTARO"}, "T.PI", {{"T.PI", user}}},
        {"into another directory", {"-uTARO"}, "pics/T.PI",
         {{"pics", "<dir>"}, {"pics/T.PI", user}, {"pics/T.BAK", ORIGINAL}}},
        {"a link to a link", {"-uTARO"}, "M.PI",
         {{"M.PI", "->T.PI"}, {"T.PI", user}, {"T.BAK", ORIGINAL}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        ::mkdir((dir / "pics").c_str(), 0755);
        dir.write(c.target == "M.PI" ? "T.PI" : c.target, ORIGINAL);
        if (c.target == "M.PI") {
            ASSERT_EQ(::symlink("T.PI", (dir / "M.PI").c_str()), 0);
        }
        ASSERT_EQ(::symlink(c.target.c_str(), (dir / "L.PI").c_str()), 0);
        std::vector<std::string> args = {"-z0"};
        args.insert(args.end(), c.args.begin(), c.args.end());

        const RunResult r = run_kelvo(dir.path(), with(args, "L"));

        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        Snapshot expected = c.expected;
        expected["L.PI"] = "->" + c.target;
        if (!expected.contains("pics")) expected["pics"] = "<dir>";
        EXPECT_EQ(dir.snapshot(), expected);
    }
}

// ---------------------------------------------------------- letter case

TEST(LetterCase, TheExactNameWins) {
    struct Case {
        std::string argument;
        std::string edited;
    };
    // Kelvo gives every name the extension "pi" before it looks: "X.PI" is
    // looked for as "X.pi", which is not there, so the first name in byte
    // order that matches without regard to case is taken.
    const std::vector<Case> cases = {{"x.pi", "x.pi"}, {"x", "x.pi"}, {"X.PI", "X.PI"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        TempDir dir;
        dir.write("X.PI", ORIGINAL);
        dir.write("x.pi", ORIGINAL);

        const RunResult r = run_kelvo(dir.path(), {"-z0", "-b", "-uQ", c.argument});

        EXPECT_EQ(r.status, 0);
        Snapshot expected = {{"X.PI", ORIGINAL}, {"x.pi", ORIGINAL}};
        expected[c.edited] = file_of(with_user(original_header(), "Q"));
        EXPECT_EQ(dir.snapshot(), expected);
    }
}

// X.PI and X.pi would both be backed up as X.BAK: the second edit is
// refused before it writes anything, and X.BAK keeps X.PI's old version.
TEST(LetterCase, ImagesThatWouldShareABackupAreNotBothEdited) {
    struct Case {
        const char* title;
        std::vector<std::string> args;
        Bytes message;
        Snapshot expected;
    };
    const Bytes edited = file_of(with_user(original_header(), "Q"));
    const std::vector<Case> cases = {
        {"with backup", {"-uQ"}, sjis("X.pi は X.PI と同じ X.BAK を使うので変更しません\n"),
         {{"X.PI", edited}, {"X.BAK", ORIGINAL}, {"X.pi", OTHER}}},
        {"-b", {"-b", "-uQ"}, sjis("X.pi は X.PI と同じ X.BAK を使うので変更しません\n"),
         {{"X.PI", edited}, {"X.pi", OTHER}}},
        {"-r beside the edit", {"-r", "-uQ"},
         sjis("X.pi は X.PI と同じ X.BAK を使うので変更しません\n"),
         {{"X.PI", edited}, {"X.BAK", ORIGINAL}, {"X.RGB", SAMPLE_RGB}, {"X.pi", OTHER}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        dir.write("X.PI", ORIGINAL);
        dir.write("X.pi", OTHER);
        std::vector<std::string> args = {"-z0"};
        args.insert(args.end(), c.args.begin(), c.args.end());

        const RunResult r = run_kelvo(dir.path(), with(args, "X*"));

        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.message);
        EXPECT_EQ(dir.snapshot(), c.expected);
    }
}

// Names alike in different directories, and one file under two spellings,
// are no clash.
TEST(LetterCase, OtherDirectoriesAndOtherSpellingsDoNotClash) {
    TempDir dir;
    ::mkdir((dir / "sub").c_str(), 0755);
    dir.write("X.PI", ORIGINAL);
    dir.write("sub/X.PI", OTHER);
    const RunResult r = run_kelvo(dir.path(), {"-z0", "-uQ", "X", "sub/X", "./X"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.snapshot(),
              (Snapshot{{"X.PI", file_of(with_user(original_header(), "Q"))},
                        {"X.BAK", ORIGINAL},
                        {"sub", "<dir>"},
                        {"sub/X.PI", file_of(with_user(original_header(500), "Q"))},
                        {"sub/X.BAK", OTHER}}));
}

// ------------------------------------------------------ one edit per file

// The shell hands Kelvo FLOWER.MAG and FLOWER.PI for "*", and both become
// FLOWER.pi; other names lead to the same file too. Each file is offered
// once: its backup holds the original afterwards, and the later mentions
// are passed over without a word.
TEST(OneEditPerFile, EveryNameOfAFileLeadsToOneEdit) {
    const Snapshot samples = [] {
        Snapshot files;
        for (const auto& [name, bytes] : sample_files()) files[name] = bytes;
        return files;
    }();
    struct Case {
        const char* title;
        std::vector<std::string> names;
        std::size_t edits;  // files edited
    };
    std::vector<std::string> every_name = {"HARD.PI", "LINK.PI"};
    for (const auto& [name, bytes] : samples) every_name.push_back(name);
    std::sort(every_name.begin(), every_name.end());
    const std::vector<Case> cases = {
        {"every name in the folder, as the shell expands *", every_name, 4},
        {"./, another letter case, another extension",
         {"FLOWER", "./FLOWER.PI", "flower.pi", "FLOWER.MAG", "./flower"}, 1},
        {"a symbolic link and a hard link", {"FLOWER", "LINK", "HARD"}, 1},
    };
    const Bytes edited_flower = [&] {
        TempDir scratch;
        scratch.write("FLOWER.PI", samples.at("FLOWER.PI"));
        run_kelvo(scratch.path(), {"-z0", "-uX", "FLOWER"});
        return scratch.read("FLOWER.PI");
    }();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        for (const auto& [name, bytes] : samples) dir.write(name, bytes);
        ASSERT_EQ(::symlink("FLOWER.PI", (dir / "LINK.PI").c_str()), 0);
        ASSERT_EQ(::link((dir / "FLOWER.PI").c_str(), (dir / "HARD.PI").c_str()), 0);
        std::vector<std::string> args = {"-z", "-uX"};
        args.insert(args.end(), c.names.begin(), c.names.end());

        const RunResult r = run_kelvo(dir.path(), args);

        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(dir.read("FLOWER.PI"), edited_flower);
        EXPECT_EQ(dir.read("FLOWER.BAK"), samples.at("FLOWER.PI"));
        std::size_t before_blocks = 0;
        const Bytes label = sjis("変更前");
        for (std::size_t at = r.out.find(label); at != Bytes::npos; at = r.out.find(label, at + 1)) {
            ++before_blocks;
        }
        EXPECT_EQ(before_blocks, c.edits);
        EXPECT_EQ(r.out.find("LINK.PI"), Bytes::npos);
        EXPECT_EQ(r.out.find("HARD.PI"), Bytes::npos);
    }
}

// A listing shows a file as often as it is named.
TEST(OneEditPerFile, ListingsStayAsTheyAre) {
    TempDir dir;
    dir.write("FLOWER.PI", sample_files().at("FLOWER.PI"));
    const RunResult r = run_kelvo(dir.path(), {"-d", "FLOWER", "./flower"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "FileName UserName           Comment\n"
              "-------- ------------------ -------------------------------------------------\n" +
                  sjis("FLOWER   TARO               花の絵です\r\n") +
                  sjis("FLOWER   TARO               花の絵です\r\n"));
}

// ---------------------------------------------------------- permissions

TEST(Permissions, BitsThatCannotBeSetFailTheSave) {
    struct Case {
        const char* title;
        std::vector<std::string> args;
        Snapshot extra;
        Bytes message;
    };
    const std::vector<Case> cases = {
        {"the new image", {"-uTARO"}, {{"B.BAK", "older backup"}},
         sjis("B.$$$ に書き込めません\n")},
        {"the new image, no backup", {"-b", "-uTARO"}, {}, sjis("B.$$$ に書き込めません\n")},
        {"an RGB file that replaces one", {"-r"}, {{"B.RGB", "older palette"}},
         sjis("B.RGB に書き込めません\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        dir.write("B.PI", ORIGINAL);
        for (const auto& [name, bytes] : c.extra) dir.write(name, bytes);
        const Snapshot before = dir.snapshot();
        RunOptions options;
        options.faults = "fchmod-eperm";
        std::vector<std::string> args = {"-z0"};
        args.insert(args.end(), c.args.begin(), c.args.end());

        const RunResult r = run_kelvo(dir.path(), with(args, "b"), options);

        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.message);
        EXPECT_EQ(dir.snapshot(), before);
    }
}

// An unprivileged user may not give the new file the image's group when it
// is not one of the user's: the save goes on, with the image's bits.
TEST(Permissions, AnOwnerOrGroupThatCannotBeKeptIsNoFailure) {
    if (!can_run_unprivileged()) GTEST_SKIP() << "needs root to run kelvo as an unprivileged user";
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    dir.write("B.PI", ORIGINAL);
    ASSERT_EQ(::chown((dir / "B.PI").c_str(), NOBODY, 0), 0);
    ASSERT_EQ(::chmod((dir / "B.PI").c_str(), 0640), 0);
    RunOptions options;
    options.as_user = NOBODY;

    const RunResult r = run_kelvo(dir.path(), {"-z0", "-b", "-uTARO", "b"}, options);

    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.read("B.PI"), file_of(with_user(original_header())));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "B.PI").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, NOBODY);
    EXPECT_NE(st.st_gid, 0u);
}

}  // namespace
}  // namespace kelvo::testing
