#include "platform/read_ahead.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <pthread.h>  // pthread_sigmask
#include <signal.h>   // sigfillset

namespace kelvo::platform {

namespace {

using Clock = std::chrono::steady_clock;

// An open and first read that take longer than this did not come from the
// page cache (which answers in a few microseconds).
constexpr Clock::duration SLOW_OPEN = std::chrono::microseconds(100);

enum class SlotState { queued, working, done };

struct Slot {
    // Provided, so that a ring of slots is not zeroed when it is made: a
    // block is only looked at as far as it was read.
    Slot() {}

    std::string name;
    OpenResult opened;
    std::array<std::uint8_t, 4096> block;  // only the first `count` bytes are ever read
    std::size_t count = 0;
    SlotState state = SlotState::done;
};

// Opens the slot's file and reads its first block; `any_kind` reads
// whatever the file is, otherwise only a regular file is read.
void open_and_read(Slot& slot, bool any_kind) {
    slot.opened = open_for_reading(slot.name);
    slot.count = 0;
    if (slot.opened.error != 0) return;
    if (!any_kind) {
        const std::optional<FileStatus> status = slot.opened.file.status();
        if (!status || !status->regular) return;
    }
    const ReadCount got = slot.opened.file.read(slot.block);
    if (got.error == 0) slot.count = got.count;
}

}  // namespace

struct ReadAhead::Pool {
    Pool() : slots(READ_AHEAD_WINDOW + 1) {}
    ~Pool();

    std::size_t at(std::size_t offset) const { return (head + offset) % slots.size(); }
    void start_threads();
    void work();
    void take_serially(Slot& slot);
    void take_from_threads(Slot& slot);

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

    std::mutex mutex;  // guards the slots' states and what follows, once threads run
    std::condition_variable work_ready;
    std::condition_variable slot_done;
    bool stopping = false;
    bool taker_waiting = false;
    std::vector<std::thread> threads;

    // Before the threads start: how many files were taken, and how many of
    // them were slow to open and read.
    std::size_t taken = 0;
    std::size_t slow = 0;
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
    // The threads block every signal, so that signals reach the main thread
    // as in a program without threads.
    sigset_t all;
    sigset_t old;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    try {
        threads.reserve(READ_AHEAD_THREADS);
        while (threads.size() < READ_AHEAD_THREADS) threads.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        // Fewer threads, or none: the taker opens what they do not.
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void ReadAhead::Pool::work() {
    std::unique_lock lock(mutex);
    for (;;) {
        work_ready.wait(lock, [this] { return stopping || claimed < waiting; });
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

void ReadAhead::Pool::take_serially(Slot& slot) {
    ++claimed;
    const Clock::time_point start = Clock::now();
    open_and_read(slot, true);
    ++taken;
    if (Clock::now() - start > SLOW_OPEN) ++slow;
    // A few slow ones, and not lost among many fast ones.
    if (slow >= 2 && slow * 8 > taken && !tried_threads) start_threads();
}

void ReadAhead::Pool::take_from_threads(Slot& slot) {
    std::unique_lock lock(mutex);
    if (slot.state == SlotState::queued) {
        // No thread has come to it yet: opening it here is sooner than
        // waiting, and it is this file's turn.
        ++claimed;
        slot.state = SlotState::working;
        lock.unlock();
        open_and_read(slot, true);
        return;
    }
    taker_waiting = true;
    slot_done.wait(lock, [&slot] { return slot.state == SlotState::done; });
    taker_waiting = false;
}

ReadAhead::ReadAhead() : pool_(std::make_unique<Pool>()) {}

ReadAhead::~ReadAhead() = default;

bool ReadAhead::reading_ahead() const { return !pool_->threads.empty(); }

bool ReadAhead::has_room() const { return pool_->waiting < READ_AHEAD_WINDOW; }

void ReadAhead::submit(const std::string& name) {
    Pool& pool = *pool_;
    Slot& slot = pool.slots[pool.at(pool.waiting)];
    slot.name = name;
    {
        const std::lock_guard lock(pool.mutex);
        slot.state = SlotState::queued;
        ++pool.waiting;
    }
    if (!pool.threads.empty()) pool.work_ready.notify_one();
}

OpenedAhead ReadAhead::take() {
    Pool& pool = *pool_;
    Slot& slot = pool.slots[pool.head];
    if (pool.threads.empty()) {
        pool.take_serially(slot);
    } else {
        pool.take_from_threads(slot);
    }
    {
        // The threads count the queued slots from the head.
        const std::lock_guard lock(pool.mutex);
        pool.head = pool.at(1);
        --pool.waiting;
        --pool.claimed;
    }
    return OpenedAhead{std::move(slot.opened), std::span(slot.block.data(), slot.count)};
}

}  // namespace kelvo::platform
