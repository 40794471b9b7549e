/*
 * Gives the tests picture files made from field lists, the text report that belongs to a Pi
 * header, temporary directories, and ways to run programs as child processes. detail_block works
 * from the same HeaderFields that pi_fields turns into a Pi header, so report and file agree.
 * run_kelvo, run_kelvo_on_prompt and run_kelvo_pausing all end in run_child, which forks, prepares
 * the child's descriptors, limits, user and environment, and then feeds and reads it from one poll
 * loop. A failed set-up step in the parent throws through fail, while the forked child can only
 * report by its exit status.
 */
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <iconv.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace kelvo::testing {

namespace {

// High byte first, as the Pi header has its words: 640 (0x0280) becomes 02 80.
void put_word_be(Bytes& out, std::uint16_t value) {
    out += static_cast<char>(value >> 8);
    out += static_cast<char>(value & 0xFF);
}

// Low byte first, as the MAG header has its words: 640 becomes 80 02.
void put_word_le(Bytes& out, std::uint16_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
}

// Reads errno, so it must be called before anything else can change it.
[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

// Three bytes a colour, in the order R, G, B. Bit 0 of the entry's number is blue, bit 1 red and
// bit 2 green; entries 0 to 7 use the level 0x70 and 8 to 15 use 0xF0, so entry 8 is black again.
Bytes sample_palette16() {
    const unsigned char steps[16][3] = {
        {0x00, 0x00, 0x00}, {0x00, 0x00, 0x70}, {0x70, 0x00, 0x00}, {0x70, 0x00, 0x70},
        {0x00, 0x70, 0x00}, {0x00, 0x70, 0x70}, {0x70, 0x70, 0x00}, {0x70, 0x70, 0x70},
        {0x00, 0x00, 0x00}, {0x00, 0x00, 0xf0}, {0xf0, 0x00, 0x00}, {0xf0, 0x00, 0xf0},
        {0x00, 0xf0, 0x00}, {0x00, 0xf0, 0xf0}, {0xf0, 0xf0, 0x00}, {0xf0, 0xf0, 0xf0}};
    Bytes palette;
    for (const auto& entry : steps) {
        for (unsigned char byte : entry) palette += static_cast<char>(byte);
    }
    return palette;
}

Bytes sample_palette256() {
    Bytes palette;
    // 256 colours of three bytes. The values wrap after 255, yet no two entries are alike: entry 0
    // is 00 01 02, entry 85 is FF 00 01.
    for (int i = 0; i < 768; ++i) palette += static_cast<char>(i & 0xFF);
    return palette;
}

// The five-byte machine information that detail_block reports as a start point: (16, 32) becomes
// 01 00 10 00 20.
Bytes start_point(std::uint16_t x, std::uint16_t y) {
    Bytes record(1, '\x01');
    put_word_be(record, x);
    put_word_be(record, y);
    return record;
}

// The comment runs to the 0x1A and the hidden comment to the zero byte, so their lengths are
// stored nowhere. A comment that holds a 0x1A itself ends early for a reader.
Bytes pi_header_bytes(const PiFields& f) {
    Bytes out = "Pi";
    out += f.comment;
    out += '\x1A';
    out += f.hidden;
    out += '\0';
    out += static_cast<char>(f.mode);
    out += static_cast<char>(f.ratio_v);
    out += static_cast<char>(f.ratio_h);
    out += static_cast<char>(f.planes);
    Bytes saver = f.saver;
    // The saver's name fills exactly four bytes: a shorter one gets spaces, a longer one is cut.
    saver.resize(4, ' ');
    out += saver;
    // A test can state a length that differs from the bytes that follow; without one the true
    // length is written.
    put_word_be(out, f.machine_info_length.value_or(static_cast<std::uint16_t>(f.machine_info.size())));
    out += f.machine_info;
    put_word_be(out, f.width);
    put_word_be(out, f.height);
    // Bit 0x80 of the mode means that no palette is stored, and one given in the fields is then
    // left out too. Otherwise a given palette goes in at whatever size it has, and plane counts
    // other than 4 and 8 get none by default.
    if ((f.mode & 0x80) == 0) {
        if (f.palette) {
            out += *f.palette;
        } else if (f.planes == 4) {
            out += sample_palette16();
        } else if (f.planes == 8) {
            out += sample_palette256();
        }
    }
    return out;
}

Bytes pi_file(const PiFields& fields) { return pi_header_bytes(fields) + fields.data; }

Bytes mag_file(const MagFields& f) {
    Bytes out = "MAKI02  ";
    Bytes machine = f.machine;
    machine.resize(4, ' ');
    out += machine;
    out += '\0';
    // A raw user field replaces both the 18 padded bytes and the space after them, so its length
    // can move everything that follows.
    if (f.raw_user) {
        out += *f.raw_user;
    } else {
        Bytes user = f.user;
        user.resize(18, ' ');
        out += user;
        out += ' ';
    }
    out += f.comment;
    out += static_cast<char>(f.comment_end);
    // From here to the palette the header has a fixed 32 bytes: 3 zeros, the mode, four coordinate
    // words and 20 zeros.
    out += Bytes(3, '\0');
    out += static_cast<char>(f.mode);
    put_word_le(out, f.start_x);
    put_word_le(out, f.start_y);
    put_word_le(out, f.end_x);
    put_word_le(out, f.end_y);
    out += Bytes(20, '\0');
    if (f.palette) {
        out += *f.palette;
    } else {
        // Bit 0x80 of the mode selects 256 colours here, so 768 palette bytes in place of 48. The
        // filler counts up in sevens and wraps: 0, 7, 14 for the first entry, 21, 28, 35 for the
        // second.
        const int entries = (f.mode & 0x80) ? 256 : 16;
        for (int i = 0; i < entries * 3; ++i) out += static_cast<char>((i * 7) & 0xFF);
    }
    out += "MAG-PICTURE";
    return out;
}

PiFields pi_fields(const HeaderFields& h) {
    PiFields f;
    // The user's name has no field of its own in a Pi header: it becomes a first comment line
    // "User:name". A name that is set but empty still writes that line.
    f.comment = h.user ? "User:" + *h.user + "\r\n" + h.comment : h.comment;
    f.hidden = h.hidden;
    f.mode = h.mode;
    // The file has one byte for each ratio, while detail_block prints the values of HeaderFields
    // unmasked.
    f.ratio_v = static_cast<std::uint8_t>(h.ratio_v & 0xFF);
    f.ratio_h = static_cast<std::uint8_t>(h.ratio_h & 0xFF);
    f.planes = h.planes;
    f.saver = h.saver;
    f.machine_info = h.machine_info;
    f.width = h.width;
    f.height = h.height;
    f.palette = h.palette;
    f.data = h.data;
    return f;
}

// Builds the header and measures it, so the size includes the comments and any palette but not the
// picture data.
int header_size(const HeaderFields& h) {
    return static_cast<int>(pi_header_bytes(pi_fields(h)).size());
}

namespace {

// Both pads count bytes, which match screen columns for Shift-JIS: a half-width kana is one byte,
// a kanji two. Text that is too long is kept whole and pushes the rest of its line to the right.
std::string pad_right(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

std::string pad_left(const std::string& text, std::size_t width) {
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

std::string number(long value) { return std::to_string(value); }

// Coordinates are signed: the bytes FF F0 give -16.
std::int16_t signed_word(unsigned char high, unsigned char low) {
    return static_cast<std::int16_t>((high << 8) | low);
}

std::string hex2(unsigned char byte) {
    const char digits[] = "0123456789abcdef";
    return {digits[byte >> 4], digits[byte & 15]};
}

}  // namespace

// Composes the report line by line in Shift-JIS. The label is given in UTF-8 and converted here,
// but the name, user, comment and hidden comment are added as the bytes they are.
Bytes detail_block(const std::string& label, const std::string& name, const HeaderFields& h,
                   std::optional<int> shown_size) {
    const Bytes& info = h.machine_info;
    const auto byte = [&info](std::size_t i) { return static_cast<unsigned char>(info[i]); };
    std::int16_t x = 0;
    std::int16_t y = 0;
    // Five or more bytes are read as a start point whatever the first byte says; the first byte
    // only decides the wording below. Shorter information leaves the start at (0,0).
    if (info.size() >= 5) {
        x = signed_word(byte(1), byte(2));
        y = signed_word(byte(3), byte(4));
    }
    // All four corner values are kept to signed 16 bits. A start of 16 with a width of 640 ends at
    // 655, while a width of 65535 is shown as -1.
    const auto width = static_cast<std::int16_t>(h.width);
    const auto height = static_cast<std::int16_t>(h.height);
    const auto right = static_cast<std::int16_t>(x + width - 1);
    const auto bottom = static_cast<std::int16_t>(y + height - 1);
    const std::string rectangle =
        "(" + number(x) + "," + number(y) + ")-(" + number(right) + "," + number(bottom) + ")";
    // Only exactly five bytes led by 0x01 count as a start point; anything else that is not empty
    // is called unknown.
    const char* kind = info.empty() ? "機種依存情報無し"
                       : (info.size() == 5 && byte(0) == 0x01) ? "始点情報有り"
                                                                : "未知の機種依存情報有り";
    // The name is shown up to its first zero byte; without one, find gives npos and the whole name
    // stays.
    const std::string saver = h.saver.substr(0, h.saver.find('\0'));

    Bytes out = pad_left(sjis(label), 6) + "  " + pad_right(name, 34) + " (" + sjis("ﾍｯﾀﾞｻｲｽﾞ") +
                pad_left(number(shown_size.value_or(header_size(h))), 3) + sjis("ﾊﾞｲﾄ)") + "\n";
    out += "    " + sjis("ｻｲｽﾞ:") + pad_left(number(width), 4) + "*" + pad_right(number(height), 4) +
           " " + pad_left(h.planes == 8 ? "256" : "16", 3) + sjis("色  ﾄﾞｯﾄ縦横比") +
           pad_left(number(h.ratio_v), 2) + ":" + pad_right(number(h.ratio_h), 2) + "  " +
           sjis("ｾｰﾊﾞ名:") + pad_right(saver, 4) + "\n";
    out += "    " + pad_right(rectangle, 21) + " " + sjis(kind) + "(" + number(static_cast<long>(info.size())) +
           sjis("ﾊﾞｲﾄ)") + "\n";
    const bool no_palette = (h.mode & 0x80) != 0;
    if (!no_palette && h.planes == 4) {
        // The loop below reads 48 bytes, so a palette given for a 4-plane header must have at
        // least that many.
        const Bytes palette = h.palette.value_or(sample_palette16());
        out += "    n:R G B ";
        for (std::size_t i = 0; i < 16; ++i) {
            // Only the low digit is shown: entry 10 is "0a" in hex2 and "a" here.
            out += "  " + hex2(static_cast<unsigned char>(i)).substr(1) + ":";
            for (std::size_t c = 0; c < 3; ++c) {
                if (c > 0) out += " ";
                out += hex2(static_cast<unsigned char>(palette[i * 3 + c]));
            }
            // Four colours to a line. The last one is left out because the line feed after the
            // loop ends its line.
            if (i % 4 == 3 && i != 15) out += "\n            ";
        }
        out += "\n";
    } else {
        out += "    " + sjis(no_palette ? "ﾃﾞﾌｫﾙﾄ･ﾊﾟﾚｯﾄ" : "ﾊﾟﾚｯﾄ情報あり") + "\n";
    }
    if (h.user) out += "    " + sjis("ユーザ名:") + *h.user + "\n";
    // A user without a comment still gets the comment line, with nothing after the colon; the "no
    // comment" text needs both to be missing.
    if (!h.comment.empty() || h.user) {
        out += "    " + sjis("コメント:") + h.comment + "\n";
    } else {
        out += "    " + sjis("コメント無し") + "\n";
    }
    if (!h.hidden.empty()) out += "    " + sjis("隠れコメント:") + h.hidden + "\n";
    out += "\n";
    return out;
}

TempDir::TempDir() {
    // mkdtemp writes the name it chose over the six X's, so the string must be one it can change.
    // The directory is open to its owner only, which is why runs as another user need a chmod
    // first.
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvo-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) fail("mkdtemp");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error codes keep a failed clean-up from throwing out of the destructor.
    std::error_code ignored;
    // Directories a test made read-only must be writable again to be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // chmod follows symbolic links, so a link to a directory is passed over; otherwise the
        // mode of something outside the tree could change.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            ::chmod(it->path().c_str(), 0755);
        }
    }
    std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(const std::string& name, const Bytes& bytes) const {
    std::ofstream out(*this / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) fail("write " + name);
}

Bytes TempDir::read(const std::string& name) const {
    std::ifstream in(*this / name, std::ios::binary);
    if (!in) fail("read " + name);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// lstat looks at the name itself, so a symbolic link whose target is gone still exists here.
bool TempDir::exists(const std::string& name) const {
    struct stat st {};
    return ::lstat((*this / name).c_str(), &st) == 0;
}

std::map<std::string, Bytes> TempDir::snapshot() const {
    std::map<std::string, Bytes> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_)) {
        // lexically: relative() would resolve a symbolic link to its target's name
        const std::string relative = entry.path().lexically_relative(path_).string();
        // Links are tested first because is_directory follows them: a link to a directory would
        // otherwise be recorded as "<dir>" and its target lost.
        if (entry.is_symlink()) {
            entries[relative] = "->" + std::filesystem::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            entries[relative] = "<dir>";
        } else {
            entries[relative] = read(relative);
        }
    }
    return entries;
}

// The lock belongs to this open file and ends when the destructor closes it. O_CLOEXEC keeps a
// program started meanwhile from holding it on.
HeldLock::HeldLock(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    EXPECT_GE(fd_, 0) << path;
    // LOCK_NB makes a lock that someone else holds a failed expectation instead of a test that
    // hangs.
    EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0) << path;
}

HeldLock::~HeldLock() {
    if (fd_ >= 0) ::close(fd_);
}

// Both are needed together: the first loads the shim, the second is what the shim reads to decide
// which calls fail.
std::vector<std::pair<std::string, std::string>> fault_env(const std::string& faults) {
    return {{"LD_PRELOAD", KELVO_FAULT_SHIM}, {"KELVO_TEST_FAULTS", faults}};
}

const std::string& kelvo_binary() {
    static const std::string path = KELVO_BINARY;
    return path;
}

namespace {

// A copy of the binary that any user may run: the build tree may lie below a
// directory that other users cannot enter. Made once per test process, in a
// directory removed when the process ends.
const std::string& unprivileged_binary() {
    // Must come before path, whose initializer puts the copy in this directory.
    static const TempDir place;
    static const std::string path = [] {
        const std::string copy = place / "kelvo";
        std::filesystem::copy_file(kelvo_binary(), copy);
        // Its message catalogues beside it, as the build has them.
        const std::filesystem::path catalogues =
            std::filesystem::path(kelvo_binary()).parent_path() / "locale";
        if (std::filesystem::is_directory(catalogues)) {
            std::filesystem::copy(catalogues, place / "locale",
                                  std::filesystem::copy_options::recursive);
            // Directories need the execute bit to be entered, files only need to be readable. The
            // root of the copied tree is not among the entries visited, so it gets its mode
            // separately.
            for (const auto& entry : std::filesystem::recursive_directory_iterator(place / "locale")) {
                ::chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
            }
            ::chmod((place / "locale").c_str(), 0755);
        }
        ::chmod(place.path().c_str(), 0755);
        ::chmod(copy.c_str(), 0755);
        return copy;
    }();
    return path;
}

}  // namespace

namespace {

// The descriptors the child's standard output goes to and the parent reads
// from (the parent's is -1 when nothing is read back).
struct OutputEnds {
    int child = -1;
    int parent = -1;
};

// Opens the pair for one output. O_CLOEXEC or FD_CLOEXEC on the ends keeps spare copies out of the
// program that is run; the copies dup2 makes on 1 and 2 do not carry the flag.
OutputEnds open_output(Stdout target) {
    int ends[2] = {-1, -1};
    switch (target) {
        case Stdout::pipe:
            if (::pipe2(ends, O_CLOEXEC) != 0) fail("pipe");
            return {ends[1], ends[0]};
        case Stdout::terminal: {
            int master = -1;
            int slave = -1;
            if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) fail("openpty");
            termios raw{};
            ::tcgetattr(slave, &raw);
            ::cfmakeraw(&raw);  // bytes pass unchanged, "\n" stays "\n"
            ::tcsetattr(slave, TCSANOW, &raw);
            ::fcntl(master, F_SETFD, FD_CLOEXEC);
            ::fcntl(slave, F_SETFD, FD_CLOEXEC);
            return {slave, master};
        }
        case Stdout::dev_full: {
            // Every write to /dev/full fails with ENOSPC, which gives a full disk on demand.
            const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
            if (fd < 0) fail("/dev/full");
            return {fd, -1};
        }
        case Stdout::closed:
            return {-1, -1};
        case Stdout::broken_pipe:
            if (::pipe2(ends, O_CLOEXEC) != 0) fail("pipe");
            ::close(ends[0]);
            // The reading end is closed before the child starts, so its first write already meets
            // a broken pipe.
            return {ends[1], -1};
    }
    return {-1, -1};
}

// Runs the binary; with on_prompt, standard input waits for the Y/N prompt.
RunResult run_child(const std::string& directory, const std::vector<std::string>& args,
                    const RunOptions& options, const std::function<void()>* on_prompt) {
    int in_pipe[2];
    if (::pipe2(in_pipe, O_CLOEXEC) != 0) fail("pipe");
    const OutputEnds out = open_output(options.stdout_to);
    const OutputEnds error_ends =
        open_output(options.stderr_terminal ? Stdout::terminal : Stdout::pipe);
    const int err_pipe[2] = {error_ends.parent, error_ends.child};
    std::vector<std::string> argv_storage = {"kelvo"};
    argv_storage.insert(argv_storage.end(), args.begin(), args.end());
    // These pointers lead into argv_storage, so they are taken only once it has all its strings;
    // adding one later could move them.
    std::vector<char*> argv;
    for (std::string& arg : argv_storage) argv.push_back(arg.data());
    argv.push_back(nullptr);

    // Chosen before the fork, so that the copy is made in the parent and kept for later runs.
    const std::string& binary = options.as_user ? unprivileged_binary() : kelvo_binary();
    const pid_t pid = ::fork();
    if (pid < 0) fail("fork");
    if (pid == 0) {
        ::dup2(in_pipe[0], 0);
        ::dup2(err_pipe[1], 2);
        // As a shell starts it: SIGPIPE with its usual effect.
        ::signal(SIGPIPE, SIG_DFL);
        // With Stdout::closed there is no end to give, and the child must not inherit the test's
        // own standard output instead.
        if (out.child >= 0) {
            ::dup2(out.child, 1);
        } else {
            ::close(1);
        }
        // Each step that fails before the program starts has its own status: 120 for the
        // directory, 121 for a limit, 122 for the user, 127 for execv.
        if (::chdir(directory.c_str()) != 0) ::_exit(120);
        // Ignoring SIGXFSZ lasts through execv, so a write past the limit fails with EFBIG instead
        // of killing the program.
        if (options.file_size_limit) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{*options.file_size_limit, *options.file_size_limit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(121);
        }
        if (options.open_files_limit) {
            const rlimit limit{*options.open_files_limit, *options.open_files_limit};
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(121);
        }
        if (options.as_user) {
            // The groups go first and the user last, because after setuid the process no longer
            // has the right to change the others.
            if (::setgroups(0, nullptr) != 0 || ::setgid(*options.as_user) != 0 ||
                ::setuid(*options.as_user) != 0) {
                ::_exit(122);
            }
        }
        // The open log is written by the shim too, so asking for it alone also loads the shim.
        if (!options.faults.empty() || !options.open_log.empty()) {
            ::setenv("LD_PRELOAD", KELVO_FAULT_SHIM, 1);
            ::setenv("KELVO_TEST_FAULTS", options.faults.c_str(), 1);
        }
        if (!options.open_log.empty()) ::setenv("KELVO_TEST_OPEN_LOG", options.open_log.c_str(), 1);
        // The runner's locale has no say: a test names the one it wants. By
        // default the messages are Japanese, the Shift-JIS side's texts (the
        // UTF-8 side shows them converted), and the characters are C's.
        for (const char* name : {"LC_ALL", "LC_CTYPE", "LANGUAGE"}) ::unsetenv(name);
        ::setenv("LANG", "C", 1);
        ::setenv("LC_MESSAGES", "ja_JP.UTF-8", 1);
        // Applied last, so a test's own values win over the locale and the shim settings above; an
        // entry without a value removes the variable.
        for (const auto& [name, value] : options.env) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        ::execv(binary.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in_pipe[0]);
    ::close(err_pipe[1]);
    // While the parent held this end open, reading the other would never come to an end after the
    // child exits.
    if (out.child >= 0) ::close(out.child);
    // Standard input is written while standard output and standard error
    // are read, so no side can block another.
    ::signal(SIGPIPE, SIG_IGN);
    std::size_t written = 0;
    // The prompt is looked for in both encodings, since the child may write either.
    const Bytes prompt = sjis("変更してよろしいですか(Y or N) ? ");
    const Bytes utf8_prompt = "変更してよろしいですか(Y or N) ? ";
    bool holding = on_prompt != nullptr;  // input waits for the prompt
    // With nothing to feed, the child meets the end of its input at its first read.
    if (!holding && options.input.empty()) {
        ::close(in_pipe[1]);
        in_pipe[1] = -1;
    }
    // The callback runs before any input is sent, so what it changes is in place while the program
    // still waits for its answer.
    const auto release_input = [&] {
        holding = false;
        (*on_prompt)();
        if (options.input.empty()) {
            ::close(in_pipe[1]);
            in_pipe[1] = -1;
        }
    };
    // Searches all the output so far, not just the last read, so a prompt split between two reads
    // is still found.
    const auto prompted = [&](const Bytes& text) {
        return text.find(prompt) != Bytes::npos || text.find(utf8_prompt) != Bytes::npos;
    };
    RunResult result;
    int out_fd = out.parent;
    int err_fd = err_pipe[0];
    char buffer[65536];
    // Reads what a descriptor has; at its end (or, for a terminal whose
    // other side is gone, EIO) it is closed and set to -1.
    const auto drain = [&](int& fd, Bytes& into) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
            return;
        }
        if (n < 0 && errno == EINTR) return;
        ::close(fd);
        fd = -1;
    };
    // Runs until both outputs have ended. An output that is not read back starts at -1 and is
    // never polled.
    while (out_fd >= 0 || err_fd >= 0) {
        if (holding && prompted(result.out)) release_input();
        std::vector<pollfd> fds;
        if (out_fd >= 0) fds.push_back({out_fd, POLLIN, 0});
        if (err_fd >= 0) fds.push_back({err_fd, POLLIN, 0});
        // The input pipe is left out while input is held; it would be writable at once and poll
        // would return without pause.
        const bool feeding = in_pipe[1] >= 0 && !holding;
        if (feeding) fds.push_back({in_pipe[1], POLLOUT, 0});
        // A program that waits for input without having shown the prompt
        // would wait for ever; it fails the test instead.
        const int ready = ::poll(fds.data(), fds.size(), holding ? 30000 : -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            fail("poll");
        }
        // The input is released after the failure is recorded, so that the child can go on and the
        // run can finish.
        if (ready == 0) {
            ADD_FAILURE() << "no Y/N prompt on standard output within 30 s";
            release_input();
            continue;
        }
        for (const pollfd& p : fds) {
            if (p.revents == 0) continue;
            if (p.fd == in_pipe[1]) {
                const ssize_t n = ::write(in_pipe[1], options.input.data() + written,
                                          options.input.size() - written);
                if (n > 0) written += static_cast<std::size_t>(n);
                // Closing the pipe tells the child that its input is over. A write error, such as
                // EPIPE when the child has closed its input, ends the feeding as well.
                if (n < 0 || written == options.input.size()) {
                    ::close(in_pipe[1]);
                    in_pipe[1] = -1;
                }
            } else if (p.fd == out_fd) {
                drain(out_fd, result.out);
            } else if (p.fd == err_fd) {
                drain(err_fd, result.err);
            }
        }
        // Without a standard output to watch, the prompt never shows: the
        // input is fed at once.
        if (holding && out_fd < 0) release_input();
    }
    // Still open when the child ended its outputs before taking all the input.
    if (in_pipe[1] >= 0) ::close(in_pipe[1]);
    int wait_status = 0;
    ::waitpid(pid, &wait_status, 0);
    // A death by signal is reported as a shell does: SIGPIPE, 13, gives 141.
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status)
                                           : 128 + WTERMSIG(wait_status);
    return result;
}

}  // namespace

