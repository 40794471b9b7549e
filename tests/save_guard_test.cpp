// What guards a save beyond the file that was read: names beside the image
// that lead to the image itself, locks of other users, a wait that runs
// out, a backup kept with --keep-backup, file systems without hard links
// (the fault shim, and a real FAT file system where FUSE can mount one), a
// last step that fails, a kill between two steps, a header too long to be
// written in place, set-user-ID bits, and paths longer than the system takes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>   // rename
#include <cstring>  // strsignal
#include <functional>
#include <map>
#include <thread>

#include "support/fixtures.h"
#include "support/process.h"

namespace kelvo::testing {
namespace {

using Snapshot = std::map<std::string, Bytes>;

HeaderFields original_header() {
    HeaderFields h;
    h.comment = "hello";
    for (int i = 0; i < 3000; ++i) h.data += static_cast<char>((i * 37) & 0xFF);
    return h;
}

HeaderFields with_user(HeaderFields h, const std::string& user) {
    h.user = user;
    return h;
}

Bytes file_of(const HeaderFields& h) { return pi_file(pi_fields(h)); }

const Bytes ORIGINAL = file_of(original_header());
const Bytes EDITED = file_of(with_user(original_header(), "Q"));
const Bytes OLDER = "an older backup";
const Bytes OTHER = file_of(with_user(original_header(), "SOMEONE ELSE"));

Bytes ran_out(const std::string& name) {
    return sjis(name + " は別の Kelvo が使い終わらないので変更しません\n");
}

std::vector<std::string> args_with(std::vector<std::string> front, const std::string& last) {
    front.push_back(last);
    return front;
}

struct stat status_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// A process of the unprivileged user that opens a file for reading and holds
// flock's exclusive lock on it until the object goes.
class LockAsNobody {
public:
    explicit LockAsNobody(const std::string& path) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            if (::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) ::_exit(1);
            const int fd = ::open(path.c_str(), O_RDONLY);
            const char taken = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
            if (::write(ready[1], &taken, 1) != 1) ::_exit(1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char taken = 'n';
        if (::read(ready[0], &taken, 1) != 1) taken = 'n';
        ::close(ready[0]);
        locked_ = taken == 'y';
    }
    ~LockAsNobody() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    LockAsNobody(const LockAsNobody&) = delete;
    LockAsNobody& operator=(const LockAsNobody&) = delete;
    bool locked() const { return locked_; }

private:
    pid_t pid_ = -1;
    bool locked_ = false;
};

// ------------------------------------------------------- side files

// A name a save or "-r" writes beside the image (links followed) that is
// the image itself: refused before anything is written.
TEST(SideFiles, AnEditWhoseSideFileIsTheImageIsRefused) {
    struct Case {
        const char* title;
        std::function<void(const TempDir&)> make;
        std::vector<std::string> args;
        Bytes message;
    };
    const auto flower = [](const TempDir& dir) {
        dir.write("FLOWER.PI", EDITED);
        dir.write("FLOWER.BAK", ORIGINAL);
        ASSERT_EQ(::symlink("FLOWER.BAK", (dir / "OLD.PI").c_str()), 0);
    };
    const std::vector<Case> cases = {
        {"a link onto another image's backup", flower, {"-z0", "-uEDITOLD", "old"},
         sjis("OLD.PI は FLOWER.BAK と同じファイルなので変更しません\n")},
        {"the same with -b", flower, {"-z0", "-b", "-uEDITOLD", "old"},
         sjis("OLD.PI は FLOWER.BAK と同じファイルなので変更しません\n")},
        {"-r through a link onto the RGB file",
         [](const TempDir& dir) {
             dir.write("X.RGB", ORIGINAL);
             ASSERT_EQ(::symlink("X.RGB", (dir / "X.PI").c_str()), 0);
         },
         {"-r", "x"}, sjis("X.PI は X.RGB と同じファイルなので変更しません\n")},
        {"a hard link as the backup",
         [](const TempDir& dir) {
             dir.write("B.PI", ORIGINAL);
             ASSERT_EQ(::link((dir / "B.PI").c_str(), (dir / "B.BAK").c_str()), 0);
         },
         {"-z0", "-uQ", "b"},
         sjis("B.PI は B.BAK と同じファイルなので変更しません\n")},
        {"a link at the temporary name onto the image",
         [](const TempDir& dir) {
             dir.write("B.PI", ORIGINAL);
             ASSERT_EQ(::symlink("B.PI", (dir / "B.$$$").c_str()), 0);
         },
         {"-z0", "-uQ", "b"},
         sjis("B.PI は B.$$$ と同じファイルなので変更しません\n")},
        {"a link at the backup's staging name onto the image",
         [](const TempDir& dir) {
             dir.write("B.PI", ORIGINAL);
             ASSERT_EQ(::symlink("B.PI", (dir / "B.B$$").c_str()), 0);
         },
         {"-z0", "-uQ", "b"},
         sjis("B.PI は B.B$$ と同じファイルなので変更しません\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        c.make(dir);
        const Snapshot before = dir.snapshot();

        const RunResult r = run_kelvo(dir.path(), c.args);

        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.message);
        EXPECT_EQ(dir.snapshot(), before);
    }
}

// A run killed after the old image was linked to B.B$$ leaves a second name
// of the image there; the next save clears it away and goes on.
TEST(SideFiles, ALeftoverLinkAtTheStagingNameIsCleared) {
    TempDir dir;
    dir.write("B.PI", ORIGINAL);
    ASSERT_EQ(::link((dir / "B.PI").c_str(), (dir / "B.B$$").c_str()), 0);
    const RunResult r = run_kelvo(dir.path(), {"-z0", "-uQ", "b"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.snapshot(), (Snapshot{{"B.PI", EDITED}, {"B.BAK", ORIGINAL}}));
}

// A NAME.B$$ left by a save killed between its renames holds the old image:
// the next run that takes the file finishes it as that save would have, even
// one that writes nothing; one that is the image itself, or a copy of it
// that a save never used, only goes.
TEST(StagedBackup, TheNextRunFinishesIt) {
    struct Case {
        const char* title;
        std::vector<std::string> args;
        Bytes input;
        bool staged_is_link;  // B.B$$ a second name of B.PI
        Bytes image;          // B.PI before and after
        Bytes staged;         // B.B$$ before
        Snapshot after;
    };
    // A value the image holds already: the line takes the file, and
    // changes nothing.
    const Bytes unchanged_line = "{\"path\":\"B.PI\",\"comment\":\"hello\"}\n";
    const std::vector<Case> cases = {
        {"--apply of a line that changes nothing", {"--apply=-"}, unchanged_line, false, EDITED,
         ORIGINAL, {{"B.PI", EDITED}, {"B.BAK", ORIGINAL}}},
        {"an edit declined", {"-uZ", "b"}, "n\n", false, EDITED, ORIGINAL,
         {{"B.PI", EDITED}, {"B.BAK", ORIGINAL}}},
        {"--keep-backup keeps the backup there is", {"--apply=-", "--keep-backup"}, unchanged_line,
         false, EDITED, ORIGINAL, {{"B.PI", EDITED}, {"B.BAK", OLDER}}},
        {"the staged name is the image itself", {"--apply=-"}, unchanged_line, true, ORIGINAL,
         ORIGINAL, {{"B.PI", ORIGINAL}, {"B.BAK", OLDER}}},
        {"a copy of the image that was never used", {"--apply=-"}, unchanged_line, false,
         ORIGINAL, ORIGINAL, {{"B.PI", ORIGINAL}, {"B.BAK", OLDER}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        dir.write("B.PI", c.image);
        dir.write("B.BAK", OLDER);
        if (c.staged_is_link) {
            ASSERT_EQ(::link((dir / "B.PI").c_str(), (dir / "B.B$$").c_str()), 0);
        } else {
            dir.write("B.B$$", c.staged);
        }
        RunOptions options;
        options.input = c.input;

        const RunResult r = run_kelvo(dir.path(), c.args, options);

        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(dir.snapshot(), c.after);
    }
}

// A run that takes a file and writes nothing removes nothing: a B.$$$ left
// by a killed run stays until a save or an export goes ahead.
TEST(Leftovers, ARunThatWritesNothingLeavesALeftoverTemporaryFile) {
    HeaderFields many = original_header();
    many.planes = 8;
    struct Case {
        const char* title;
        Bytes image;
        std::vector<std::string> args;
        Bytes input;
    };
    const std::vector<Case> cases = {
        {"an edit declined", ORIGINAL, {"-uZ", "b"}, "n\n"},
        {"-r of a 256-colour picture", file_of(many), {"-r", "b"}, ""},
        {"an edit of a file that is no Pi file", "no picture", {"-z0", "-uZ", "b"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        dir.write("B.PI", c.image);
        dir.write("B.$$$", "junk");
        RunOptions options;
        options.input = c.input;

        const RunResult r = run_kelvo(dir.path(), c.args, options);

        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(dir.snapshot(), (Snapshot{{"B.PI", c.image}, {"B.$$$", "junk"}}));
    }
}

// Once the new image has its name, a backup that cannot take its place is
// no failure of the save: the line says "saved" and why the backup failed,
// the status is 1, and the old image waits under B.B$$ for the next run.
TEST(StagedBackup, ABackupThatFailsAfterTheSaveIsSavedWithItsReason) {
    TempDir dir;
    dir.write("B.PI", ORIGINAL);
    dir.write("B.BAK", OLDER);
    bool paused = false;
    RunResult r;
    {
        const std::string catalogue = dir / "c.jsonl";
        std::FILE* file = std::fopen(catalogue.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("{\"path\":\"B.PI\",\"user_name\":\"Q\"}\n", file);
        std::fclose(file);
        r = run_kelvo_pausing(
            dir, {"--apply=" + catalogue}, "pause-at-rename:2",
            [&] {
                ::unlink((dir / "B.BAK").c_str());
                ::mkdir((dir / "B.BAK").c_str(), 0755);
                dir.write("B.BAK/x", "x");
            },
            &paused);
        ::unlink(catalogue.c_str());
    }
    ASSERT_TRUE(paused);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "{\"path\":\"B.PI\",\"path_hex\":null,\"result\":\"saved\",\"changed\":[\"user_name\"],"
                     "\"message\":\"B.B$$ を B.BAK に変名できません\"}\n");
    EXPECT_EQ(dir.read("B.PI"), EDITED);
    EXPECT_EQ(dir.read("B.B$$"), ORIGINAL);
}

// ------------------------------------------------------- other users

// A user who may only read the image can lock it, and the temporary file
// of a run is its owner's alone: neither holds up the owner.
TEST(OtherUsers, AReaderCannotHoldUpTheOwner) {
    if (!can_run_unprivileged()) GTEST_SKIP() << "needs root to act as an unprivileged user";
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    dir.write("B.PI", ORIGINAL);
    ASSERT_EQ(::chmod((dir / "B.PI").c_str(), 0644), 0);
    const LockAsNobody reader(dir / "B.PI");
    ASSERT_TRUE(reader.locked());
    RunOptions options;
    options.input = "y\n";
    bool owner_only = false;
    bool reader_shut_out = false;

    const RunResult r = run_kelvo_on_prompt(
        dir.path(), {"--wait=1", "-uQ", "b"},
        [&] {
            const struct stat st = status_of(dir / "B.$$$");
            owner_only = (st.st_mode & 07777) == 0600 && st.st_uid == 0;
            const LockAsNobody intruder(dir / "B.$$$");
            reader_shut_out = !intruder.locked();
        },
        options);

    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find(sjis("待ちます")), Bytes::npos);
    EXPECT_TRUE(owner_only);
    EXPECT_TRUE(reader_shut_out);
    EXPECT_EQ(dir.snapshot(), (Snapshot{{"B.PI", EDITED}, {"B.BAK", ORIGINAL}}));
    EXPECT_EQ(status_of(dir / "B.PI").st_mode & 07777, 0644u);
}

// A temporary file of another user, which this run may not open: a leftover
// (no lock on it) is cleared away; a live one is waited for.
TEST(OtherUsers, AnotherUsersTemporaryFileIsClearedOrWaitedFor) {
    if (!can_run_unprivileged()) GTEST_SKIP() << "needs root to run kelvo as an unprivileged user";
    for (const bool live : {false, true}) {
        SCOPED_TRACE(live ? "live" : "a leftover");
        TempDir dir;
        ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
        dir.write("B.PI", ORIGINAL);
        ASSERT_EQ(::chown((dir / "B.PI").c_str(), NOBODY, NOBODY), 0);
        dir.write("B.$$$", "root's");
        ASSERT_EQ(::chmod((dir / "B.$$$").c_str(), 0600), 0);
        std::optional<HeldLock> lock;
        if (live) lock.emplace(dir / "B.$$$");
        RunOptions options;
        options.as_user = NOBODY;

        const RunResult r = run_kelvo(dir.path(), {"-z0", "--wait=0", "-uQ", "b"}, options);

        if (live) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, ran_out("B.PI"));
            EXPECT_EQ(dir.snapshot(), (Snapshot{{"B.PI", ORIGINAL}, {"B.$$$", "root's"}}));
        } else {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(dir.snapshot(), (Snapshot{{"B.PI", EDITED}, {"B.BAK", ORIGINAL}}));
        }
    }
}

// A folder its user may write in but not list: the save reaches its names
// all the same, and makes the backup beside the image.
TEST(OtherUsers, AFolderThatCannotBeListedIsSavedIn) {
    if (!can_run_unprivileged()) GTEST_SKIP() << "needs root to run kelvo as an unprivileged user";
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "d").c_str(), 0755), 0);
    dir.write("d/B.PI", ORIGINAL);
    ASSERT_EQ(::chown((dir / "d").c_str(), NOBODY, NOBODY), 0);
    ASSERT_EQ(::chown((dir / "d/B.PI").c_str(), NOBODY, NOBODY), 0);
    ASSERT_EQ(::chmod((dir / "d").c_str(), 0300), 0);
    RunOptions options;
    options.as_user = NOBODY;

    const RunResult r = run_kelvo(dir.path(), {"-z0", "-uQ", "--literal", "d/B.PI"}, options);

    ASSERT_EQ(::chmod((dir / "d").c_str(), 0755), 0);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.snapshot(),
              (Snapshot{{"d", "<dir>"}, {"d/B.PI", EDITED}, {"d/B.BAK", ORIGINAL}}));
}

// ------------------------------------------------------------ waiting

// The note says how long the run waits; when that runs out, the run stops
// with status 1 and nothing changed.
TEST(Waiting, AWaitThatRunsOutChangesNothing) {
    TempDir dir;
    dir.write("B.PI", ORIGINAL);
    dir.write("B.BAK", OLDER);
    dir.write("B.$$$", "another run's");
    const HeldLock lock(dir / "B.$$$");
    const Snapshot before = dir.snapshot();

    const RunResult r = run_kelvo(dir.path(), {"-z0", "--wait=1", "-uQ", "b"});

    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, sjis("B.PI は別の Kelvo が使っています。終わるのを 1 秒まで待ちます\n") +
                         ran_out("B.PI"));
    EXPECT_EQ(dir.snapshot(), before);
}

