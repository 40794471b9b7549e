// --check, --png and --gallery on several threads: whatever --jobs says, a
// run shows the same bytes on standard output and standard error, ends with
// the same status and leaves the same files (every PNG byte for byte) as one
// job, over a tree of whole, damaged, unreadable and vanishing files, over
// runs that stop at their first fault, and over a gallery made again.
#include <gtest/gtest.h>

#include <fcntl.h>     // AT_FDCWD
#include <sys/stat.h>  // mkdir, chmod, utimensat
#include <unistd.h>    // symlink, unlink

#include <algorithm>  // count
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/picture_encoder.h"

namespace kelvo::testing {
namespace {

using Args = std::vector<std::string>;

Dots noise(std::uint32_t width, std::uint32_t height, std::uint16_t colors, unsigned seed) {
    return make_dots(width, height, colors, [colors, seed](std::uint32_t x, std::uint32_t y) {
        return static_cast<std::uint8_t>((x * 7 + y * y * 3 + (x ^ (y + seed)) * 5 + seed) % colors);
    });
}

Bytes cut_pi(const Dots& dots, std::size_t keep_percent) {
    PiFields fields = pi_fields_for(dots);
    const Bytes data = encode_pi(dots, 0).data;
    fields.data = data.substr(0, data.size() * keep_percent / 100);
    return pi_file(fields);
}

void make_folder(const TempDir& dir, const std::string& name) {
    ASSERT_EQ(::mkdir((dir / name).c_str(), 0755), 0) << name;
}

// A collection as an archivist has one: folders in folders, 16- and
// 256-colour Pi files, MAG files, pictures cut short at many points, a file
// that is no picture, headers that end early, a file and a folder no one
// may read, and names that lead nowhere.
void make_collection(const TempDir& dir) {
    ::chmod(dir.path().c_str(), 0755);
    for (const char* folder : {"coll", "coll/a", "coll/a/deep", "coll/b", "coll/locked"}) {
        make_folder(dir, folder);
    }
    for (unsigned i = 0; i < 60; ++i) {
        const std::string folder = i % 3 == 0 ? "coll/a/" : i % 3 == 1 ? "coll/b/" : "coll/a/deep/";
        const std::string stem = folder + "P" + std::to_string(100 + i);
        const std::uint16_t colors = i % 4 == 0 ? 256 : 16;
        const Dots dots = noise(24 + i % 17, 8 + i % 11, colors, i);
        switch (i % 6) {
            case 0:
            case 1: dir.write(stem + ".PI", pi_picture_file(pi_fields_for(dots), dots)); break;
            case 2: dir.write(stem + ".PI", cut_pi(dots, 10 + i)); break;
            case 3: dir.write(stem + ".MAG", mag_picture_file({}, dots).file); break;
            case 4: dir.write(stem + ".PI", pi_header_bytes(pi_fields_for(dots)).substr(0, 9 + i % 20)); break;
            default: dir.write(stem + ".pi", "no picture at all " + std::to_string(i)); break;
        }
    }
    dir.write("coll/b/LOCKED.PI", pi_picture_file({}, noise(16, 4, 16, 7)));
    ::chmod((dir / "coll/b/LOCKED.PI").c_str(), 0000);
    dir.write("coll/locked/IN.PI", pi_picture_file({}, noise(16, 4, 16, 8)));
    ::chmod((dir / "coll/locked").c_str(), 0000);
    ASSERT_EQ(::symlink("nowhere.pi", (dir / "coll/b/GONE.PI").c_str()), 0);
    // A list that names files of the tree, missing ones and a folder.
    Bytes list;
    for (const char* name : {"coll/a/P100.PI", "missing.pi", "coll/b/P101.PI", "coll/b/GONE.PI",
                             "coll/b/LOCKED.PI", "coll/a/P102.PI", "coll", "coll/b/P103.MAG",
                             "coll/a/P106.PI", "missing.mag", "coll/b/P104.PI"}) {
        list += name;
        list += '\0';
    }
    dir.write("list", list);
}

struct Seen {
    RunResult result;
    std::map<std::string, Bytes> out;  // the PNG folder's files
};

// A run over the "out" folder as it is.
Seen run_on_out(const TempDir& dir, const Args& args, unsigned jobs, const RunOptions& options) {
    Args with_jobs = args;
    with_jobs.insert(with_jobs.begin(), "--jobs=" + std::to_string(jobs));
    Seen seen{run_kelvo(dir.path(), with_jobs, options), {}};
    for (const auto& [name, bytes] : dir.snapshot()) {
        if (name.starts_with("out/")) seen.out.emplace(name, bytes);
    }
    return seen;
}

Seen run_with_jobs(const TempDir& dir, const Args& args, unsigned jobs, const RunOptions& options) {
    std::filesystem::remove_all(dir / "out");
    make_folder(dir, "out");
    ::chmod((dir / "out").c_str(), 0777);
    return run_on_out(dir, args, jobs, options);
}

// The first line where two outputs part, or nothing where they are equal.
std::string first_difference(const Bytes& a, const Bytes& b) {
    if (a == b) return "";
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    const std::size_t line = a.rfind('\n', at == 0 ? 0 : at - 1);
    const std::size_t from = line == Bytes::npos ? 0 : line + 1;
    return "one job: " + a.substr(from, 160) + "\nmany:    " + b.substr(from, 160);
}

// A run as a user who may not read every file of the collection, on the
// UTF-8 side or the Shift-JIS one, standard error a terminal or a pipe.
RunOptions as_nobody(bool utf8, bool terminal = false) {
    RunOptions options;
    options.as_user = NOBODY;
    options.stderr_terminal = terminal;
    if (utf8) options.env = {{"KELVO_ENCODING", "utf-8"}};
    return options;
}

// What `run` with one job shows and leaves, and with two and sixteen.
void expect_same_with_any_jobs(const std::function<Seen(unsigned jobs)>& run) {
    const Seen one = run(1);
    for (const unsigned jobs : {2u, 16u}) {
        SCOPED_TRACE(jobs);
        const Seen many = run(jobs);
        EXPECT_EQ(first_difference(one.result.out, many.result.out), "");
        EXPECT_EQ(first_difference(one.result.err, many.result.err), "");
        EXPECT_EQ(many.result.status, one.result.status);
        EXPECT_TRUE(many.out == one.out);
        for (const auto& [name, bytes] : one.out) {
            const auto other = many.out.find(name);
            EXPECT_TRUE(other != many.out.end() && other->second == bytes) << name;
        }
    }
}

void expect_same_with_any_jobs(const TempDir& dir, const Args& args, const RunOptions& options) {
    expect_same_with_any_jobs(
        [&](unsigned jobs) { return run_with_jobs(dir, args, jobs, options); });
}

TEST(Jobs, EveryRunShowsAndWritesWhatOneJobDoes) {
    if (!can_run_unprivileged()) GTEST_SKIP() << "needs root to run kelvo as an unprivileged user";
    TempDir dir;
    make_collection(dir);
    const RunOptions nobody = as_nobody(false);
    const RunOptions utf8_nobody = as_nobody(true);
    const std::vector<Args> runs = {
        {"--check", "--recursive", "coll"},
        {"--json", "--check", "--recursive", "coll"},
        {"--png=out", "--recursive", "coll"},
        {"--png=out", "--square-dots", "--json", "--recursive", "coll"},
        {"--check", "--files0-from=list"},
        {"--png=out", "--files0-from=list"},
        {"--png=out", "--literal", "coll/a/P100.PI", "coll/b/P103.MAG", "coll/a/P100.PI",
         "missing.pi", "coll/b/P101.PI"},
        // Without a collection option the first fault ends the run: files
        // behind it are neither reported nor written.
        {"--png=out", "coll/a/*", "coll/b/*"},
        {"--check", "coll/b/*"},
    };
    for (const Args& args : runs) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        expect_same_with_any_jobs(dir, args, nobody);
        expect_same_with_any_jobs(dir, args, utf8_nobody);
    }
}

// A run that may hold few files (ulimit -n) takes on no more jobs than its
// descriptors serve: it shows and writes what one job does, and no file
// fails for want of a descriptor.
TEST(Jobs, FewDescriptorsGiveWhatOneJobGives) {
    TempDir dir;
    make_collection(dir);
    RunOptions few;
    few.open_files_limit = 20;
    for (const Args& args : std::vector<Args>{{"--png=out", "--recursive", "coll/a"},
                                              {"--check", "--recursive", "coll/a"}}) {
        SCOPED_TRACE(args[0]);
        expect_same_with_any_jobs(dir, args, few);
        const Seen many = run_with_jobs(dir, args, 16, few);
        EXPECT_EQ(many.result.err.find("Too many open files"), Bytes::npos) << many.result.err;
        EXPECT_NE(many.result.out.find("P100.PI"), Bytes::npos) << many.result.out;
    }
    // A gallery's picture holds more files in flight, its PNG file and its
    // thumbnail: fewer jobs still.
    const Args gallery = {"--gallery=out", "--recursive", "coll/a"};
    expect_same_with_any_jobs(dir, gallery, few);
    const Seen many = run_with_jobs(dir, gallery, 16, few);
    EXPECT_EQ(many.result.err.find("Too many open files"), Bytes::npos) << many.result.err;
    ASSERT_TRUE(many.out.contains("out/catalogue.jsonl"));
    EXPECT_NE(many.out.at("out/catalogue.jsonl").find("\"path\":\"coll/a/P100.PI\""), Bytes::npos);
}

void write_at(const TempDir& dir, const std::string& name, const Bytes& bytes, time_t seconds) {
    dir.write(name, bytes);
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / name).c_str(), times, 0), 0) << name;
}