// Tries to open a pseudo-terminal pair and returns the reason when that fails; nothing returned
// means that terminals work here.
std::optional<std::string> no_terminal() {
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        return std::string("no pseudo-terminal here (openpty: ") + std::strerror(errno) + ")";
    }
    ::close(master);
    ::close(slave);
    return std::nullopt;
}

// Only root can change to another user, so others are refused at once. For root it is tried out
// with a real run as NOBODY, and any status but 0, even from a failed set-up step, means no.
bool can_run_unprivileged() {
    if (::geteuid() != 0) return false;
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    RunOptions options;
    options.as_user = NOBODY;
    return run_kelvo(dir.path(), {"-?"}, options).status == 0;
}

// Standard output and standard error share one pipe, so the result has both in the order they were
// written. args must not be empty: its first entry is the program, looked up on the PATH after env
// is applied.
ProgramResult run_program(const std::vector<std::string>& args, const std::string& directory,
                          const std::vector<std::pair<std::string, std::optional<std::string>>>& env) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) fail("pipe");
    const pid_t pid = ::fork();
    if (pid < 0) fail("fork");
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        if (::chdir(directory.c_str()) != 0) ::_exit(126);
        for (const auto& [name, value] : env) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    ProgramResult result;
    char buffer[65536];
    // Reads to the end before waiting; a child with more output than the pipe holds would
    // otherwise block and never exit.
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

