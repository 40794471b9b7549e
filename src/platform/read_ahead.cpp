#include "platform/read_ahead.h"

#include <algorithm>  // min
#include <cerrno>     // EMFILE, ENFILE
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/descriptors.h"
#include "platform/signals.h"

namespace kelvo::platform {

namespace {

using Clock = std::chrono::steady_clock;

// An open and first read that take longer than this did not come from the
// page cache, which answers in a few microseconds.
constexpr Clock::duration SLOW_OPEN = std::chrono::microseconds(30);
// Reading ahead starts after this many slow files, if they are not lost
// among fast ones (at least one in SLOW_SHARE)...
constexpr std::size_t SLOW_TO_START = 3;
constexpr std::size_t SLOW_SHARE = 4;
// ...and stops after this many fast ones in a row: handing files between
// threads costs more than opening a cached file.
constexpr std::size_t FAST_TO_STOP = 128;

// Descriptors the run keeps for itself beside the window: its output, a
// list of names, the folders of a walk on the way down, a library's file.
constexpr std::size_t DESCRIPTORS_KEPT = 8;
// Each file of the window, and the folder a walk found it in.
constexpr std::size_t DESCRIPTORS_PER_FILE = 2;

// The window the descriptors left allow, READ_AHEAD_WINDOW at most.
std::size_t window_by_descriptors() {
    const std::optional<std::size_t> left = descriptors_left();
    if (!left) return READ_AHEAD_WINDOW;
    if (*left <= DESCRIPTORS_KEPT) return 0;
    return std::min(READ_AHEAD_WINDOW, (*left - DESCRIPTORS_KEPT) / DESCRIPTORS_PER_FILE);
}

bool out_of_descriptors(int error) { return error == EMFILE || error == ENFILE; }

enum class SlotState { queued, working, done };

struct Slot {
    // Provided, so that a ring of slots is not zeroed when it is made: a
    // block is only looked at as far as it was read.
    Slot() {}

    std::string name;
    std::optional<FileInFolder> place;
    std::optional<SystemResult<File>> opened;  // empty until opened
    // Only the first `count` bytes are ever read; the file's OpenedAhead
    // looks at them until the next take, and the slot is not used again
    // before then (the ring has one slot more than the window).
    std::array<std::uint8_t, READ_AHEAD_BLOCK> block;
    std::size_t count = 0;
    bool slow = false;  // the open and read took longer than SLOW_OPEN
    SlotState state = SlotState::done;
};

// Opens the slot's file and reads its first block, and notes whether that
// was slow; `any_kind` reads whatever the file is, otherwise only a
// regular file is read.
void open_and_read(Slot& slot, bool any_kind) {
    const Clock::time_point start = Clock::now();
    slot.opened = slot.place ? open_in_folder(*slot.place) : open_for_reading(slot.name);
    slot.count = 0;
    if (SystemResult<File>& opened = *slot.opened) {
        const std::optional<FileStatus> status = any_kind ? std::nullopt : opened->status();
        if (any_kind || (status && status->regular())) {
            if (const SystemResult<std::size_t> got = opened->read(slot.block)) slot.count = *got;
        }
    }
    slot.slow = Clock::now() - start > SLOW_OPEN;
}

}  // namespace

struct ReadAhead::Pool {
    Pool() : slots(READ_AHEAD_WINDOW + 1) {}
    ~Pool();

    std::size_t at(std::size_t offset) const { return (head + offset) % slots.size(); }
    void start_threads();
    void work();
    void open_in_turn(Slot& slot);
    void note_speed(bool slow_one);
    // The slots are shared only once threads run; until then taking the
    // mutex for every file would be pure cost.
    std::unique_lock<std::mutex> guard() {
        return threads.empty() ? std::unique_lock<std::mutex>() : std::unique_lock(mutex);
    }

    // A ring: `head` is the oldest slot not taken, `waiting` slots follow
    // it. The slot taken last stays as it is until the next take, since
    // its block is still being read; the ring has one slot more than the
    // window for it.
    std::vector<Slot> slots;
    std::size_t head = 0;
    std::size_t waiting = 0;
    // Threads take the queued slots oldest first, so those are the ones
    // from `head + claimed` on.
    std::size_t claimed = 0;

    std::mutex mutex;  // guards the slots' states, `ahead` and what follows
    std::condition_variable work_ready;
    std::condition_variable slot_done;
    bool ahead = false;  // the threads take queued slots; only the taker changes it
    bool stopping = false;
    bool taker_waiting = false;
    std::vector<std::thread> threads;

    // How many slots may be waiting; set when the threads start.
    std::size_t window = READ_AHEAD_WINDOW;

