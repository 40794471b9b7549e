// Test fixtures: Pi, MAG and RGB files built from their fields, scratch
// directories, and running the built kelvo binary the way a user does.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::testing {

using Bytes = std::string;  // raw bytes; std::string keeps comparisons readable

// The version Kelvo names itself by, as CMakeLists.txt sets it.
inline const std::string VERSION = KELVO_VERSION;
// The first line of the usage text, in UTF-8.
inline const std::string BANNER = "Kelvo v" + VERSION + " : Piファイルのヘッダ表示＆変更を行う";

// The fields of a Pi header, written in the Pi layout by pi_file().
struct PiFields {
    std::string comment;        // the whole comment, any "User:" line included
    std::string hidden;         // the hidden comment
    std::uint8_t mode = 0x00;   // bit 7 set: no palette stored
    std::uint8_t ratio_v = 0;
    std::uint8_t ratio_h = 0;
    std::uint8_t planes = 4;
    std::string saver = "TEST";  // exactly 4 bytes are written (padded with blanks)
    Bytes machine_info;          // written as stored, preceded by its length
    std::optional<std::uint16_t> machine_info_length;  // overrides the real length
    std::uint16_t width = 640;
    std::uint16_t height = 400;
    std::optional<Bytes> palette;  // default: a 16- or 256-entry test palette when bit 7 is clear
    Bytes data = "PICTURE-DATA";   // the bytes behind the header
};

// A 16-colour palette of 00/70/f0 steps, as in the README's detailed block.
Bytes sample_palette16();
// 256 entries whose bytes count up from 0.
Bytes sample_palette256();
// The 5-byte start point record.
Bytes start_point(std::uint16_t x, std::uint16_t y);

Bytes pi_file(const PiFields& fields);
// Only the header part of pi_file() (everything before `data`).
Bytes pi_header_bytes(const PiFields& fields);

struct MagFields {
    std::string machine = "PC98";
    std::string user = "TARO";     // padded with blanks to 18 bytes unless raw_user is set
    std::optional<Bytes> raw_user;  // the exact bytes from offset 13 up to the comment
    std::string comment = "hello";
    std::uint8_t comment_end = 0x1A;
    std::uint8_t mode = 0x00;  // bit 0: ratio 2:1, bit 7: 256 colours
    std::uint16_t start_x = 0, start_y = 0, end_x = 639, end_y = 399;
    std::optional<Bytes> palette;  // in file order (green, red, blue); default per mode
};

Bytes mag_file(const MagFields& fields);

// A Pi header as the edit tests describe it: the user name apart from the
// comment proper, and the dot ratio as the numbers the detailed block shows
// (a file gets their low 8 bits). pi_fields() writes the user line as the
// writer does: "User:", the name, CR LF.
struct HeaderFields {
    std::optional<std::string> user;
    std::string comment;  // the comment proper
    std::string hidden;
    std::uint8_t mode = 0x00;
    int ratio_v = 0;
    int ratio_h = 0;
    std::uint8_t planes = 4;
    std::string saver = "TEST";
    Bytes machine_info;
    std::uint16_t width = 640;
    std::uint16_t height = 400;
    std::optional<Bytes> palette;  // default as in PiFields
    Bytes data = "PICTURE-DATA";
};

PiFields pi_fields(const HeaderFields& fields);
// The header's size in bytes as written.
int header_size(const HeaderFields& fields);
// The detailed block of a header: label ("[FILE]", "変更前", "変更後", in
// UTF-8), the name as Kelvo shows it, and the size in the title (by default
// header_size()).
Bytes detail_block(const std::string& label, const std::string& name, const HeaderFields& fields,
                   std::optional<int> shown_size = std::nullopt);

// A scratch directory, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const Bytes& bytes) const;
    Bytes read(const std::string& name) const;
    bool exists(const std::string& name) const;
    // Every entry below the directory (relative name -> content, or "->target"
    // for symbolic links, "<dir>" for directories).
    std::map<std::string, Bytes> snapshot() const;

private:
    std::string path_;
};

struct RunResult {
    Bytes out;
    Bytes err;        // standard error
    int status = -1;  // exit status, or 128 + signal
};