RunResult run_kelvo(const std::string& directory, const std::vector<std::string>& args,
                    const RunOptions& options) {
    return run_child(directory, args, options, nullptr);
}

RunResult run_kelvo_pausing(const TempDir& dir, const std::vector<std::string>& args,
                      const std::string& faults, const std::function<void()>& at_pause,
                      bool* paused) {
    // The marker has a directory of its own, so it never shows up in a snapshot of dir.
    TempDir marks;
    const std::string marker = marks / "paused";
    RunOptions options;
    options.faults = faults;
    options.env = {{"KELVO_TEST_PAUSE_FILE", marker}};
    *paused = false;
    // The shim creates the marker and waits until it is gone. This thread looks for it about every
    // millisecond, runs at_pause while the program stands still, and lets it go on by removing the
    // marker. at_pause must finish within the shim's minute.
    std::thread watcher([&] {
        for (int i = 0; i < 30000; ++i) {
            if (::access(marker.c_str(), F_OK) == 0) {
                *paused = true;
                at_pause();
                ::unlink(marker.c_str());
                return;
            }
            ::usleep(1000);
        }
    });
    RunResult r = run_kelvo(dir.path(), args, options);
    // When the faults name no pause that is reached, this waits until the watcher has made its
    // 30000 looks, and paused stays false.
    watcher.join();
    return r;
}

