// Saves of a 64 MiB image under fire, against the built program:
//
//   kill test   Saves of four kinds (through the temporary file with and
//               without "-b", with the header's size kept or changed, and in
//               place) are killed with SIGKILL at moments spread evenly over
//               a whole run, from its start to a little past its end, with an
//               older backup beside the image. After each kill B.PI holds the
//               complete old file or the complete new one, byte for byte, and
//               beside it stand only:
//                 - without "-b": B.BAK holding the older backup, or the old
//                   image, or no B.BAK (the older one removed, the old image
//                   not yet linked); once B.PI is new, B.BAK is the old image;
//                 - with "-b": the older B.BAK, or none (it goes after a save
//                   through the temporary file); in place, the older B.BAK;
//                 - B.$$$ of any content (the run's turn from its start,
//                   so after a save in place too);
//                 - B.B$$, the old image on its way to B.BAK (a link, or
//                   where links are missing a copy, perhaps unfinished):
//                   once B.PI is new, the old image is in B.BAK or there.
//               A fifth kind saves as on a file system without hard links
//               (the fault shim fails every link), so that the backup is a
//               copy. The run that follows a leftover B.$$$ or B.B$$ must
//               clear it and save. After every third kill, a link L.PI onto
//               B.BAK is edited: it is refused, and nothing changes.
//
//   pairs test  Two runs edit the same image at once (one sets the user
//               name, the other the saver name), with and without "-b", one
//               of the two killed now and then. The image is always a
//               complete file holding some set of the two edits; a run that
//               says 0 has its edit in the image, a run that says 1 changed
//               nothing, and a run prints nothing but the note that it waits
//               for the other. Every fourth pair runs without hard links;
//               in every third, the unprivileged user holds flock's lock on
//               B.PI (which it may read) all through, and that holds nobody
//               up; where a backup stands, a third run edits a link L.PI
//               onto B.BAK at the same time and is refused.
//
// Run as root, every other run is made as an unprivileged user, on the same
// image and directory.
//
// Usage: kelvo_save_stress KELVO [KILLS_PER_KIND [PAIRS [SEED]]]
// Prints the figures and ends with status 0 when nothing was lost.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/process.h"

#include <sys/file.h>