// ------------------------------------------------------ --keep-backup

TEST(KeepBackup, AnExistingBackupStaysAsItIs) {
    struct Case {
        const char* title;
        Snapshot files;
        std::vector<std::string> args;
        Snapshot expected;
    };
    const Bytes saver = file_of([] {
        HeaderFields h = original_header();
        h.saver = "PC98";
        return h;
    }());
    const std::vector<Case> cases = {
        {"no backup yet: one is made", {{"B.PI", ORIGINAL}}, {"--keep-backup", "-uQ"},
         {{"B.PI", EDITED}, {"B.BAK", ORIGINAL}}},
        {"an existing backup stays", {{"B.PI", ORIGINAL}, {"B.BAK", OLDER}},
         {"--keep-backup", "-uQ"}, {{"B.PI", EDITED}, {"B.BAK", OLDER}}},
        {"the same size, through the temporary file", {{"B.PI", ORIGINAL}, {"B.BAK", OLDER}},
         {"--keep-backup", "-iPC98"}, {{"B.PI", saver}, {"B.BAK", OLDER}}},
        {"-b leaves it too", {{"B.PI", ORIGINAL}, {"B.BAK", OLDER}},
         {"--keep-backup", "-b", "-uQ"}, {{"B.PI", EDITED}, {"B.BAK", OLDER}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        for (const auto& [name, bytes] : c.files) dir.write(name, bytes);
        std::vector<std::string> args = {"-z0"};
        args.insert(args.end(), c.args.begin(), c.args.end());

        const RunResult r = run_kelvo(dir.path(), args_with(args, "b"));

        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(dir.snapshot(), c.expected);
    }
}

// Two edits in a row: with --keep-backup on the second, the backup is still
// the original.
TEST(KeepBackup, TheOldestVersionOutlivesLaterEdits) {
    TempDir dir;
    dir.write("B.PI", ORIGINAL);
    ASSERT_EQ(run_kelvo(dir.path(), {"-z0", "-uFIRST", "b"}).status, 0);
    ASSERT_EQ(run_kelvo(dir.path(), {"-z0", "--keep-backup", "-uSECOND", "b"}).status, 0);
    EXPECT_EQ(dir.snapshot(), (Snapshot{{"B.PI", file_of(with_user(original_header(), "SECOND"))},
                                        {"B.BAK", ORIGINAL}}));
}

// ------------------------------------------ the file that was read, later

// Another file moved in while the new one is written (the shim pauses the
// save at its first fsync) is not overwritten, with or without a backup.
TEST(SwappedDuringTheCopy, TheImageMovedInStaysAndTheSaveFails) {
    for (const char* backup : {"-y", "-b"}) {
        SCOPED_TRACE(backup);
        TempDir dir;
        dir.write("B.PI", ORIGINAL);
        dir.write("B.BAK", OLDER);
        bool paused = false;

        const RunResult r = run_kelvo_pausing(
            dir, {"-z0", backup, "-uQ", "b"}, "pause-at-fsync:1",
            [&] {
                dir.write("B.new", OTHER);
                ASSERT_EQ(std::rename((dir / "B.new").c_str(), (dir / "B.PI").c_str()), 0);
            },
            &paused);

        EXPECT_TRUE(paused);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, sjis("B.PI は読み込んだ後で変わったので保存しません\n"));
        EXPECT_EQ(dir.snapshot(), (Snapshot{{"B.PI", OTHER}, {"B.BAK", OLDER}}));
    }
}

// The image's folder swapped for a link to another folder after the checks:
// no step of the save reaches into the folder swapped in. Swapped before the
// turn's file is made, the save fails as one whose image changed, and the
// folder the image was found in stays as it was; swapped as the new file
// takes the image's name (after the last check), the save ends where the
// image was found. The same for an edit and for --apply.
TEST(SwappedFolder, NothingIsWrittenOrRemovedInTheFolderSwappedIn) {
    const Bytes changed = sjis("sub/B.PI は読み込んだ後で変わったので保存しません\n");
    const auto result_line = [](const std::string& result, const std::string& changed_fields,
                                const std::string& message) {
        return "{\"path\":\"sub/B.PI\",\"path_hex\":null,\"result\":\"" + result +
               "\",\"changed\":[" + changed_fields + "],\"message\":" + message + "}\n";
    };
    const std::vector<std::string> apply = {"--apply=c.jsonl"};
    const Snapshot untouched = {{"B.PI", ORIGINAL}, {"B.BAK", OLDER}};
    struct Case {
        const char* title;
        std::vector<std::string> args;
        const char* faults;
        int status;
        Bytes out;
        Snapshot found;  // the folder the image was found in, afterwards
    };
    const std::vector<Case> cases = {
        {"before the turn is taken", {"-z0", "-uQ"}, "pause-at-create:1", 1, changed, untouched},
        {"before the turn, without a backup", {"-z0", "-b", "-uQ"}, "pause-at-create:1", 1,
         changed, untouched},
        {"before the turn, in place", {"-z0", "-b", "-iPC98"}, "pause-at-create:1", 1, changed,
         untouched},
        {"as the new file takes the name", {"-z0", "-uQ"}, "pause-at-rename:1", 0, "",
         {{"B.PI", EDITED}, {"B.BAK", ORIGINAL}}},
        {"--apply, before the turn is taken", apply, "pause-at-create:1", 1,
         result_line("failed", "", "\"sub/B.PI は読み込んだ後で変わったので保存しません\""),
         untouched},
        {"--apply, as the new file takes the name", apply, "pause-at-rename:1", 0,
         result_line("saved", "\"user_name\"", "null"), {{"B.PI", EDITED}, {"B.BAK", ORIGINAL}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((dir / "other").c_str(), 0755), 0);
        dir.write("sub/B.PI", ORIGINAL);
        dir.write("sub/B.BAK", OLDER);
        dir.write("other/B.PI", OTHER);
        dir.write("other/B.$$$", "a leftover");
        const Bytes catalogue = "{\"path\":\"sub/B.PI\",\"user_name\":\"Q\"}\n";
        dir.write("c.jsonl", catalogue);
        const bool applies = c.args == apply;
        bool paused = false;

        const RunResult r = run_kelvo_pausing(
            dir, applies ? c.args : args_with(c.args, "sub/B.PI"), c.faults,
            [&] {
                ASSERT_EQ(std::rename((dir / "sub").c_str(), (dir / "found").c_str()), 0);
                ASSERT_EQ(::symlink("other", (dir / "sub").c_str()), 0);
            },
            &paused);

        ASSERT_TRUE(paused);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        Snapshot expected = {{"c.jsonl", catalogue},
                             {"found", "<dir>"},
                             {"other", "<dir>"},
                             {"other/B.PI", OTHER},
                             {"other/B.$$$", "a leftover"},
                             {"sub", "->other"}};
        for (const auto& [name, bytes] : c.found) expected["found/" + name] = bytes;
        EXPECT_EQ(dir.snapshot(), expected);
    }
}

// ------------------------------------------------ the last step fails

// The new file cannot take the image's name: it is removed, and the image
// and the old backup are as they were, with hard links or without.
TEST(FailedLastStep, TheImageAndTheOldBackupStay) {
    for (const char* faults : {"rename-temp-eio", "rename-temp-eio,link-eperm"}) {
        SCOPED_TRACE(faults);
        TempDir dir;
        dir.write("B.PI", ORIGINAL);
        dir.write("B.BAK", OLDER);
        RunOptions options;
        options.faults = faults;

        const RunResult r = run_kelvo(dir.path(), {"-z0", "-uQ", "b"}, options);

        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, sjis("B.$$$ を B.PI に変名できません\n"));
        EXPECT_EQ(dir.snapshot(), (Snapshot{{"B.PI", ORIGINAL}, {"B.BAK", OLDER}}));
    }
}

// ------------------------------------------- without hard links, killed

// A save killed between two of its steps (the shim holds it there): the
// image's name holds the old or the new file, never nothing, the old
// backup stays until the new image has its name, and the next run clears
// what was left and saves.
TEST(KilledBetweenSteps, TheImageNeverStandsEmpty) {
    struct Case {
        const char* title;
        std::string faults;
        Bytes image;   // what B.PI holds after the kill
        Bytes staged;  // what B.B$$ holds ("" for nothing)
    };
    const std::vector<Case> cases = {
        {"links: before the new file takes the name", "pause-at-rename:1", ORIGINAL, ORIGINAL},
        {"links: before the old image replaces the backup", "pause-at-rename:2", EDITED, ORIGINAL},
        {"no links: while the backup copy is synced", "link-eperm,pause-at-fsync:2", ORIGINAL,
         "?"},
        {"no links: before the new file takes the name", "link-eperm,pause-at-rename:1", ORIGINAL,
         ORIGINAL},
        {"no links: before the copy replaces the backup", "link-eperm,pause-at-rename:2", EDITED,
         ORIGINAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        TempDir logs;
        dir.write("B.PI", ORIGINAL);
        dir.write("B.BAK", OLDER);
        const std::string marker = logs / "paused";
        BackgroundOptions options;
        options.env = fault_env(c.faults);
        options.env.emplace_back("KELVO_TEST_PAUSE_FILE", marker);
        BackgroundRun run =
            start_kelvo(kelvo_binary(), dir.path(), {"-z0", "-uQ", "b"}, logs / "out", options);
        for (int i = 0; i < 30000 && ::access(marker.c_str(), F_OK) != 0; ++i) ::usleep(1000);
        ASSERT_EQ(::access(marker.c_str(), F_OK), 0) << output_of(run);
        ::kill(run.pid, SIGKILL);
        EXPECT_EQ(wait_for(run), 128 + SIGKILL);

        Snapshot left = dir.snapshot();
        EXPECT_EQ(left["B.PI"], c.image);
        EXPECT_EQ(left["B.BAK"], OLDER);
        if (c.staged != "?") {
            EXPECT_EQ(left["B.B$$"], c.staged);
        }

        RunOptions rerun;
        rerun.faults = c.faults.starts_with("link-eperm") ? "link-eperm" : "";
        const RunResult next = run_kelvo(dir.path(), {"-z0", "-uQ", "b"}, rerun);
        EXPECT_EQ(next.status, 0);
        EXPECT_EQ(dir.snapshot(), (Snapshot{{"B.PI", EDITED}, {"B.BAK", c.image}}));
    }
}

// SIGINT, SIGTERM or SIGHUP while the backup copy is made (without hard
// links): both unfinished files go, and the image and the old backup stay.
TEST(KilledBetweenSteps, ASignalDuringTheBackupCopyRemovesBothNewFiles) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        TempDir dir;
        TempDir logs;
        dir.write("B.PI", ORIGINAL);
        dir.write("B.BAK", OLDER);
        const std::string marker = logs / "paused";
        BackgroundOptions options;
        options.env = fault_env("link-eperm,pause-at-fsync:2");
        options.env.emplace_back("KELVO_TEST_PAUSE_FILE", marker);
        BackgroundRun run =
            start_kelvo(kelvo_binary(), dir.path(), {"-z0", "-uQ", "b"}, logs / "out", options);
        for (int i = 0; i < 30000 && ::access(marker.c_str(), F_OK) != 0; ++i) ::usleep(1000);
        ASSERT_EQ(::access(marker.c_str(), F_OK), 0) << output_of(run);
        ::kill(run.pid, signal);

        EXPECT_EQ(wait_for(run), 128 + signal);
        EXPECT_EQ(output_of(run), "");
        EXPECT_EQ(dir.snapshot(), (Snapshot{{"B.PI", ORIGINAL}, {"B.BAK", OLDER}}));
    }
}