RunResult run_kelvo_on_prompt(const std::string& directory, const std::vector<std::string>& args,
                              const std::function<void()>& on_prompt, const RunOptions& options) {
    return run_child(directory, args, options, &on_prompt);
}

namespace {

// Throws when the text has a character the target cannot hold or bytes that are invalid in the
// source encoding.
Bytes convert(const char* to, const char* from, const std::string& text) {
    iconv_t converter = ::iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1)) fail("iconv_open");
    std::string in = text;
    // Three bytes for each input byte is the worst case: a half-width kana is one byte in CP932
    // and three in UTF-8.
    Bytes out(in.size() * 3 + 16, '\0');
    char* in_ptr = in.data();
    std::size_t in_left = in.size();
    char* out_ptr = out.data();
    std::size_t out_left = out.size();
    const std::size_t rc = ::iconv(converter, &in_ptr, &in_left, &out_ptr, &out_left);
    ::iconv_close(converter);
    if (rc == static_cast<std::size_t>(-1)) fail(std::string("iconv from ") + from + ": " + text);
    // Cuts off the part iconv left unused.
    out.resize(out.size() - out_left);
    return out;
}

}  // namespace

Bytes sjis(const std::string& utf8) { return convert("CP932", "UTF-8", utf8); }

std::string utf8(const Bytes& sjis_bytes) { return convert("UTF-8", "CP932", sjis_bytes); }

}  // namespace kelvo::testing