// Where the program's standard output goes.
enum class Stdout {
    pipe,      // read back into RunResult::out
    terminal,  // a pseudo-terminal in raw mode, read back into RunResult::out
    dev_full,  // /dev/full: every write fails with ENOSPC
    closed,    // no descriptor 1 at all
    broken_pipe,  // a pipe whose reading end is closed: a write raises SIGPIPE
};

struct RunOptions {
    Bytes input;                            // standard input; closed after it
    std::optional<std::uint64_t> file_size_limit;  // RLIMIT_FSIZE in bytes, SIGXFSZ ignored
    std::optional<std::uint64_t> open_files_limit;  // RLIMIT_NOFILE: descriptors the run may hold
    std::optional<uid_t> as_user;           // drop to this uid and gid before exec
    // System calls made to fail, as tests/support/fault_shim.cpp lists them
    // ("fsync-eio", "copy-range-zero", "pread-eof", "sync-range-eio", "fchmod-eperm",
    // "link-eperm", "rename-temp-eio", "read-eio-after-4k", "pause-at-fsync:N",
    // comma-separated).
    std::string faults;
    // Where set, the fault shim appends the name of every file kelvo opens
    // to this file, one a line.
    std::string open_log;
    Stdout stdout_to = Stdout::pipe;
    // Standard error a pseudo-terminal of its own (raw mode, read back into
    // RunResult::err), as a user's shell gives it; otherwise a pipe.
    bool stderr_terminal = false;
    // Environment changes: a value sets the variable, nothing unsets it.
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
};

// Runs the kelvo binary in `directory` with the arguments (argv[0] is
// "kelvo").
RunResult run_kelvo(const std::string& directory, const std::vector<std::string>& args,
                    const RunOptions& options = {});

// Runs kelvo with the fault shim pausing as `faults` says ("pause-at-fsync:1",
// say); `at_pause` runs while it waits there, then it goes on. `*paused`
// says whether the pause came.
RunResult run_kelvo_pausing(const TempDir& dir, const std::vector<std::string>& args,
                            const std::string& faults, const std::function<void()>& at_pause,
                            bool* paused);

// Like run_kelvo, but standard input is held back until the Y/N prompt has
// appeared on standard output; then on_prompt runs (say, to change the
// directory under the waiting program) and options.input is fed. A prompt
// that has not appeared after 30 s fails the test, and the input is fed
// all the same, so that a program waiting unprompted cannot hang the run.
RunResult run_kelvo_on_prompt(const std::string& directory, const std::vector<std::string>& args,
                              const std::function<void()>& on_prompt,
                              const RunOptions& options = {});

// What a program wrote to standard output and standard error together, and
// how it ended.
struct ProgramResult {
    std::string output;
    int status = -1;  // exit status, or 128 + signal
};

// Runs argv[0] (looked up in PATH) in `directory`, with the environment
// changes (a value sets the variable, nothing unsets it), and collects
// everything it writes. Standard input is empty.
ProgramResult run_program(const std::vector<std::string>& args, const std::string& directory,
                          const std::vector<std::pair<std::string, std::optional<std::string>>>&
                              env = {});

// Texts written in UTF-8 in the tests, as the Shift-JIS bytes Kelvo prints.
Bytes sjis(const std::string& utf8);

// Shift-JIS bytes as UTF-8, to compare what Kelvo prints in UTF-8.
std::string utf8(const Bytes& sjis_bytes);

// The unprivileged user that tests run kelvo as (RunOptions::as_user).
inline constexpr uid_t NOBODY = 65534;

// True when kelvo can be run as NOBODY here: the tests run as root, and a
// copy of the binary that user may execute works.
bool can_run_unprivileged();

// Why no pseudo-terminal can be had here (openpty's error: a chroot without
// /dev/pts, say), or nothing when one can; tests of Stdout::terminal skip
// with the reason.
std::optional<std::string> no_terminal();

// Holds flock's exclusive lock on a file, as a running Kelvo holds it on
// the temporary file that is its turn with an image, until it goes.
class HeldLock {
public:
    explicit HeldLock(const std::string& path);
    ~HeldLock();
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

private:
    int fd_;
};

// The path of the built binary.
const std::string& kelvo_binary();

// The environment that preloads the fault shim with the faults named (for
// BackgroundOptions::env; RunOptions::faults does the same for run_kelvo).
std::vector<std::pair<std::string, std::string>> fault_env(const std::string& faults);

}  // namespace kelvo::testing