// A gallery made with one job, then the collection changed as between two
// runs (a picture redrawn, one gone, one whose thumbnail was lost, one
// added), and the gallery made again with `jobs` over what the first left.
Seen gallery_made_again(const TempDir& dir, const Args& args, unsigned jobs,
                        const RunOptions& options) {
    const Dots small = noise(40, 20, 16, 1), large = noise(64, 48, 256, 2);
    write_at(dir, "coll/a/REDRAWN.PI", pi_picture_file(pi_fields_for(small), small), 1000000000);
    write_at(dir, "coll/b/GOES.PI", pi_picture_file(pi_fields_for(small), small), 1000000000);
    ::unlink((dir / "coll/a/deep/ADDED.MAG").c_str());
    run_with_jobs(dir, args, 1, options);
    write_at(dir, "coll/a/REDRAWN.PI", cut_pi(large, 60), 1000000100);
    ::unlink((dir / "coll/b/GOES.PI").c_str());
    ::unlink((dir / "out/thumbnails/coll/a/P100.PI.png").c_str());
    write_at(dir, "coll/a/deep/ADDED.MAG", mag_picture_file({}, large).file, 1000000200);
    return run_on_out(dir, args, jobs, options);
}

// The gallery's every file (its page, catalogue, PNG files and thumbnails),
// its lines and messages and its status are those of one job: made anew,
// made again over an earlier gallery, and stopped at the first fault.
TEST(Jobs, AGalleryIsWhatOneJobMakes) {
    if (!can_run_unprivileged()) GTEST_SKIP() << "needs root to run kelvo as an unprivileged user";
    TempDir dir;
    make_collection(dir);
    const std::vector<Args> runs = {
        {"--gallery=out", "--recursive", "coll"},
        {"--gallery=out", "--json", "--files0-from=list"},
        // The second names the first's pictures again: refused in its turn.
        {"--gallery=out", "--literal", "coll/a/P100.PI", "./coll/a/P100.PI", "missing.pi",
         "coll/b/P103.MAG"},
        // coll/b/LOCKED.PI cannot be read and ends the run: no folder, PNG
        // file or catalogue is made for the files behind it.
        {"--gallery=out", "coll/a/*", "coll/b/*", "coll/a/deep/*"},
    };
    for (const bool utf8 : {false, true}) {
        const RunOptions nobody = as_nobody(utf8);
        for (const Args& args : runs) {
            SCOPED_TRACE(args[1] + " " + args[2]);
            expect_same_with_any_jobs(dir, args, nobody);
        }
        for (const Args& args : {runs[0], runs[1]}) {
            SCOPED_TRACE("again: " + args[1] + " " + args[2]);
            expect_same_with_any_jobs(
                [&](unsigned jobs) { return gallery_made_again(dir, args, jobs, nobody); });
        }
    }
}