// Without hard links the backup is a copy with the old image's time.
TEST(NoHardLinks, TheBackupIsACopyWithTheImagesTime) {
    TempDir dir;
    dir.write("B.PI", ORIGINAL);
    dir.write("B.BAK", OLDER);
    const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "B.PI").c_str(), times, 0), 0);
    RunOptions options;
    options.faults = "link-eperm";

    const RunResult r = run_kelvo(dir.path(), {"-z0", "-uQ", "b"}, options);

    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.snapshot(), (Snapshot{{"B.PI", EDITED}, {"B.BAK", ORIGINAL}}));
    const struct stat backup = status_of(dir / "B.BAK");
    EXPECT_EQ(backup.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(backup.st_mtim.tv_nsec, 123456789);
}

// A FAT file system mounted through FUSE (fusefat), where links are refused
// for real; where the machine cannot mount one, the test says so and skips.
class FatMount {
public:
    FatMount() {
        if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0) {
            why_not_ = "needs root and /dev/fuse";
            return;
        }
        const std::string image = place_ / "fat.img";
        ::mkdir(mount_point().c_str(), 0755);
        const ProgramResult made = run_program({"mkfs.vfat", "-C", image, "8192"}, place_.path());
        if (made.status != 0) {
            why_not_ = "mkfs.vfat (dosfstools) is missing or failed: " + made.output;
            return;
        }
        const ProgramResult mounted =
            run_program({"fusefat", "-o", "rw+", image, mount_point()}, place_.path());
        if (mounted.status != 0) {
            why_not_ = "fusefat cannot mount here: " + mounted.output;
            return;
        }
        mounted_ = true;
    }
    ~FatMount() {
        if (mounted_) run_program({"fusermount", "-u", mount_point()}, place_.path());
    }
    FatMount(const FatMount&) = delete;
    FatMount& operator=(const FatMount&) = delete;

    const std::string& why_not() const { return why_not_; }
    std::string mount_point() const { return place_ / "mnt"; }