    // The taker's: files taken since reading ahead last stopped, the slow
    // ones among them, and the fast ones in a row while reading ahead.
    std::size_t taken = 0;
    std::size_t slow = 0;
    std::size_t fast_in_a_row = 0;
    bool tried_threads = false;
};

ReadAhead::Pool::~Pool() {
    {
        const std::lock_guard lock(mutex);
        stopping = true;
    }
    work_ready.notify_all();
    for (std::thread& thread : threads) thread.join();
}

void ReadAhead::Pool::start_threads() {
    tried_threads = true;
    window = window_by_descriptors();
    // Too few descriptors to hold files open ahead: each is opened in its turn.
    if (window < 2) return;
    const std::size_t wanted = std::min(READ_AHEAD_THREADS, window);
    const SignalsBlockedForNewThreads blocked;
    try {
        threads.reserve(wanted);
        while (threads.size() < wanted) threads.emplace_back([this] { work(); });
    } catch (const std::exception&) {
        // No more threads (or no room for them): the ones started read
        // ahead, and the taker opens what no thread has come to. With none,
        // every file is opened in its turn.
    }
}

void ReadAhead::Pool::work() {
    std::unique_lock lock(mutex);
    for (;;) {
        work_ready.wait(lock, [this] { return stopping || (ahead && claimed < waiting); });
        if (stopping) return;
        Slot& slot = slots[at(claimed++)];
        slot.state = SlotState::working;
        lock.unlock();
        open_and_read(slot, false);
        lock.lock();
        slot.state = SlotState::done;
        // The taker waits for the oldest slot only.
        if (taker_waiting && &slot == &slots[head]) slot_done.notify_one();
    }
}

// The oldest slot, opened: by the taker itself where no thread has come to
// it (it is this file's turn, so any kind of file is read), or by the
// thread that is at it.
void ReadAhead::Pool::open_in_turn(Slot& slot) {
    std::unique_lock lock = guard();
    if (slot.state == SlotState::queued) {
        ++claimed;
        slot.state = SlotState::working;
        if (lock.owns_lock()) lock.unlock();
        open_and_read(slot, true);
        return;
    }
    taker_waiting = true;
    slot_done.wait(lock, [&slot] { return slot.state == SlotState::done; });
    taker_waiting = false;
    if (lock.owns_lock()) lock.unlock();
    // The files open ahead of it took the descriptors this one needed;
    // one at a time it would have had one.
    if (!*slot.opened && out_of_descriptors(slot.opened->fault().error)) open_and_read(slot, true);
}

// Starts or stops reading ahead by how long the files took.
void ReadAhead::Pool::note_speed(bool slow_one) {
    if (ahead) {
        fast_in_a_row = slow_one ? 0 : fast_in_a_row + 1;
        if (fast_in_a_row < FAST_TO_STOP) return;
        const std::lock_guard lock(mutex);
        ahead = false;
        taken = 0;
        slow = 0;
        return;
    }
    ++taken;
    if (slow_one) ++slow;
    if (slow < SLOW_TO_START || slow * SLOW_SHARE <= taken) return;
    if (!tried_threads) start_threads();
    if (threads.empty()) return;
    {
        const std::lock_guard lock(mutex);
        ahead = true;
        fast_in_a_row = 0;
    }
    work_ready.notify_all();
}

ReadAhead::ReadAhead() : pool_(std::make_unique<Pool>()) {}

ReadAhead::~ReadAhead() = default;

bool ReadAhead::reading_ahead() const { return pool_->ahead; }

bool ReadAhead::has_room() const { return pool_->waiting < pool_->window; }

std::size_t ReadAhead::window() const { return pool_->window; }

void ReadAhead::submit(const std::string& name, const std::optional<FileInFolder>& place) {
    Pool& pool = *pool_;
    Slot& slot = pool.slots[pool.at(pool.waiting)];
    slot.name = name;
    slot.place = place;
    {
        const std::unique_lock lock = pool.guard();
        slot.state = SlotState::queued;
        ++pool.waiting;
    }
    if (pool.ahead) pool.work_ready.notify_one();
}

OpenedAhead ReadAhead::take() {
    Pool& pool = *pool_;
    Slot& slot = pool.slots[pool.head];
    pool.open_in_turn(slot);
    {
        // The threads count the queued slots from the head.
        const std::unique_lock lock = pool.guard();
        pool.head = pool.at(1);
        --pool.waiting;
        --pool.claimed;
    }
    pool.note_speed(slot.slow);
    OpenedAhead taken{std::move(*slot.opened),
                      std::span<const std::uint8_t>(slot.block.data(), slot.count)};
    slot.opened.reset();
    return taken;
}

}  // namespace kelvo::platform