TEST(Jobs, TheGalleryRunsAboveFindWhatTheyAreMeantTo) {
    if (!can_run_unprivileged()) GTEST_SKIP() << "needs root to run kelvo as an unprivileged user";
    TempDir dir;
    make_collection(dir);
    const RunOptions nobody = as_nobody(true);
    const Seen seen = run_with_jobs(dir, {"--gallery=out", "--recursive", "coll"}, 16, nobody);
    EXPECT_EQ(seen.result.status, 1);
    EXPECT_NE(seen.result.err.find("許可がありません"), std::string::npos) << seen.result.err;
    // A card for each of the sixty files, none for the one no one may read;
    // every picture that could be decoded (ten of each kind but the headers
    // cut short and the files that are no pictures) has its PNG file and
    // thumbnail.
    const Bytes catalogue = seen.out.at("out/catalogue.jsonl");
    EXPECT_EQ(std::count(catalogue.begin(), catalogue.end(), '\n'), 60);
    std::size_t pngs = 0, thumbnails = 0;
    for (const auto& [name, bytes] : seen.out) {
        pngs += name.starts_with("out/pictures/") && name.ends_with(".png") ? 1 : 0;
        thumbnails += name.starts_with("out/thumbnails/") && name.ends_with(".png") ? 1 : 0;
    }
    EXPECT_EQ(pngs, 40u);
    EXPECT_EQ(thumbnails, 40u);

    // The stopped run: coll/a's pictures, then coll/b/LOCKED.PI ends it.
    const Seen stopped =
        run_with_jobs(dir, {"--gallery=out", "coll/a/*", "coll/b/*", "coll/a/deep/*"}, 16, nobody);
    EXPECT_NE(stopped.result.status, 0);
    EXPECT_EQ(stopped.result.err, "coll/b/LOCKED.PI をオープンできません (許可がありません)\n");
    EXPECT_TRUE(stopped.out.contains("out/pictures/coll/a/P100.PI.png"));
    EXPECT_FALSE(stopped.out.contains("out/catalogue.jsonl"));
    for (const auto& [name, bytes] : stopped.out) {
        EXPECT_EQ(name.find("coll/b"), std::string::npos) << name;
        EXPECT_EQ(name.find("deep"), std::string::npos) << name;
        EXPECT_EQ(name.find("$$$"), std::string::npos) << name;
    }

    // Made again: the redrawn and the added picture and the lost thumbnail
    // are made anew, the gone picture's card and files dropped.
    const Seen again = gallery_made_again(dir, {"--gallery=out", "--recursive", "coll"}, 16, nobody);
    EXPECT_TRUE(again.out.contains("out/thumbnails/coll/a/P100.PI.png"));
    EXPECT_TRUE(again.out.contains("out/pictures/coll/a/deep/ADDED.MAG.png"));
    EXPECT_FALSE(again.out.contains("out/pictures/coll/b/GOES.PI.png"));
    const Bytes lines = again.out.at("out/catalogue.jsonl");
    EXPECT_EQ(lines.find("GOES.PI"), std::string::npos);
    EXPECT_NE(lines.find("\"path\":\"coll/a/REDRAWN.PI\",\"path_hex\":null,\"size\":"),
              std::string::npos);
}