private:
    TempDir place_;
    bool mounted_ = false;
    std::string why_not_;
};

Bytes read_file(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return "<missing>";
    Bytes bytes;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}

void write_file(const std::string& path, const Bytes& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

TEST(NoHardLinks, OnARealFatFileSystem) {
    const FatMount fat;
    if (!fat.why_not().empty()) GTEST_SKIP() << fat.why_not();
    const std::string mnt = fat.mount_point();
    write_file(mnt + "/B.PI", ORIGINAL);
    write_file(mnt + "/B.BAK", OLDER);

    const RunResult r = run_kelvo(mnt, {"-z0", "-uQ", "b"});

    EXPECT_EQ(r.status, 0) << utf8(r.out);
    EXPECT_EQ(read_file(mnt + "/B.PI"), EDITED);
    EXPECT_EQ(read_file(mnt + "/B.BAK"), ORIGINAL);
    EXPECT_NE(::access((mnt + "/B.$$$").c_str(), F_OK), 0);
    EXPECT_NE(::access((mnt + "/B.B$$").c_str(), F_OK), 0);

    // In place, and a palette export, which FAT's missing permission bits
    // do not stop.
    const RunResult in_place = run_kelvo(mnt, {"-z0", "-b", "-r", "-iPC98", "b"});
    EXPECT_EQ(in_place.status, 0) << utf8(in_place.out);
    HeaderFields saver = with_user(original_header(), "Q");
    saver.saver = "PC98";
    EXPECT_EQ(read_file(mnt + "/B.PI"), file_of(saver));
    EXPECT_EQ(read_file(mnt + "/B.RGB").size(), 48u);
    EXPECT_EQ(read_file(mnt + "/B.BAK"), ORIGINAL);
    EXPECT_NE(::access((mnt + "/B.$$$").c_str(), F_OK), 0);
}

// ------------------------------------------------------------ in place

// Same size and "-b": in place (the same file) for a header within the
// first 4 KiB, through the temporary file (a new file) for a longer one.
TEST(InPlace, OnlyAHeaderWithinTheFirstPageIsWrittenInPlace) {
    for (const int size : {4096, 4097}) {
        SCOPED_TRACE(size);
        HeaderFields h = original_header();
        // Each part of a header has its bound; the comment fills the rest.
        h.machine_info = std::string(1000, 'm');
        h.comment += std::string(static_cast<std::size_t>(size - header_size(h)), 'c');
        ASSERT_EQ(header_size(h), size);
        HeaderFields after = h;
        after.saver = "PC98";
        TempDir dir;
        dir.write("B.PI", file_of(h));
        const ino_t inode = status_of(dir / "B.PI").st_ino;

        const RunResult r = run_kelvo(dir.path(), {"-z0", "-b", "-iPC98", "b"});

        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(dir.snapshot(), (Snapshot{{"B.PI", file_of(after)}}));
        EXPECT_EQ(status_of(dir / "B.PI").st_ino == inode, size <= 4096);
    }
}

// ------------------------------------------------------- permissions

// Neither a saved image nor a ".RGB" file gets set-user-ID, set-group-ID or
// sticky bits, whatever file it replaces or a link leads to.
TEST(Permissions, NoFileKelvoWritesGetsSetUserIdBits) {
    TempDir dir;
    dir.write("B.PI", ORIGINAL);
    ASSERT_EQ(::chmod((dir / "B.PI").c_str(), 07755), 0);
    dir.write("victim", "a program");
    ASSERT_EQ(::chmod((dir / "victim").c_str(), 06755), 0);
    ASSERT_EQ(::symlink("victim", (dir / "B.RGB").c_str()), 0);

    const RunResult r = run_kelvo(dir.path(), {"-z0", "-r", "-uQ", "b"});

    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(status_of(dir / "B.PI").st_mode & 07777, 0755u);
    const struct stat rgb = status_of(dir / "B.RGB");
    EXPECT_TRUE(S_ISREG(rgb.st_mode));
    EXPECT_EQ(rgb.st_mode & 07777, 0755u);
    EXPECT_EQ(dir.read("victim"), "a program");
    EXPECT_EQ(status_of(dir / "victim").st_mode & 07777, 06755u);
}

// --------------------------------------------------------- long paths

// A path the system refuses as too long gives the open error (status 36,
// ENAMETOOLONG), never "not found".
TEST(LongPaths, APathTooLongGivesTheOpenError) {
    std::string long_path;
    while (long_path.size() < 4214) long_path += "./";
    long_path += "b";
    const std::string long_part(300, 'x');
    for (const std::string& name : {long_path, long_part}) {
        for (const std::vector<std::string>& front :
             {std::vector<std::string>{}, std::vector<std::string>{"-z0", "-uQ"}}) {
            SCOPED_TRACE(std::to_string(name.size()) + " bytes, " +
                         (front.empty() ? "listing" : "edit"));
            TempDir dir;
            dir.write("B.PI", ORIGINAL);

            const RunResult r = run_kelvo(dir.path(), args_with(front, name));

            EXPECT_EQ(r.status, ENAMETOOLONG);
            const Bytes shown = sjis("\n" + name + ".pi をオープンできません\n");
            EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), shown.size())), shown);
            EXPECT_EQ(dir.snapshot(), (Snapshot{{"B.PI", ORIGINAL}}));
        }
    }
}

}  // namespace
}  // namespace kelvo::testing