namespace {

using kelvo::testing::BackgroundOptions;
using kelvo::testing::BackgroundRun;
using kelvo::testing::output_of;
using kelvo::testing::start_kelvo;
using kelvo::testing::wait_for;
using Env = std::vector<std::pair<std::string, std::string>>;

namespace fs = std::filesystem;

constexpr std::size_t DATA_SIZE = std::size_t{64} << 20;
constexpr uid_t NOBODY = 65534;
constexpr int KILLED = 128 + SIGKILL;
const std::string PRIOR_BACKUP = "an older backup";

int failures = 0;

void fail(const std::string& what) {
    std::printf("FAILED: %s\n", what.c_str());
    ++failures;
}

double now() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void sleep_for(double seconds) {
    if (seconds <= 0) return;
    timespec t{static_cast<time_t>(seconds),
               static_cast<long>((seconds - static_cast<double>(static_cast<time_t>(seconds))) * 1e9)};
    while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

std::string read_file(const fs::path& path) {
    std::string bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    struct stat st {};
    if (::fstat(fd, &st) == 0) bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    ::close(fd);
    return bytes;
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Every entry of the directory, name -> content; the content of a
// temporary file, which may be anything, is not read.
std::map<std::string, std::string> entries(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name == "L.PI") continue;  // the link onto a side file, when planted
        files[name] = name.ends_with(".$$$") ? "" : read_file(entry.path());
    }
    return files;
}

// A Pi header with no palette: "Pi", a comment, 0x1A, 0x00, mode, ratios,
// planes, saver, no machine information, width and height.
std::string first_header() {
    std::string h = "Pi";
    h += "stress";
    h += '\x1a';
    h += '\0';
    h += std::string("\x80\x00\x00\x04", 4);
    h += "TEST";
    h += std::string("\x00\x00", 2);
    h += std::string("\x02\x80\x01\x90", 4);
    return h;
}

std::string picture_data() {
    std::string data(DATA_SIZE, '\0');
    std::mt19937 random(12345);
    for (std::size_t i = 0; i + 4 <= data.size(); i += 4) {
        const std::uint32_t word = random();
        std::memcpy(&data[i], &word, 4);
    }
    return data;
}

struct Setup {
    std::string kelvo;     // the program under test
    fs::path scratch;      // everything lives below
    fs::path image_dir;    // holds B.PI
    fs::path reference;    // small copies for the expected headers
    fs::path logs;
    std::string data;      // the picture data, never changed
    bool unprivileged_too = false;
    std::mt19937 random;
    Env no_links;  // preloads the fault shim so that every link fails
};

int run_to_end(Setup& s, const fs::path& dir, const std::vector<std::string>& args,
               std::string* output = nullptr, bool as_nobody = false, const Env& env = {}) {
    BackgroundOptions options;
    if (as_nobody) options.as_user = NOBODY;
    options.env = env;
    BackgroundRun run = start_kelvo(s.kelvo, dir.string(), args, (s.logs / "sync").string(), options);
    const int status = wait_for(run);
    if (output != nullptr) *output = output_of(run);
    return status;
}

// The header a save with `args` makes of `header`, from a small copy.
std::string header_after(Setup& s, const std::string& header, const std::vector<std::string>& args) {
    write_file(s.reference / "R.PI", header + "DATA");
    std::vector<std::string> all = {"-z0", "-b"};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back("R");
    if (run_to_end(s, s.reference, all) != 0) fail("reference save " + args.back());
    const std::string saved = read_file(s.reference / "R.PI");
    return saved.substr(0, saved.size() - 4);
}

// The header of a complete image, or "" when the bytes are no complete
// image: its tail must be the picture data, byte for byte.
std::string header_of(const Setup& s, const std::string& bytes) {
    if (bytes.size() < s.data.size()) return "";
    const std::size_t header_size = bytes.size() - s.data.size();
    if (bytes.compare(header_size, std::string::npos, s.data) != 0) return "";
    return bytes.substr(0, header_size);
}

void own_by_nobody(const Setup& s, const fs::path& path) {
    if (s.unprivileged_too) {
        if (::chown(path.c_str(), NOBODY, NOBODY) != 0) fail("chown " + path.string());
        ::chmod(path.c_str(), 0666);
    }
}

std::string image_path(const Setup& s) { return (s.image_dir / "B.PI").string(); }

// ------------------------------------------------------------ kill test

struct Kind {
    const char* title;
    bool no_backup;
    bool same_size;
    bool no_links = false;  // as on vfat: the backup is a copy
};

const Env& env_of(const Setup& s, const Kind& kind) {
    static const Env none;
    return kind.no_links ? s.no_links : none;
}

// A process of the unprivileged user holding flock's lock on a file it may
// only read, until stopped.
struct ReaderLock {
    pid_t pid = -1;
    explicit ReaderLock(const fs::path& path) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            if (::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) ::_exit(1);
            const int fd = ::open(path.c_str(), O_RDONLY);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
            if (::write(ready[1], "y", 1) != 1) ::_exit(1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char taken = 'n';
        if (::read(ready[0], &taken, 1) != 1 || taken != 'y') fail("the reader took no lock");
        ::close(ready[0]);
    }
    ~ReaderLock() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    ReaderLock(const ReaderLock&) = delete;
    ReaderLock& operator=(const ReaderLock&) = delete;
};

// The note of a run that waits for another, behind the image's name.
const std::string WAITING_TAIL =
    " \x82\xcd\x95\xca\x82\xcc Kelvo \x82\xaa\x8eg\x82\xc1\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81"
    "B\x8fI\x82\xed\x82\xe9\x82\xcc\x82\xf0 60 \x95" "b\x82\xdc\x82\xc5\x91\xd2\x82\xbf\x82\xdc\x82\xb7\n";

const std::string SIDE_REFUSED =
    "L.PI \x82\xcd B.BAK \x82\xc6\x93\xaf\x82\xb6\x83t\x83@\x83"
    "C\x83\x8b\x82\xc8\x82\xcc\x82\xc5\x95\xcf\x8dX\x82\xb5\x82\xdc\x82\xb9\x82\xf1\n";

// L.PI, a link onto B.BAK, edited: refused, and nothing changes.
void edit_link_onto_backup(Setup& s, const std::string& where) {
    if (!fs::exists(s.image_dir / "B.BAK")) return;
    const auto before = entries(s.image_dir);
    fs::create_symlink("B.BAK", s.image_dir / "L.PI");
    std::string output;
    const int status = run_to_end(s, s.image_dir, {"-z0", "-uLINK", "l"}, &output);
    fs::remove(s.image_dir / "L.PI");
    if (status != 1 || output != SIDE_REFUSED) {
        fail(where + ": an edit of a link onto B.BAK ends with " + std::to_string(status) + ": " +
             output);
    }
    if (entries(s.image_dir) != before) fail(where + ": an edit of a link onto B.BAK changed files");
}

struct Edit {
    std::vector<std::string> args;  // without the file name
    std::string header;             // what it makes of the image's header
};

// The edit of trial k: a new saver name (the header keeps its size) or a
// new user name of another length than the one there (a new size).
Edit plan_edit(Setup& s, const Kind& kind, int k, char tag, const std::string& header) {
    for (std::size_t extra = 0;; ++extra) {
        Edit edit;
        edit.args = {"-z0"};
        if (kind.no_backup) edit.args.push_back("-b");
        if (kind.same_size) {
            char saver[8];
            std::snprintf(saver, sizeof saver, "%c%03d", tag, k % 1000);
            edit.args.push_back(std::string("-i") + saver);
        } else {
            edit.args.push_back("-u" + std::string(1 + extra, tag) + std::to_string(k));
        }
        edit.header = header_after(s, header, {edit.args.back()});
        if (kind.same_size || edit.header.size() != header.size()) return edit;
    }
}

// A whole save of this kind, start to end: the longest of three.
double time_a_save(Setup& s, const Kind& kind) {
    std::vector<double> times;
    for (int i = 0; i < 3; ++i) {
        const std::string header = header_of(s, read_file(image_path(s)));
        std::vector<std::string> args = plan_edit(s, kind, i, 'T', header).args;
        args.push_back("b");
        const double started = now();
        if (run_to_end(s, s.image_dir, args, nullptr, false, env_of(s, kind)) != 0) {
            fail(std::string("timed save, ") + kind.title);
        }
        times.push_back(now() - started);
    }
    return *std::max_element(times.begin(), times.end());
}

struct KillFigures {
    int kills = 0;
    int old_kept = 0;
    int new_saved = 0;
    int finished_first = 0;
    int leftovers = 0;
};

void kill_trial(Setup& s, const Kind& kind, int k, int count, double save_time,
                KillFigures& figures) {
    const std::string where = std::string(kind.title) + ", kill " + std::to_string(k);
    const std::string old_image = read_file(image_path(s));
    const std::string old_header = header_of(s, old_image);
    if (old_header.empty()) {
        fail(where + ": the image is not whole before the kill");
        return;
    }
    const Edit edit = plan_edit(s, kind, k, 'K', old_header);
    std::vector<std::string> args = edit.args;
    const std::string& new_header = edit.header;
    write_file(s.image_dir / "B.BAK", PRIOR_BACKUP);
    args.push_back("b");

    // Moments spread evenly from the start of the run to 30 % past its end.
    std::uniform_real_distribution<double> jitter(0.0, 1.0);
    const double delay = (k + jitter(s.random)) / count * save_time * 1.3;
    BackgroundOptions options;
    if (s.unprivileged_too && k % 2 == 1) options.as_user = NOBODY;
    options.env = env_of(s, kind);
    BackgroundRun run =
        start_kelvo(s.kelvo, s.image_dir.string(), args, (s.logs / "killed").string(), options);
    sleep_for(delay);
    ::kill(run.pid, SIGKILL);
    const int status = wait_for(run);
    ++figures.kills;

    std::map<std::string, std::string> files = entries(s.image_dir);
    const std::string image = files.count("B.PI") ? files["B.PI"] : "<missing>";
    const std::string header = header_of(s, image);
    const bool is_new = header == new_header;
    if (header != old_header && !is_new) {
        fail(where + ": the image is neither the old nor the new file (" +
             std::to_string(image.size()) + " bytes)");
    }
    if (is_new && header != old_header) ++figures.new_saved;
    if (!is_new) ++figures.old_kept;
    if (status == 0) {
        ++figures.finished_first;
        if (!is_new) fail(where + ": status 0, yet the edit is not saved");
    } else if (status != KILLED) {
        fail(where + ": status " + std::to_string(status));
    }
    for (const auto& [name, bytes] : files) {
        if (name == "B.PI") continue;
        if (name == "B.$$$") {
            if (status == 0) fail(where + ": a finished save left B.$$$");
            continue;
        }
        if (name == "B.B$$") {
            if (status == 0) fail(where + ": a finished save left B.B$$");
            if (kind.no_backup) fail(where + ": a save without backup staged one");
            const bool whole = bytes == old_image;
            if (!whole && !(kind.no_links && old_image.compare(0, bytes.size(), bytes) == 0)) {
                fail(where + ": B.B$$ is no part of the old image");
            }
            continue;
        }
        if (name == "B.BAK") {
            const bool old_backup = bytes == old_image;
            if (bytes != PRIOR_BACKUP && !(old_backup && !kind.no_backup)) {
                fail(where + ": B.BAK is neither the older backup nor the old image");
            }
            if (!kind.no_backup && is_new && header != old_header && !old_backup &&
                files["B.B$$"] != old_image) {
                fail(where + ": the new image stands without the old one as its backup");
            }
            continue;
        }
        fail(where + ": " + name + " stands beside the image");
    }
    if (!kind.no_backup && is_new && header != old_header && !files.count("B.BAK") &&
        !files.count("B.B$$")) {
        fail(where + ": the new image stands without a backup");
    }
    if (kind.no_backup && status == 0 && files.count("B.BAK") && !kind.same_size) {
        fail(where + ": -b left a backup");
    }
    if (kind.no_backup && kind.same_size && files["B.BAK"] != PRIOR_BACKUP) {
        fail(where + ": a change in place touched the backup");
    }

    // The next run copes with what the kill left: it clears a leftover
    // B.$$$ or B.B$$ and saves.
    if (files.count("B.$$$") || files.count("B.B$$")) {
        ++figures.leftovers;
        std::string output;
        const int rerun = run_to_end(s, s.image_dir, args, &output, options.as_user.has_value(),
                                     options.env);
        if (rerun != 0 || !output.empty()) {
            fail(where + ": the run after the kill ends with " + std::to_string(rerun) + ": " +
                 output);
        }
        if (header_of(s, read_file(image_path(s))) != new_header) {
            fail(where + ": the run after the kill did not save");
        }
        if (fs::exists(s.image_dir / "B.$$$")) fail(where + ": B.$$$ is still there");
        if (fs::exists(s.image_dir / "B.B$$")) fail(where + ": B.B$$ is still there");
    }
    if (k % 3 == 0) edit_link_onto_backup(s, where);
}

void kill_test(Setup& s, int kills_per_kind) {
    const std::vector<Kind> kinds = {
        {"through the temporary file, new size", false, false},
        {"through the temporary file, same size", false, true},
        {"through the temporary file, -b, new size", true, false},
        {"in place, -b", true, true},
        {"without hard links, new size", false, false, true},
    };
    for (const Kind& kind : kinds) {
        const double started = now();
        const double save_time = time_a_save(s, kind);
        KillFigures figures;
        for (int k = 0; k < kills_per_kind; ++k) kill_trial(s, kind, k, kills_per_kind, save_time, figures);
        std::printf(
            "kill test, %-42s %d kills over %.0f ms: old file kept %d, new file saved %d "
            "(%d runs done before the kill), %d leftovers cleared by the next run "
            "(%.1f s)\n",
            kind.title, figures.kills, save_time * 1000, figures.old_kept, figures.new_saved,
            figures.finished_first, figures.leftovers, now() - started);
    }
}

// ----------------------------------------------------------- pairs test

struct PairFigures {
    int pairs = 0;
    int both_saved = 0;
    int killed = 0;
    int waited = 0;
    int reader_locks = 0;
    int side_links = 0;
    int without_links = 0;
};

bool has_user_edit(const std::string& header, const std::string& with_a,
                   const std::string& with_ab) {
    return header == with_a || header == with_ab;
}

void pair_trial(Setup& s, int p, double save_time, PairFigures& figures) {
    const bool no_backup = p % 2 == 1;
    const std::string where = "pair " + std::to_string(p) + (no_backup ? " (-b)" : "");
    const std::string h0 = header_of(s, read_file(image_path(s)));
    if (h0.empty()) {
        fail(where + ": the image is not whole before the pair");
        return;
    }
    // A pair with a backup has a link onto it edited beside it; a copy of
    // the image serves where a -b pair removed the backup.
    if (!no_backup && !fs::exists(s.image_dir / "B.BAK")) {
        fs::copy_file(image_path(s), s.image_dir / "B.BAK");
        own_by_nobody(s, s.image_dir / "B.BAK");
    }
    const bool had_backup = fs::exists(s.image_dir / "B.BAK");
    const std::string backup_before = had_backup ? read_file(s.image_dir / "B.BAK") : "";
    const std::vector<std::string> a_edit = {"-u" + std::string(static_cast<std::size_t>(1 + p % 3), 'A') +
                                             std::to_string(p)};
    char saver[8];
    std::snprintf(saver, sizeof saver, "P%03d", p % 1000);
    const std::vector<std::string> b_edit = {std::string("-i") + saver};
    const std::string ha = header_after(s, h0, a_edit);
    const std::string hb = header_after(s, h0, b_edit);
    const std::string hab = header_after(s, ha, b_edit);
    if (header_after(s, hb, a_edit) != hab) fail(where + ": the two edits do not commute");

    const auto args_of = [&](const std::vector<std::string>& edit) {
        std::vector<std::string> args = {"-z0"};
        if (no_backup) args.push_back("-b");
        args.insert(args.end(), edit.begin(), edit.end());
        args.push_back("b");
        return args;
    };
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const bool b_first = unit(s.random) < 0.5;
    const double gap = unit(s.random) * save_time * 0.5;
    const bool kill_one = p % 2 == 0;
    const bool kill_a = unit(s.random) < 0.5;
    // The first to start saves first; the second waits for it, then saves.
    const bool kill_second = kill_a == b_first;
    const double kill_at = unit(s.random) * save_time * (kill_second ? 1.4 : 0.7);

    BackgroundOptions root;
    BackgroundOptions other;
    if (s.unprivileged_too && p % 3 == 1) other.as_user = NOBODY;
    if (p % 4 == 2) {
        root.env = other.env = s.no_links;
        ++figures.without_links;
    }
    std::optional<ReaderLock> reader;
    if (s.unprivileged_too && p % 3 == 0) {
        reader.emplace(image_path(s));
        ++figures.reader_locks;
    }
    const bool side_link = had_backup && !no_backup;
    if (side_link) fs::create_symlink("B.BAK", s.image_dir / "L.PI");
    BackgroundRun first = start_kelvo(s.kelvo, s.image_dir.string(),
                                      args_of(b_first ? b_edit : a_edit),
                                      (s.logs / "first").string(), root);
    sleep_for(gap);
    BackgroundRun second = start_kelvo(s.kelvo, s.image_dir.string(),
                                       args_of(b_first ? a_edit : b_edit),
                                       (s.logs / "second").string(), other);
    std::optional<BackgroundRun> linked;
    if (side_link) {
        linked = start_kelvo(s.kelvo, s.image_dir.string(), {"-z0", "-uLINK", "l"},
                             (s.logs / "linked").string());
    }
    BackgroundRun& a = b_first ? second : first;
    BackgroundRun& b = b_first ? first : second;
    if (kill_one) {
        sleep_for(kill_at);
        ::kill((kill_a ? a : b).pid, SIGKILL);
    }
    const std::string a_output_name = a.output_path;
    const std::string b_output_name = b.output_path;
    const int a_status = wait_for(a);
    const int b_status = wait_for(b);
    reader.reset();
    if (linked) {
        const int status = wait_for(*linked);
        const std::string output = output_of(*linked);
        fs::remove(s.image_dir / "L.PI");
        ++figures.side_links;
        // It may meet the backup name as the pair replaces it, and then waits
        // its turn before it finds it again.
        const bool refused = output == SIDE_REFUSED || output == "L.PI" + WAITING_TAIL + SIDE_REFUSED;
        if (status != 1 || !refused) {
            fail(where + ": the edit of a link onto B.BAK ends with " + std::to_string(status) +
                 ": " + output);
        }
    }
    const std::string a_output = read_file(a_output_name);
    const std::string b_output = read_file(b_output_name);
    ++figures.pairs;
    if (a_status == KILLED || b_status == KILLED) ++figures.killed;
    if (a_status == 0 && b_status == 0) ++figures.both_saved;

    const std::string header = header_of(s, read_file(image_path(s)));
    const std::set<std::string> allowed = {h0, ha, hb, hab};
    if (header.empty() || !allowed.count(header)) {
        fail(where + ": the image is no complete file with some of the edits");
        return;
    }
    const bool a_in = has_user_edit(header, ha, hab);
    const bool b_in = header == hb || header == hab;
    if (a_status == 0 && !a_in) fail(where + ": the user name run says 0, its edit is lost");
    if (a_status == 1 && a_in) fail(where + ": the user name run says 1, yet its edit is in");
    if (b_status == 0 && !b_in) fail(where + ": the saver name run says 0, its edit is lost");
    if (b_status == 1 && b_in) fail(where + ": the saver name run says 1, yet its edit is in");
    for (const int status : {a_status, b_status}) {
        if (status != 0 && status != 1 && status != KILLED) {
            fail(where + ": status " + std::to_string(status));
        }
    }
    // Nothing but the note of a run that waits for the other.
    for (const auto& [status, output] : {std::pair{a_status, a_output}, std::pair{b_status, b_output}}) {
        if (status == KILLED) continue;
        if (output.empty()) continue;
        if (output == "B.PI" + WAITING_TAIL) {
            ++figures.waited;
            continue;
        }
        fail(where + ": unexpected output (status " + std::to_string(status) + "): " + output);
    }
    const std::map<std::string, std::string> files = entries(s.image_dir);
    for (const auto& [name, bytes] : files) {
        if (name == "B.PI") continue;
        if (name == "B.BAK") {
            // With -b the backup is left alone (in place) or removed; else it
            // is the complete file that one of the two saves replaced.
            const std::string backup = header_of(s, bytes);
            const bool earlier_file = backup != hab && allowed.count(backup) > 0;
            if (no_backup ? !(had_backup && bytes == backup_before) : !earlier_file) {
                fail(where + ": B.BAK is no complete earlier file");
            }
            continue;
        }
        const bool leftover = name == "B.$$$" || name == "B.B$$";
        if (leftover && (a_status == KILLED || b_status == KILLED)) continue;
        fail(where + ": " + name + " stands beside the image");
    }
    // A leftover of a killed run is cleared by the next pair.
}

void pairs_test(Setup& s, int pairs) {
    const double started = now();
    const Kind timed = {"", false, false};
    const double save_time = time_a_save(s, timed);
    PairFigures figures;
    for (int p = 0; p < pairs; ++p) pair_trial(s, p, save_time, figures);
    // Whatever the last kill left, one more run copes with it.
    std::string output;
    if (run_to_end(s, s.image_dir, {"-z0", "-uLAST", "b"}, &output) != 0 || !output.empty() ||
        fs::exists(s.image_dir / "B.$$$") || fs::exists(s.image_dir / "B.B$$")) {
        fail("the run after the last pair: " + output);
    }
    std::printf(
        "pairs test: %d pairs (half with -b, %d without hard links, %d beside another user's "
        "lock on the image, %d beside an edit of a link onto B.BAK), %d with one run killed, "
        "%d with both runs saved, %d runs waited for the other, nothing lost (%.1f s)\n",
        figures.pairs, figures.without_links, figures.reader_locks, figures.side_links,
        figures.killed, figures.both_saved, figures.waited, now() - started);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s KELVO [KILLS_PER_KIND [PAIRS [SEED]]]\n", argv[0]);
        return 2;
    }
    const int kills_per_kind = argc > 2 ? std::atoi(argv[2]) : 20;
    const int pairs = argc > 3 ? std::atoi(argv[3]) : 20;
    const unsigned seed = argc > 4 ? static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10))
                                   : static_cast<unsigned>(::time(nullptr));
    std::printf("seed %u\n", seed);

    Setup s;
    s.random.seed(seed);
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                          "/kelvo-stress-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    s.scratch = pattern;
    s.image_dir = s.scratch / "images";
    s.reference = s.scratch / "reference";
    s.logs = s.scratch / "logs";
    fs::create_directories(s.image_dir);
    fs::create_directories(s.reference);
    fs::create_directories(s.logs);
    s.unprivileged_too = ::geteuid() == 0;
    if (s.unprivileged_too) {
        // A copy of the program that the unprivileged user may run, and a
        // directory and image open to both users.
        fs::create_directories(s.scratch / "bin");
        s.kelvo = (s.scratch / "bin" / "kelvo").string();
        fs::copy_file(argv[1], s.kelvo);
        ::chmod(s.scratch.c_str(), 0755);
        ::chmod((s.scratch / "bin").c_str(), 0755);
        ::chmod(s.kelvo.c_str(), 0755);
        ::chmod(s.image_dir.c_str(), 0777);
        ::chmod(s.reference.c_str(), 0777);
        ::chmod(s.logs.c_str(), 0777);
    } else {
        s.kelvo = fs::absolute(argv[1]).string();
    }
    // The fault shim, where the unprivileged user may load it too.
    const fs::path shim = s.scratch / "bin" / "fault_shim.so";
    fs::create_directories(shim.parent_path());
    fs::copy_file(KELVO_FAULT_SHIM, shim, fs::copy_options::overwrite_existing);
    ::chmod(shim.c_str(), 0755);
    s.no_links = {{"LD_PRELOAD", shim.string()}, {"KELVO_TEST_FAULTS", "link-eperm"}};
    s.data = picture_data();
    write_file(image_path(s), first_header() + s.data);
    own_by_nobody(s, image_path(s));
    std::printf("image of %zu MiB in %s%s\n", DATA_SIZE >> 20, s.image_dir.c_str(),
                s.unprivileged_too ? ", every other run as uid 65534" : "");

    kill_test(s, kills_per_kind);
    pairs_test(s, pairs);

    fs::remove_all(s.scratch);
    if (failures > 0) {
        std::printf("%d failures (seed %u)\n", failures, seed);
        return 1;
    }
    std::printf("nothing lost\n");
    return 0;
}