// Standard error without the progress display: each line it draws
// ("\r\x1b[K" and the line, up to the next carriage return) and the
// erasing before the summary taken out; the display follows the clock, the
// rest must not.
Bytes without_progress(const Bytes& err) {
    const Bytes erase = "\r\x1b[K";
    Bytes kept;
    for (std::size_t at = 0; at < err.size();) {
        if (err.compare(at, erase.size(), erase) != 0) {
            kept += err[at++];
            continue;
        }
        const std::size_t end = err.find_first_of("\r\n", at + erase.size());
        const bool drawn = end != Bytes::npos && err[end] == '\r';
        if (!drawn) kept += err.substr(at + erase.size(), end == Bytes::npos ? Bytes::npos : end - at - erase.size());
        at = end == Bytes::npos ? err.size() : end;
    }
    return kept;
}

// On a terminal the summary counts what one job counts, whatever --jobs
// says, in either encoding.
TEST(Jobs, TheSummaryIsTheSameWithAnyJobs) {
    if (const std::optional<std::string> reason = no_terminal()) GTEST_SKIP() << *reason;
    if (!can_run_unprivileged()) GTEST_SKIP() << "needs root to run kelvo as an unprivileged user";
    TempDir dir;
    make_collection(dir);
    // The last line of standard error: in English on the Shift-JIS side, in
    // the tests' Japanese on the UTF-8 side. Every whole and damaged picture
    // of the tree, the unreadable file and folder; the list's names of
    // files that are not there (or are no file) fail.
    struct Case {
        Args args;
        Bytes shift_jis;
        Bytes utf8;
    };
    const std::vector<Case> cases = {
        {{"--check", "--recursive", "coll"},
         "61 checked: 30 whole, 30 damaged, 1 failed, 1 folder unreadable\n",
         "61 個を検査: 完全 30, 壊れている 30, 失敗 1, 読めないフォルダ 1\n"},
        {{"--png=out", "--recursive", "coll"},
         "61 checked: 30 whole, 30 damaged, 1 failed, 1 folder unreadable; 40 PNG files written\n",
         "61 個を検査: 完全 30, 壊れている 30, 失敗 1, 読めないフォルダ 1; PNG ファイル 40 個を書き込み\n"},
        {{"--png=out", "--files0-from=list"},
         "11 checked: 3 whole, 1 damaged, 7 failed; 3 PNG files written\n",
         "11 個を検査: 完全 3, 壊れている 1, 失敗 7; PNG ファイル 3 個を書き込み\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        for (const bool utf8 : {false, true}) {
            const RunOptions options = as_nobody(utf8, true);
            const Seen one = run_with_jobs(dir, c.args, 1, options);
            const Bytes err = without_progress(one.result.err);
            const Bytes& summary = utf8 ? c.utf8 : c.shift_jis;
            ASSERT_GE(err.size(), summary.size()) << err;
            EXPECT_EQ(err.substr(err.size() - summary.size()), summary);
            const Seen many = run_with_jobs(dir, c.args, 16, options);
            EXPECT_EQ(first_difference(err, without_progress(many.result.err)), "");
            EXPECT_EQ(first_difference(one.result.out, many.result.out), "");
            EXPECT_EQ(many.result.status, one.result.status);
        }
    }
}

