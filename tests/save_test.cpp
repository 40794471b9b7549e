// Saving an edited image: in place or through NAME.$$$ with a NAME.BAK
// backup, dates and permission bits kept, and every fault leaving the
// directory exactly as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>  // sort
#include <cstdio>     // rename
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>

#include "support/fixtures.h"

namespace kelvo::testing {
namespace {

using Snapshot = std::map<std::string, Bytes>;


// Picture data whose bytes take every value, 0x1A and 0x00 included.
Bytes picture(std::size_t size) {
    // Multiplying by 37, an odd number, runs through the 256 byte values once in 256 steps, and i
    // / 256 moves each following block on by one: byte 0 is 0, byte 256 is 1. A block copied to a
    // place 256 bytes off therefore shows up as a difference. The pattern repeats after 65536
    // bytes.
    Bytes data;
    for (std::size_t i = 0; i < size; ++i) data += static_cast<char>((i * 37 + i / 256) & 0xFF);
    return data;
}

// The base of the expected files. The tests change one field of a copy of it, so the expected
// result differs from the input in that field alone.
HeaderFields original_header(std::size_t data_size = 3000) {
    HeaderFields h;
    h.comment = "hello";
    h.machine_info = start_point(32, 16);
    h.data = picture(data_size);
    return h;
}

// "-iPC98" keeps the header's size, "-uTARO" makes it 11 bytes longer.
HeaderFields same_size(HeaderFields h) {
    h.saver = "PC98";
    return h;
}
// Takes the fields by value, like same_size, so the caller's header stays as it was and can still
// be used to build the file before the edit.
HeaderFields with_user(HeaderFields h) {
    h.user = "TARO";
    return h;
}

// Whole files, not headers: comparing against them checks the edited field, the untouched fields
// and the 3000 picture bytes in one step.
const Bytes ORIGINAL = pi_file(pi_fields(original_header()));
const Bytes SAME_SIZE = pi_file(pi_fields(same_size(original_header())));
const Bytes WITH_USER = pi_file(pi_fields(with_user(original_header())));
const Bytes OLD_BACKUP = "an older backup";
// The RGB file of the sample palette: each byte shifted right by 4.
const Bytes SAMPLE_RGB = Bytes(
    "\x00\x00\x00" "\x00\x00\x07" "\x07\x00\x00" "\x07\x00\x07"
    "\x00\x07\x00" "\x00\x07\x07" "\x07\x07\x00" "\x07\x07\x07"
    "\x00\x00\x00" "\x00\x00\x0f" "\x0f\x00\x00" "\x0f\x00\x0f"
    "\x00\x0f\x00" "\x00\x0f\x0f" "\x0f\x0f\x00" "\x0f\x0f\x0f", 48);

// Uses lstat, so a symbolic link is described itself and not the file it points to. When the call
// fails, the expectation is recorded and the zeroed struct is returned, and the caller goes on
// with zeros.
struct stat stat_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// Sets the access time and the modification time to the same value. It returns void because
// ASSERT_EQ needs that; a failure leaves this helper, not the test that called it.
void set_mtime(const std::string& path, timespec when) {
    const timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// "-z0", the options, and the image B.PI by its name without extension.
std::vector<std::string> silent_edit_of_b(const std::vector<std::string>& options) {
    std::vector<std::string> args = {"-z0"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("b");
    return args;
}

// The target is stored as given and need not exist. A relative target is resolved from the
// directory of the link, not from the directory the test runs in.
void make_symlink(const std::string& target, const std::string& path) {
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
}

// The whole directory is compared after the run, so a leftover B.$$$ fails a case just as a
// missing backup does. The inode number then tells the two ways of saving apart: writing in place
// keeps it, while renaming a new file over the image brings another one.
TEST(Save, EachPathLeavesExactlyTheNamedFiles) {
    struct Case {
        const char* title;
        Snapshot files;
        std::vector<std::string> args;
        // Directories appear in a snapshot under their own name with the contents "<dir>", so a
        // case using "sub" must list it too.
        Snapshot expected;
        bool same_inode = false;  // changed in place, or not at all
    };
    // The header's size and -b together decide the route. With -b, -iPC98 is written into the
    // existing file; without -b the same edit gives the image a new inode, as the old contents
    // have to live on as B.BAK. -uTARO makes the header longer and takes a new file with or
    // without -b. With -b a size change also removes an older backup, while an edit in place
    // leaves it alone.
    const std::vector<Case> cases = {
        {"-b, same size: in place, no backup", {{"B.PI", ORIGINAL}}, {"-b", "-iPC98", "b"},
         {{"B.PI", SAME_SIZE}}, true},
        {"-b, same size: an existing backup is left alone",
         {{"B.PI", ORIGINAL}, {"B.BAK", OLD_BACKUP}}, {"-b", "-iPC98", "b"},
         {{"B.PI", SAME_SIZE}, {"B.BAK", OLD_BACKUP}}, true},
        {"-b, same size: the turn through B.$$$ clears a leftover there too",
         {{"B.PI", ORIGINAL}, {"B.$$$", "junk"}}, {"-b", "-iPC98", "b"},
         {{"B.PI", SAME_SIZE}}, true},
        {"same size without -b: backup", {{"B.PI", ORIGINAL}}, {"-iPC98", "b"},
         {{"B.PI", SAME_SIZE}, {"B.BAK", ORIGINAL}}},
        {"older backup replaced", {{"B.PI", ORIGINAL}, {"B.BAK", OLD_BACKUP}}, {"-uTARO", "b"},
         {{"B.PI", WITH_USER}, {"B.BAK", ORIGINAL}}},
        {"-b, size change: no backup at all", {{"B.PI", ORIGINAL}, {"B.BAK", OLD_BACKUP}},
         {"-b", "-uTARO", "b"}, {{"B.PI", WITH_USER}}},
        {"-b, size change, no older backup", {{"B.PI", ORIGINAL}}, {"-b", "-uTARO", "b"},
         {{"B.PI", WITH_USER}}},
        {"an old $$$ file is replaced", {{"B.PI", ORIGINAL}, {"B.$$$", "junk"}},
         {"-uTARO", "b"}, {{"B.PI", WITH_USER}, {"B.BAK", ORIGINAL}}},
        {"the backup name is built as NAME.BAK; a NAME.bak is another file",
         {{"pic.pi", ORIGINAL}, {"pic.bak", OLD_BACKUP}}, {"-uTARO", "pic"},
         {{"pic.pi", WITH_USER}, {"pic.BAK", ORIGINAL}, {"pic.bak", OLD_BACKUP}}},
        {"temporary file and backup beside the image", {{"sub/B.PI", ORIGINAL}},
         {"-uTARO", "sub/b"},
         {{"sub", "<dir>"}, {"sub/B.PI", WITH_USER}, {"sub/B.BAK", ORIGINAL}}},
        {"-r beside an edit", {{"B.PI", ORIGINAL}}, {"-r", "-uTARO", "b"},
         {{"B.PI", WITH_USER}, {"B.BAK", ORIGINAL}, {"B.RGB", SAMPLE_RGB}}},
        {"-r replaces an older RGB file", {{"B.PI", ORIGINAL}, {"B.RGB", "old"}}, {"-r", "b"},
         {{"B.PI", ORIGINAL}, {"B.RGB", SAMPLE_RGB}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        for (const auto& [name, bytes] : c.files) {
            // The subdirectory has to exist before a file is written into it. The result of mkdir
            // is ignored, so a second file under "sub/" would simply find it there.
            if (name.starts_with("sub/")) ::mkdir((dir / "sub").c_str(), 0755);
            dir.write(name, bytes);
        }
        std::string image_name;
        // The image is the entry ending in .PI or .pi, as the arguments name it without extension.
        // Each case may hold one such file; with two, the last in map order would be taken.
        for (const auto& entry : c.files) {
            if (entry.first.ends_with(".PI") || entry.first.ends_with(".pi")) image_name = entry.first;
        }
        // Must be read before the run, because afterwards the name may belong to a different file.
        const ino_t inode = stat_of(dir / image_name).st_ino;
        std::vector<std::string> args = {"-z0"};
        args.insert(args.end(), c.args.begin(), c.args.end());

        const RunResult r = run_kelvo(dir.path(), args);

        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(dir.snapshot(), c.expected);
        // Compares two truth values, so it fails both when an edit meant to be in place made a new
        // file and when a save meant to go through a new file wrote into the old one.
        EXPECT_EQ(stat_of(dir / image_name).st_ino == inode, c.same_inode);
    }
}

TEST(Save, PictureDataIsCopiedWhole) {
    // 20480 and its double are surrounded on purpose: a copy in blocks of that size ends one byte
    // short of a block, exactly on it, or one byte into the next. Size 0 checks an image that has
    // a header and no picture data.
    const std::vector<std::size_t> sizes = {0, 1, 20479, 20480, 20481, 40960, 40961, 100000};
    for (const std::size_t size : sizes) {
        // -uTARO changes the header's size, so the picture data have to move 11 bytes under both
        // options. With -b the old image goes away, with -y it becomes the backup.
        for (const char* option : {"-b", "-y"}) {
            SCOPED_TRACE(std::to_string(size) + " bytes, " + option);
            TempDir dir;
            const HeaderFields h = original_header(size);
            dir.write("B.PI", pi_file(pi_fields(h)));
            const RunResult r = run_kelvo(dir.path(), {"-z0", option, "-uTARO", "b"});
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(dir.read("B.PI"), pi_file(pi_fields(with_user(h))));
        }
    }
}

TEST(Save, DataFullOfTextEndMarksIsCopiedWhole) {
    TempDir dir;
    HeaderFields h = original_header();
    // 60003 bytes. A copy that took 0x1A for the end of a text would stop at the first byte, one
    // that worked with C strings would stop at byte 30000, and one that translated line ends would
    // alter the closing CR LF.
    h.data = Bytes(30000, '\x1a') + Bytes(30000, '\0') + "\r\n\x1a";
    dir.write("B.PI", pi_file(pi_fields(h)));
    const RunResult r = run_kelvo(dir.path(), {"-z0", "-uTARO", "b"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.read("B.PI"), pi_file(pi_fields(with_user(h))));
}

TEST(Save, KeepDateRestoresTheExactTime) {
    // The nanoseconds use all nine digits, so a time restored through microseconds would come back
    // as 123456000 and fail the comparison.
    const timespec old_time = {981173106, 123456789};  // 2001-02-03, with nanoseconds
    struct Case {
        const char* title;
        std::vector<std::string> args;
        Bytes saved;
    };
    // One case for each way the image gets its new contents: written in place, replaced with a
    // backup kept, replaced without one. The date has to survive all three.
    const std::vector<Case> cases = {
        {"in place", {"-b", "-iPC98"}, SAME_SIZE},
        {"through the temporary file", {"-iPC98"}, SAME_SIZE},
        {"through the temporary file, no backup", {"-b", "-uTARO"}, WITH_USER},
    };
    for (const Case& c : cases) {
        // The runs without -y are the counter-check: they show that saving does move the date, so
        // an old date after -y comes from the option.
        for (const bool keep : {true, false}) {
            SCOPED_TRACE(std::string(c.title) + (keep ? ", -y" : ", no -y"));
            TempDir dir;
            dir.write("B.PI", ORIGINAL);
            set_mtime(dir / "B.PI", old_time);
            std::vector<std::string> args = {"-z0"};
            if (keep) args.push_back("-y");
            args.insert(args.end(), c.args.begin(), c.args.end());
            args.push_back("b");
            // Taken before the run, to serve as the lower bound for the date of a save without -y.
            const std::time_t started = std::time(nullptr);

            const RunResult r = run_kelvo(dir.path(), args);

            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(dir.read("B.PI"), c.saved);
            const timespec mtime = stat_of(dir / "B.PI").st_mtim;
            if (keep) {
                EXPECT_EQ(mtime.tv_sec, old_time.tv_sec);
                EXPECT_EQ(mtime.tv_nsec, old_time.tv_nsec);
            } else {
                // One second of slack, since the clock that stamps files may lag slightly behind
                // the one read here. The old date lies years back, so the slack cannot hide a date
                // that was kept.
                EXPECT_GE(mtime.tv_sec, started - 1);  // the time of the save
            }
        }
    }
}

TEST(Save, NewFileKeepsTheImagePermissionsAndOwner) {
    // The modes differ from what a new file commonly gets, so they have to be carried over from
    // the image. With 0400 an ordinary owner could not open the image for writing, yet the save
    // succeeds, because replacing a file needs write permission on the directory and not on the
    // file.
    for (const mode_t mode : {mode_t{0640}, mode_t{0604}, mode_t{0400}}) {
        for (const char* option : {"-b", "-y"}) {
            SCOPED_TRACE(std::to_string(mode) + " " + option);
            TempDir dir;
            dir.write("B.PI", ORIGINAL);
            ASSERT_EQ(::chmod((dir / "B.PI").c_str(), mode), 0);
            // Giving a file to another user takes root, so the owner is changed and checked in
            // that case alone. Run by an ordinary user, the test still checks the mode.
            const bool root = ::geteuid() == 0;
            if (root) {
                ASSERT_EQ(::chown((dir / "B.PI").c_str(), NOBODY, NOBODY), 0);
            }

            const RunResult r = run_kelvo(dir.path(), {"-z0", option, "-uTARO", "b"});

            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(dir.read("B.PI"), WITH_USER);
            const struct stat st = stat_of(dir / "B.PI");
            // The mask drops the file type from st_mode and keeps the permission, set-ID and
            // sticky bits, so a stray special bit would fail as well.
            EXPECT_EQ(st.st_mode & 07777, mode);
            if (root) {
                EXPECT_EQ(st.st_uid, NOBODY);
                EXPECT_EQ(st.st_gid, NOBODY);
            }
        }
    }
}

TEST(Save, RgbFileKeepsThePermissionsOfTheOneItReplaces) {
    // The child process inherits the umask. Fixing it at 022 makes the expected modes independent
    // of the shell the tests are started from: 0666 less 022 is 0644. The former mask is put back
    // at the end.
    const mode_t mask = ::umask(022);
    struct Case {
        const char* title;
        // Without a value, no B.RGB exists before the run.
        std::optional<mode_t> old_mode;
        mode_t expected;
    };
    // 0664 is the telling case: under umask 022 a file merely created with that mode would end up
    // as 0644, so the old mode has to be set explicitly. 0600 checks the other direction, that the
    // contents do not become readable to others.
    const std::vector<Case> cases = {
        {"replacing a 0600 file", 0600, 0600},
        {"replacing a 0664 file", 0664, 0664},
        {"new file: 0666 less the umask", std::nullopt, 0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        dir.write("B.PI", ORIGINAL);
        if (c.old_mode) {
            dir.write("B.RGB", "old");
            ASSERT_EQ(::chmod((dir / "B.RGB").c_str(), *c.old_mode), 0);
        }
        const RunResult r = run_kelvo(dir.path(), {"-r", "b"});
        EXPECT_EQ(r.status, 0);
        // 48 bytes are 16 colours of three bytes, which shows that "old" was really replaced and
        // not just left with its mode.
        EXPECT_EQ(dir.read("B.RGB").size(), 48u);
        EXPECT_EQ(stat_of(dir / "B.RGB").st_mode & 07777, c.expected);
        EXPECT_FALSE(dir.exists("B.$$$"));
    }
    ::umask(mask);
}

// A new ".RGB" file gets 0666 less whatever umask the run was started with.
TEST(Save, NewRgbFileFollowsTheUmaskOfTheRun) {
    struct Case {
        mode_t umask;
        mode_t expected;
    };
    // The mask is removed bit by bit and not subtracted: 0666 with 0137 cleared is 0640, because
    // the execute bits in the mask have nothing to clear.
    const std::vector<Case> cases = {
        {002, 0664}, {022, 0644}, {027, 0640}, {077, 0600}, {0, 0666}, {0137, 0640},
    };
    for (const Case& c : cases) {
        // The trace prints the mask in decimal, so 022 appears as 18.
        SCOPED_TRACE(c.umask);
        TempDir dir;
        dir.write("B.PI", ORIGINAL);
        // The mask is changed around the run alone. B.PI is written before and the old mask
        // returns right after, so the test's own files do not depend on the case.
        const mode_t mask = ::umask(c.umask);  // the child inherits it
        const RunResult r = run_kelvo(dir.path(), {"-r", "b"});
        ::umask(mask);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(dir.read("B.RGB").size(), 48u);
        EXPECT_EQ(stat_of(dir / "B.RGB").st_mode & 07777, c.expected);
    }
}

// A symbolic link planted under the temporary name is removed as a link;
// nothing is written through it.
TEST(Save, PlantedLinkAtTheTemporaryNameIsReplaced) {
    struct Case {
        const char* title;
        std::vector<std::string> args;
        std::string target;  // relative to the directory
        Snapshot expected;   // besides the victim and the link's target
    };
    // For the dangling link, a writer that followed it would create "nothing-here", and the
    // snapshot would show that extra file. For the others, following the link would overwrite
    // "victim". The export case expects the link to be gone too, though the file it produces is
    // B.RGB.
    const std::vector<Case> cases = {
        {"edit", {"-uTARO"}, "victim", {{"B.PI", WITH_USER}, {"B.BAK", ORIGINAL}}},
        {"edit with -b", {"-b", "-uTARO"}, "victim", {{"B.PI", WITH_USER}}},
        {"RGB export", {"-r"}, "victim", {{"B.PI", ORIGINAL}, {"B.RGB", SAMPLE_RGB}}},
        {"dangling link", {"-uTARO"}, "nothing-here",
         {{"B.PI", WITH_USER}, {"B.BAK", ORIGINAL}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        dir.write("B.PI", ORIGINAL);
        dir.write("victim", "VICTIM");
        make_symlink(c.target, dir / "B.$$$");
        const std::vector<std::string> args = silent_edit_of_b(c.args);

        const RunResult r = run_kelvo(dir.path(), args);

        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        Snapshot expected = c.expected;
        // Added to each expected snapshot, so that the victim's contents are checked along with
        // the names.
        expected["victim"] = "VICTIM";
        EXPECT_EQ(dir.snapshot(), expected);
    }
}

// One run that has to fail. The message is compared with the complete standard output in Shift
// JIS, so text printed before or after it fails the case too.
struct FaultCase {
    const char* title;
    std::vector<std::string> args;  // behind "-z0"
    Snapshot extra_files;           // besides B.PI holding ORIGINAL
    RunOptions options;
    Bytes message;
    int status;
};

// Runs each case and checks that every file in the directory is as before.
void expect_unchanged_after_fault(const std::vector<FaultCase>& cases, mode_t directory_mode) {
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        dir.write("B.PI", ORIGINAL);
        for (const auto& [name, bytes] : c.extra_files) dir.write(name, bytes);
        // The mode is set after the files are written, because a directory of mode 0555 would
        // refuse them to an ordinary user.
        ASSERT_EQ(::chmod(dir.path().c_str(), directory_mode), 0);
        // Taken after the set-up and before the run, so the comparison covers names and contents
        // together: no B.$$$ left over, B.PI and the older B.BAK as they were.
        const Snapshot before = dir.snapshot();
        const std::vector<std::string> args = silent_edit_of_b(c.args);

        const RunResult r = run_kelvo(dir.path(), args, c.options);

        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.message);
        EXPECT_EQ(dir.snapshot(), before);
    }
}

// Options for a run in which a file cannot grow past this many bytes, standing in for a full disk.
RunOptions size_limit(std::uint64_t bytes) {
    RunOptions options;
    options.file_size_limit = bytes;
    return options;
}

TEST(SaveFault, WritesThatFailForLackOfRoomChangeNothing) {
    const Snapshot backup = {{"B.BAK", OLD_BACKUP}};
    // The limits choose where writing breaks off: 2000 is less than the 3000 bytes of picture
    // data, 10 falls within the header, 0 stops the first byte, and 20 cuts the 48 bytes of the
    // RGB file. The message names B.$$$ when a new image was being written, but B.PI in place and
    // B.RGB for an export.
    const std::vector<FaultCase> cases = {
        {"picture data do not fit", {"-uTARO"}, backup, size_limit(2000),
         sjis("B.$$$ に書き込めません\n"), 1},
        {"the header does not fit", {"-uTARO"}, backup, size_limit(10),
         sjis("B.$$$ に書き込めません\n"), 1},
        {"no room at all", {"-b", "-uTARO"}, backup, size_limit(0),
         sjis("B.$$$ に書き込めません\n"), 1},
        {"same size without -b", {"-iPC98"}, backup, size_limit(2000),
         sjis("B.$$$ に書き込めません\n"), 1},
        // The limit cuts the write inside the saver name, the first byte that changes.
        {"in place", {"-b", "-iPC98"}, backup, size_limit(15), sjis("B.PI に書き込めません\n"), 1},
        {"RGB file", {"-r"}, {{"B.RGB", "an older palette"}}, size_limit(20),
         sjis("B.RGB に書き込めません\n"), 1},
    };
    expect_unchanged_after_fault(cases, 0755);
}

// Takes one fault name or several separated by commas, as in "copy-range-zero,pread-eof".
RunOptions failing(const char* faults) {
    RunOptions options;
    options.faults = faults;
    return options;
}

// Failures a file system cannot be made to show on demand, injected into the
// system calls: a flush to disk that fails, and a source that ends early.
TEST(SaveFault, InjectedFailuresChangeNothing) {
    const Snapshot backup = {{"B.BAK", OLD_BACKUP}};
    // The early end of the data needs two faults at once: copy-range-zero turns the copy over to
    // the read loop, and pread-eof then ends that loop's input too soon. A short copy must count
    // as a failed write, or a truncated picture would replace the whole one.
    const std::vector<FaultCase> cases = {
        {"flush of the temporary file", {"-uTARO"}, backup, failing("fsync-eio"),
         sjis("B.$$$ に書き込めません\n"), 1},
        {"flush in place: the old header is put back", {"-b", "-iPC98"}, backup,
         failing("fsync-eio"), sjis("B.PI に書き込めません\n"), 1},
        {"flush of the RGB file", {"-r"}, {{"B.RGB", "an older palette"}}, failing("fsync-eio"),
         sjis("B.RGB に書き込めません\n"), 1},
        {"picture data end before the file does", {"-uTARO"}, backup,
         failing("copy-range-zero,pread-eof"), sjis("B.$$$ に書き込めません\n"), 1},
        {"picture data end before the file does, same size", {"-iPC98"}, backup,
         failing("copy-range-zero,pread-eof"), sjis("B.$$$ に書き込めません\n"), 1},
        // Writing back early is only a hint; the flush still decides.
        {"write-back and flush of the temporary file", {"-uTARO"}, backup,
         failing("sync-range-eio,fsync-eio"), sjis("B.$$$ に書き込めません\n"), 1},
    };
    expect_unchanged_after_fault(cases, 0755);
}

// Where the kernel copies nothing between the two files, the picture data go
// through a read and write loop instead, and arrive whole: with the header's
// size changed (the data move) and kept (they stay where they were).
TEST(Save, CopyWithoutKernelHelpKeepsEveryByte) {
    struct Case {
        const char* edit;
        Bytes saved;
    };
    // The same fault as in the cases above, but without the early end, so here the save has to
    // succeed.
    for (const Case& c : {Case{"-uTARO", WITH_USER}, Case{"-iPC98", SAME_SIZE}}) {
        SCOPED_TRACE(c.edit);
        TempDir dir;
        dir.write("B.PI", ORIGINAL);
        const RunResult r = run_kelvo(dir.path(), {"-z0", c.edit, "b"}, failing("copy-range-zero"));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        // The parentheses around the Snapshot are needed: the preprocessor does not treat braces
        // as grouping and would split the macro's arguments at the commas inside.
        EXPECT_EQ(dir.snapshot(), (Snapshot{{"B.PI", c.saved}, {"B.BAK", ORIGINAL}}));
    }
}

// Whether the file holds exactly these bytes; read in blocks, as the
// fixture's whole-file reads are slow for tens of MiB.
bool holds_exactly(const std::string& path, const Bytes& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    Bytes block(1 << 20, '\0');
    std::size_t offset = 0;
    bool same = true;
    while (same) {
        const ssize_t n = ::read(fd, block.data(), block.size());
        if (n <= 0) {
            // The end of the file is a match only when the expected length has been reached, so a
            // file that stops early is reported as different.
            same = n == 0 && offset == bytes.size();
            break;
        }
        const std::size_t count = static_cast<std::size_t>(n);
        // The length is tested first. It catches a file that is too long, and it keeps compare
        // from being called with an offset past the end of the string, which would throw.
        same = offset + count <= bytes.size() && bytes.compare(offset, count, block.data(), count) == 0;
        offset += count;
    }
    ::close(fd);
    return same;
}

// Picture data of several tens of MiB are handed to the disk while they are
// copied; every byte arrives, whether the data move or stay, and also when
// the early write-back fails (the flush at the end decides).
TEST(Save, LargePictureArrivesWhole) {
    // 72 MiB of pseudo-random bytes, the same on each run. The pattern of picture() repeats every
    // 65536 bytes and would not reveal blocks exchanged at that distance.
    Bytes data(72u << 20, '\0');
    std::uint64_t noise = 0x9E3779B97F4A7C15u;
    for (char& byte : data) {
        noise = noise * 6364136223846793005u + 1442695040888963407u;
        // The top eight bits are used because the low bits of such a generator, which wraps at 64
        // bits, repeat after short periods.
        byte = static_cast<char>(noise >> 56);
    }
    HeaderFields h = original_header(0);
    h.data = std::move(data);
    const Bytes original = pi_file(pi_fields(h));
    const Bytes with_user_name = pi_file(pi_fields(with_user(h)));
    const Bytes same_size_saver = pi_file(pi_fields(same_size(h)));
    struct Case {
        std::vector<std::string> args;
        const char* faults;
        Snapshot expected;
    };
    // -uTARO shifts the picture by 11 bytes and -iPC98 leaves it at its offset, so both kinds of
    // copy are covered, with a backup and without. The last two cases add a fault that must not
    // make the save fail.
    const std::vector<Case> cases = {
        {{"-uTARO"}, "", {{"B.PI", with_user_name}, {"B.BAK", original}}},
        {{"-iPC98"}, "", {{"B.PI", same_size_saver}, {"B.BAK", original}}},
        {{"-b", "-uTARO"}, "", {{"B.PI", with_user_name}}},
        {{"-uTARO"}, "sync-range-eio", {{"B.PI", with_user_name}, {"B.BAK", original}}},
        {{"-iPC98"}, "copy-range-zero", {{"B.PI", same_size_saver}, {"B.BAK", original}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back() + " " + c.faults);
        TempDir dir;
        dir.write("B.PI", original);
        const std::vector<std::string> args = silent_edit_of_b(c.args);

        const RunResult r = run_kelvo(dir.path(), args, failing(c.faults));

        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        std::vector<std::string> names;
        // The names are listed apart from the contents, so that a leftover file is noticed without
        // reading tens of MiB through snapshot().
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            names.push_back(entry.path().filename().string());
        }
        // A directory is listed in no particular order, while the keys of the expected map are
        // already sorted.
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected_names;
        for (const auto& entry : c.expected) expected_names.push_back(entry.first);
        EXPECT_EQ(names, expected_names);
        for (const auto& [name, bytes] : c.expected) {
            EXPECT_TRUE(holds_exactly(dir / name, bytes)) << name;
        }
    }
}

// A large old backup (64 MiB and more) is freed apart from the run once the
// new image and its backup have their names: the files a user finds are
// those of any save, the old backup's name goes, and the run's output ends
// with the run.
TEST(Save, ALargeOldBackupMakesWayForTheNewOne) {
    constexpr off_t LARGE = 64 << 20;
    struct Case {
        std::vector<std::string> args;
        Snapshot expected;  // without the old backup, where it keeps its name
        // True where the old backup still has its name after the run, as with --keep-backup, which
        // also means that the replaced image gets no backup.
        bool old_named;
    };
    const std::vector<Case> cases = {
        {{"-uTARO"}, {{"B.PI", WITH_USER}, {"B.BAK", ORIGINAL}}, false},
        {{"-iPC98"}, {{"B.PI", SAME_SIZE}, {"B.BAK", ORIGINAL}}, false},
        {{"--keep-backup", "-uTARO"}, {{"B.PI", WITH_USER}}, true},
        {{"-b", "-uTARO"}, {{"B.PI", WITH_USER}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        TempDir dir;
        dir.write("B.PI", ORIGINAL);
        dir.write("B.BAK", "old backup");
        // Extends the few bytes written above to exactly 64 MiB, the smallest size that counts as
        // large here. The added part is a hole on file systems that support it.
        ASSERT_EQ(::truncate((dir / "B.BAK").c_str(), LARGE), 0);
        // The open descriptor keeps the old backup's inode alive after its name is gone, so its
        // link count can still be read after the run. O_CLOEXEC keeps the descriptor out of the
        // program under test.
        const int old = ::open((dir / "B.BAK").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(old, 0);
        const std::vector<std::string> args = silent_edit_of_b(c.args);

        const RunResult r = run_kelvo(dir.path(), args);

        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        Snapshot found = dir.snapshot();
        if (c.old_named) {
            // The size identifies the old backup, as the image files are far smaller. It is then
            // taken out of the snapshot, so the table need not hold 64 MiB of expected bytes.
            EXPECT_EQ(stat_of(dir / "B.BAK").st_size, LARGE);
            found.erase("B.BAK");
        }
        EXPECT_EQ(found, c.expected);
        struct stat held {};
        ASSERT_EQ(::fstat(old, &held), 0);
        // A count of 0 shows that the old backup has no name left anywhere. Had it merely been
        // renamed out of the directory, the snapshot would look right but the count would be 1.
        EXPECT_EQ(held.st_nlink, c.old_named ? 1u : 0u);
        ::close(old);
    }
}

TEST(SaveFault, DirectoryThatMayNotBeWritten) {
    // Permission bits do not hold root back, so the refusal can be provoked only by running the
    // program as another user, and switching users takes root.
    if (!can_run_unprivileged()) GTEST_SKIP() << "needs root to run kelvo as an unprivileged user";
    RunOptions nobody;
    nobody.as_user = NOBODY;
    const std::vector<FaultCase> cases = {
        {"temporary file", {"-uTARO"}, {{"B.BAK", OLD_BACKUP}}, nobody,
         sjis("\nB.$$$ をオープンできません\n"), 13},
        {"temporary file, same size", {"-iPC98"}, {}, nobody,
         sjis("\nB.$$$ をオープンできません\n"), 13},
        {"in place, image not writable", {"-b", "-iPC98"}, {}, nobody,
         sjis("\nB.PI をオープンできません\n"), 13},
        {"RGB file", {"-r"}, {}, nobody, sjis("\nB.RGB をオープンできません\n"), 13},
    };
    // Mode 0555 lets the program read the directory and the image but create nothing. The in-place
    // case fails for another reason: opening an existing file needs no write permission on the
    // directory, but this image is not writable for the user. A refused open ends with status 13
    // and a line break before the message, unlike the failed writes above with status 1.
    expect_unchanged_after_fault(cases, 0555);
}

TEST(SaveFault, ImageNotWritableInAWritableDirectory) {
    if (!can_run_unprivileged()) GTEST_SKIP() << "needs root to run kelvo as an unprivileged user";
    RunOptions nobody;
    nobody.as_user = NOBODY;
    // The directory is open to everybody, the image belongs to root.
    const std::vector<FaultCase> cases = {
        {"in place", {"-b", "-iPC98"}, {}, nobody, sjis("\nB.PI をオープンできません\n"), 13},
    };
    // With the directory writable to everyone, the image's own permissions are the sole obstacle.
    // The edit must fail here too and not fall back to replacing the file.
    expect_unchanged_after_fault(cases, 0777);
}

// The image is opened again for the copy only after the answer; if it has
// gone by then, nothing is left behind.
TEST(SaveFault, ImageGoneWhenTheAnswerComes) {
    struct Case {
        const char* title;
        std::vector<std::string> args;
        // The fields announced as the new state before the question; they are printed although the
        // save then fails.
        HeaderFields after;
        std::function<void(const TempDir&)> on_prompt;
        Snapshot expected;
    };
    const std::vector<Case> cases = {
        {"removed", {"-uTARO"}, with_user(original_header()),
         [](const TempDir& dir) { ASSERT_EQ(::unlink((dir / "B.PI").c_str()), 0); },
         {{"B.BAK", OLD_BACKUP}}},
        {"renamed", {"-uTARO"}, with_user(original_header()),
         [](const TempDir& dir) {
             ASSERT_EQ(std::rename((dir / "B.PI").c_str(), (dir / "C.PI").c_str()), 0);
         },
         {{"B.BAK", OLD_BACKUP}, {"C.PI", ORIGINAL}}},
        {"removed, in place", {"-b", "-iPC98"}, same_size(original_header()),
         [](const TempDir& dir) { ASSERT_EQ(::unlink((dir / "B.PI").c_str()), 0); },
         {{"B.BAK", OLD_BACKUP}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        dir.write("B.PI", ORIGINAL);
        dir.write("B.BAK", OLD_BACKUP);
        // "-z0" is left out, since the program has to ask its question for the callback to get its
        // turn.
        std::vector<std::string> args = c.args;
        args.push_back("b");
        RunOptions options;
        options.input = "y\n";
        // Shows that the callback really ran, so the failure comes from the image vanishing during
        // the question and not from an earlier stop.
        bool prompted = false;

        const RunResult r = run_kelvo_on_prompt(
            dir.path(), args,
            [&] {
                prompted = true;
                c.on_prompt(dir);
            },
            options);

        EXPECT_TRUE(prompted);
        EXPECT_EQ(r.status, 2);
        // Both detail blocks are still complete, as the header was read before the image went
        // away. The error follows the question on a new line, and the status is 2, not the 13 of a
        // refused open.
        EXPECT_EQ(r.out, detail_block("変更前", "B.PI", original_header()) +
                             detail_block("変更後", "B.PI", c.after) +
                             sjis("変更してよろしいですか(Y or N) ? \nB.PI をオープンできません\n"));
        EXPECT_EQ(dir.snapshot(), c.expected);
    }
}

// When the old image cannot take the backup name, that is found before the
// image is replaced: the image stays, and the new file is removed.
TEST(SaveFault, BackupNameTakenByADirectory) {
    TempDir dir;
    dir.write("B.PI", ORIGINAL);
    // A file cannot be renamed over a directory, which makes the backup step fail without injected
    // faults. The file inside it shows that the directory is not emptied to make room.
    ASSERT_EQ(::mkdir((dir / "B.BAK").c_str(), 0755), 0);
    dir.write("B.BAK/keep", "x");
    const RunResult r = run_kelvo(dir.path(), {"-z0", "-uTARO", "b"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, sjis("B.PI を B.BAK に変名できません\n"));
    const Snapshot expected = {
        {"B.PI", ORIGINAL}, {"B.BAK", "<dir>"}, {"B.BAK/keep", "x"}};
    EXPECT_EQ(dir.snapshot(), expected);
}

// Returns just the bytes that were read: fewer at the end of the file, none on an error. Without
// the resize, the zeros the buffer starts with would pass for zeros read from a hole.
Bytes read_at(int fd, std::uint64_t offset, std::size_t count) {
    Bytes bytes(count, '\0');
    const ssize_t n = ::pread(fd, bytes.data(), count, static_cast<off_t>(offset));
    bytes.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return bytes;
}

// A picture beyond 4 GiB, as a sparse file: offsets past 32 bits survive
// the copy, and the holes stay holes.
TEST(Save, PictureLargerThanFourGibibytes) {
    TempDir dir;
    HeaderFields h = original_header(0);
    const Bytes header = pi_header_bytes(pi_fields(h));
    const std::uint64_t four_gib = std::uint64_t{1} << 32;
    // Three markers are set in the empty data: START right behind the header, BOUNDARY with four
    // bytes on each side of the 4 GiB mark, and LAST 1000 bytes beyond it, leaving a hole of 64532
    // bytes at the end.
    const std::uint64_t size = four_gib + 65536;
    {
        const int fd = ::open((dir / "B.PI").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const bool sparse_ok = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
        if (sparse_ok) {
            ASSERT_EQ(::pwrite(fd, header.data(), header.size(), 0),
                      static_cast<ssize_t>(header.size()));
            ASSERT_EQ(::pwrite(fd, "START", 5, static_cast<off_t>(header.size())), 5);
            ASSERT_EQ(::pwrite(fd, "BOUNDARY", 8, static_cast<off_t>(four_gib - 4)), 8);
            // The file ends in a hole.
            ASSERT_EQ(::pwrite(fd, "LAST", 4, static_cast<off_t>(four_gib + 1000)), 4);
        }
        ::close(fd);
        struct stat st {};
        ASSERT_EQ(::stat((dir / "B.PI").c_str(), &st), 0);
        // st_blocks counts units of 512 bytes. More than 1 GiB in use means that the holes were
        // filled in, and the copy would then need over 4 GiB of real space, so the test is
        // skipped.
        if (!sparse_ok || static_cast<std::uint64_t>(st.st_blocks) * 512 > (1u << 30)) {
            GTEST_SKIP() << "the file system keeps no sparse files";
        }
    }
    // "-z" prints the details without asking, and -b with a longer header takes the route through
    // a new file and leaves no backup.
    const RunResult r = run_kelvo(dir.path(), {"-z", "-b", "-uTARO", "b"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, detail_block("変更前", "B.PI", h) + detail_block("変更後", "B.PI", with_user(h)));

    const Bytes new_header = pi_header_bytes(pi_fields(with_user(h)));
    const std::uint64_t shift = new_header.size() - header.size();
    // The offsets below rest on this shift. BOUNDARY moves from 4294967292 to 4294967303, wholly
    // past 32 bits; an offset cut to 32 bits would put it at 7.
    ASSERT_EQ(shift, 11u);
    const int fd = ::open((dir / "B.PI").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_EQ(static_cast<std::uint64_t>(st.st_size), size + shift);
    EXPECT_EQ(read_at(fd, 0, new_header.size() + 5), new_header + "START");
    EXPECT_EQ(read_at(fd, four_gib - 4 + shift, 8), "BOUNDARY");
    EXPECT_EQ(read_at(fd, four_gib - 4 + shift - 3, 3), Bytes(3, '\0'));
    EXPECT_EQ(read_at(fd, four_gib + 1000 + shift - 1, 6), Bytes(1, '\0') + "LAST" + Bytes(1, '\0'));
    // Asks for one byte more than should remain. Getting exactly 4096 zeros shows that the closing
    // hole was kept at its full length and that nothing follows it.
    EXPECT_EQ(read_at(fd, size + shift - 4096, 4097), Bytes(4096, '\0'));
    // The copy must stay as sparse as its source: contents alone cannot show this, since zeros
    // written out read the same as a hole.
    EXPECT_LT(static_cast<std::uint64_t>(st.st_blocks) * 512, std::uint64_t{1} << 30);
    ::close(fd);
    EXPECT_FALSE(dir.exists("B.$$$"));
    EXPECT_FALSE(dir.exists("B.BAK"));
}

}  // namespace
}  // namespace kelvo::testing
