// Opening files and reading their first block ahead, on several threads,
// for a listing whose files sit on slow storage (a network share, a USB
// disk, a cold cache). Names go in one at a time and come out in the same
// order; at most WINDOW of them are open or being opened at once, so a run
// that stops early has opened nothing beyond them.
//
// Nothing is read ahead until opening turns out slow: from the first name
// on, each is opened and read when it is taken, on the caller's thread, as
// a program without threads would. Only once several opens have taken long
// do the threads start, and reading ahead stops again after a long run of
// fast ones. Where the files are in the page cache, handing them between
// threads would cost more than it saves.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/tree.h"

namespace kelvo::platform {

// How many files may be open or being opened ahead at once, and how many
// threads open them. Where the run may hold few descriptors (ulimit -n),
// the window is smaller: each file in it, and the folder a walk found it
// in, takes one, and the run keeps some for itself. A file a thread cannot
// open for want of descriptors is opened again in its turn, as reading one
// at a time would.
inline constexpr std::size_t READ_AHEAD_WINDOW = 64;
inline constexpr std::size_t READ_AHEAD_THREADS = 16;

// How much of a file is read with its open.
inline constexpr std::size_t READ_AHEAD_BLOCK = 4096;

// A file as it was opened: the file, or the errno of the open, and the
// first bytes already read of it. Only a regular file is read ahead (a
// FIFO's or a terminal's bytes are left to whoever reads it in its turn),
// so `first_block` may be empty where the file has more; reading goes on
// from the file's position. The bytes stay in the reader's slot, which is
// not used again before the next take(): a listing reads them by then, and
// no file's bytes are copied on the way.
struct OpenedAhead {
    SystemResult<File> opened;
    std::span<const std::uint8_t> first_block;
};

class ReadAhead {
public:
    ReadAhead();
    ~ReadAhead();  // waits for the opens under way and closes what was not taken
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // True while the threads read ahead; otherwise a name submitted is
    // opened only when it is taken, and one name at a time is enough.
    bool reading_ahead() const;
    // Another name may be submitted: fewer than the window are waiting.
    bool has_room() const;
    // How many names may be waiting at once.
    std::size_t window() const;
    // `place`, where given, is where a walk found the file: it is opened
    // through that folder (open_in_folder).
    void submit(const std::string& name, const std::optional<FileInFolder>& place);
    // The oldest name submitted and not taken yet, opened (and read ahead
    // where it is regular); waits for it if a thread is still at it.
    // There must be one. Its first block is there until the next take().
    OpenedAhead take();

private:
    struct Pool;
    std::unique_ptr<Pool> pool_;
};

}  // namespace kelvo::platform
