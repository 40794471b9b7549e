// Work done on several threads and handed back in the order it was given:
// items go in one at a time, each is computed on one of the pool's threads,
// and take() gives the results oldest first, so that whatever the caller
// does with them (print, rename, count) happens as a program without threads
// would do it. At most `window` items are in flight (being computed, or
// computed and not taken yet), so memory stays that of `window` items
// whatever the number of items.
//
// With one job there are no threads and a window of one: an item is
// computed when it is taken, on the caller's thread, exactly as a loop over
// the items would do it.
//
// The threads start as items come (a run of one item starts one) and keep
// every signal blocked, so that signals reach the caller's thread as in a
// program without threads.
#pragma once

#include <algorithm>  // max
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/signals.h"

namespace kelvo::platform {

// The CPUs this process may run on (its affinity mask), at least 1.
unsigned available_cpus();

template <typename Item, typename Result>
class OrderedPool {
public:
    using Compute = std::function<Result(const Item&)>;

    // `jobs` threads (none for 1); `window` items in flight at most (at
    // least `jobs`; by default twice as many, so that the threads have work
    // while the caller deals with a result).
    OrderedPool(unsigned jobs, Compute compute, std::size_t window = 0)
        : compute_(std::move(compute)),
          jobs_(jobs),
          window_(jobs <= 1 ? 1
                            : std::max<std::size_t>(window != 0 ? window : 2 * std::size_t{jobs},
                                                    jobs)) {
        if (jobs > 1) threads_.reserve(jobs);
    }
    ~OrderedPool() {
        {
            const std::lock_guard lock(mutex_);
            closing_ = true;
        }
        wanted_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }
    OrderedPool(const OrderedPool&) = delete;
    OrderedPool& operator=(const OrderedPool&) = delete;

    bool has_room() const { return slots_.size() < window_; }
    bool empty() const { return slots_.empty(); }
    // Whether any item in flight meets `test` (items are never changed once
    // submitted, so they may be looked at while a thread computes them).
    bool any_in_flight(const std::function<bool(const Item&)>& test) const {
        for (const std::shared_ptr<Slot>& slot : slots_) {
            if (test(slot->item)) return true;
        }
        return false;
    }

    // Hands the item over; there must be room.
    // Threads start as items come, up to `jobs`: a run of one file starts
    // one.
    void submit(Item item) {
        auto slot = std::make_shared<Slot>(std::move(item));
        if (jobs_ > 1 && threads_.size() < jobs_ && threads_.size() < slots_.size() + 1) {
            const SignalsBlockedForNewThreads blocked;
            threads_.emplace_back([this] { work(); });
        }
        {
            const std::lock_guard lock(mutex_);
            slots_.push_back(slot);
            if (!threads_.empty()) waiting_.push_back(slot);
        }
        wanted_.notify_one();
    }

    // The oldest item in flight and its result, waiting for it; there must
    // be one.
    std::pair<Item, Result> take() {
        std::shared_ptr<Slot> slot = slots_.front();
        slots_.pop_front();
        if (threads_.empty()) {
            Result result = compute_(slot->item);
            return {std::move(slot->item), std::move(result)};
        }
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return slot->result.has_value(); });
        // No thread looks at the slot any more.
        return {std::move(slot->item), std::move(*slot->result)};
    }

private:
    struct Slot {
        explicit Slot(Item given) : item(std::move(given)) {}
        Item item;  // only read until its result is there
        std::optional<Result> result;
    };

    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wanted_.wait(lock, [&] { return closing_ || !waiting_.empty(); });
            if (waiting_.empty()) return;
            std::shared_ptr<Slot> slot = std::move(waiting_.front());
            waiting_.pop_front();
            lock.unlock();
            Result result = compute_(slot->item);
            lock.lock();
            slot->result.emplace(std::move(result));
            done_.notify_all();
        }
    }

    Compute compute_;
    unsigned jobs_;
    std::size_t window_;
    std::vector<std::thread> threads_;
    // Touched by the caller alone: every item in flight, oldest first.
    std::deque<std::shared_ptr<Slot>> slots_;
    std::mutex mutex_;  // guards waiting_, closing_ and every slot's result
    std::condition_variable wanted_;
    std::condition_variable done_;
    std::deque<std::shared_ptr<Slot>> waiting_;  // submitted, no thread at it yet
    bool closing_ = false;
};

// For each item `next` gives, `compute` on `jobs` threads and `deliver` in
// the items' order on the caller's thread; `deliver` returns false to stop
// (the items in flight are then computed and dropped). Where
// `overlap(a, b)` is given, an item that overlaps one in flight waits until
// that one has been delivered: items that touch one file never run at once,
// so their order is the order of a program without threads. Where
// `quick(item)` says an item costs less than handing it to a thread, and no
// item is in flight, it is computed and delivered at once on the caller's
// thread: a run of such items starts no thread.
template <typename Item, typename Result>
void for_each_in_order(unsigned jobs, const std::function<std::optional<Item>()>& next,
                       typename OrderedPool<Item, Result>::Compute compute,
                       const std::function<bool(Item&, Result&)>& deliver,
                       const std::function<bool(const Item&, const Item&)>& overlap = {},
                       const std::function<bool(const Item&)>& quick = {}) {
    const typename OrderedPool<Item, Result>::Compute compute_here = compute;
    OrderedPool<Item, Result> pool(jobs, std::move(compute));
    const auto deliver_oldest = [&] {
        std::pair<Item, Result> done = pool.take();
        return deliver(done.first, done.second);
    };
    while (std::optional<Item> item = next()) {
        if (quick && pool.empty() && quick(*item)) {
            Result result = compute_here(*item);
            if (!deliver(*item, result)) return;
            continue;
        }
        const auto overlaps = [&](const Item& earlier) { return overlap(earlier, *item); };
        while (!pool.empty() && (!pool.has_room() || (overlap && pool.any_in_flight(overlaps)))) {
            if (!deliver_oldest()) return;
        }
        pool.submit(std::move(*item));
    }
    while (!pool.empty()) {
        if (!deliver_oldest()) return;
    }
}

}  // namespace kelvo::platform