TEST(Jobs, TheRunsAboveFindWhatTheyAreMeantTo) {
    // The collection holds each kind of file it is said to hold, so that the
    // comparisons above cover them.
    if (!can_run_unprivileged()) GTEST_SKIP() << "needs root to run kelvo as an unprivileged user";
    TempDir dir;
    make_collection(dir);
    const RunOptions nobody = as_nobody(true);
    const Seen seen = run_with_jobs(dir, {"--png=out", "--recursive", "coll"}, 16, nobody);
    const std::string all = seen.result.out + seen.result.err;
    for (const char* finding : {"完全です", "壊れています", "Piファイルでない",
                                "EOFがおかしな位置に現れた", "許可がありません"}) {
        EXPECT_NE(all.find(finding), std::string::npos) << finding;
    }
    EXPECT_EQ(seen.result.status, 1);
    // A PNG for every whole and every damaged picture: 10 whole Pi files of
    // each of the first two kinds, 10 MAG files, 10 damaged ones.
    std::size_t pngs = 0;
    for (const auto& [name, bytes] : seen.out) pngs += name.ends_with(".png") ? 1 : 0;
    EXPECT_EQ(pngs, 40u);
    // Each in its folder below the one --recursive was given.
    for (const char* png : {"out/a/P100.png", "out/b/P101.png", "out/a/deep/P102.png", "out/a/P103.png"}) {
        EXPECT_TRUE(seen.out.contains(png)) << png;
    }

    // coll/b/P* is P101.PI (whole), then P104.PI (a header that ends early),
    // which ends the run: not one file behind it is written.
    const Seen stopped = run_with_jobs(dir, {"--png=out", "coll/b/P*"}, 16, nobody);
    EXPECT_EQ(stopped.result.status, 1);
    // On the UTF-8 side the header that ends early has its check line, and
    // its message is on standard error.
    EXPECT_EQ(stopped.result.out,
              "coll/b/P101.PI : 完全です      9/9行\n"
              "coll/b/P104.PI : 壊れています  EOFがおかしな位置に現れた\n");
    EXPECT_EQ(stopped.result.err, "coll/b/P104.PI : EOFがおかしな位置に現れた\n");
    ASSERT_EQ(stopped.out.size(), 1u);
    EXPECT_EQ(stopped.out.begin()->first, "out/P101.png");
}

TEST(Jobs, OutOfRangeIsAnOptionError) {
    TempDir dir;
    dir.write("A.PI", pi_picture_file({}, noise(8, 4, 16, 1)));
    const RunResult unknown = run_kelvo(dir.path(), {"--no-such-option", "--check", "A"});
    for (const char* bad : {"--jobs=0", "--jobs=-0", "--jobs=65", "--jobs=", "--jobs=x", "--jobs=-1",
                            "--jobs=2x", "--wait=-1", "--wait=-"}) {
        SCOPED_TRACE(bad);
        const RunResult r = run_kelvo(dir.path(), {bad, "--check", "A"});
        EXPECT_EQ(r.status, 1);
        // An option error: nothing is checked.
        EXPECT_EQ(r.out.find("A.PI"), Bytes::npos);
        EXPECT_EQ(r.out.substr(0, 6), unknown.out.substr(0, 6));
    }
    // "-0" is 0: a wait of no time, and no number of jobs.
    for (const char* good : {"--jobs=1", "--jobs=64", "--wait=-0", "--wait=0"}) {
        const RunResult r = run_kelvo(dir.path(), {good, "--check", "A"});
        EXPECT_EQ(r.out, sjis("A.PI         : 完全です      4/4行\n"));
        EXPECT_EQ(r.status, 0);
    }
}

}  // namespace
}  // namespace kelvo::testing
