#include "platform/signals.h"

#include <array>
#include <atomic>
#include <climits>  // PATH_MAX
#include <cstring>  // memcpy

#include <pthread.h>  // pthread_sigmask
#include <signal.h>   // sigaction, raise
#include <fcntl.h>    // AT_FDCWD
#include <unistd.h>   // unlinkat

namespace kelvo::platform {

namespace {

static_assert(CURRENT_FOLDER == AT_FDCWD);

constexpr std::array<int, 3> INTERRUPTS = {SIGINT, SIGTERM, SIGHUP};

// The handler reads these. A slot is claimed (free -> writing) by one
// thread, which writes the name and then marks it set; the handler looks
// only at set slots, so it never sees a name half-written. A save has at
// most two unfinished files at once (the new image and the copy that becomes
// its backup); the threads of a picture run one each for every picture in
// flight.
constexpr std::size_t DOOMED_SLOTS = 2 + MAX_FILES_IN_FLIGHT;
enum : int { SLOT_FREE, SLOT_WRITING, SLOT_SET };
struct Doomed {
    std::array<char, PATH_MAX + 1> path{};
    int folder = AT_FDCWD;  // what a relative path is relative to
    std::atomic<int> state{SLOT_FREE};
};
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slots");
std::array<Doomed, DOOMED_SLOTS> doomed{};

// A signal has been taken; files being created on other threads meanwhile.
std::atomic<bool> dying{false};
std::atomic<int> creating{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the handler reads them");
// How long the handler waits for those: far longer than a create takes.
constexpr long CREATION_WAIT_STEPS = 200'000'000;

sigset_t interrupt_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : INTERRUPTS) sigaddset(&set, signal);
    return set;
}

// Only async-signal-safe calls: unlinkat, sigaction and raise. The handler
// stays in place until the files are gone: had the system reset it on entry
// (SA_RESETHAND), a second signal that came before the handler's mask took
// hold (two SIGTERMs back to back, as `timeout` sends them) would end the
// program at once, the files left behind. While it runs all three signals
// are held back (sa_mask); the raised one, taken when it returns, ends the
// program with the default action, as if it had never been caught.
extern "C" void on_interrupt(int signal) {
    // No new file from here on; one being created now is waited for, so its
    // name is stored before the names are gone through.
    dying.store(true);
    for (long i = 0; i < CREATION_WAIT_STEPS && creating.load() > 0; ++i) {
    }
    for (const Doomed& slot : doomed) {
        if (slot.state.load(std::memory_order_acquire) == SLOT_SET) {
            ::unlinkat(slot.folder, slot.path.data(), 0);
        }
    }
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    ::sigaction(signal, &default_action, nullptr);
    ::raise(signal);
}

}  // namespace

void catch_interrupts() {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    action.sa_mask = interrupt_set();
    for (const int signal : INTERRUPTS) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

std::size_t remove_on_interrupt(const std::string& path, int folder) {
    // A name too long to store cannot name a file Kelvo made.
    if (path.size() >= PATH_MAX + 1) return 0;
    for (std::size_t i = 0; i < doomed.size(); ++i) {
        Doomed& slot = doomed[i];
        int free = SLOT_FREE;
        if (!slot.state.compare_exchange_strong(free, SLOT_WRITING, std::memory_order_acquire)) {
            continue;
        }
        std::memcpy(slot.path.data(), path.c_str(), path.size() + 1);
        slot.folder = folder;
        slot.state.store(SLOT_SET, std::memory_order_release);
        return i + 1;
    }
    return 0;
}

void forget_on_interrupt(std::size_t slot) {
    if (slot == 0 || slot > doomed.size()) return;
    doomed[slot - 1].state.store(SLOT_FREE, std::memory_order_release);
}

void forget_on_interrupt(const std::string& path) {
    for (Doomed& slot : doomed) {
        if (slot.state.load(std::memory_order_acquire) == SLOT_SET && path == slot.path.data()) {
            slot.state.store(SLOT_FREE, std::memory_order_release);
        }
    }
}

CreatingDoomedFile::CreatingDoomedFile() {
    creating.fetch_add(1);
    if (dying.load()) may_create_ = false;
}

CreatingDoomedFile::~CreatingDoomedFile() { creating.fetch_sub(1); }

InterruptsDeferred::InterruptsDeferred() {
    const sigset_t set = interrupt_set();
    ::pthread_sigmask(SIG_BLOCK, &set, &old_);
}

InterruptsDeferred::~InterruptsDeferred() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

SignalsBlockedForNewThreads::SignalsBlockedForNewThreads() {
    sigset_t all;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old_);
}

SignalsBlockedForNewThreads::~SignalsBlockedForNewThreads() {
    ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

}  // namespace kelvo::platform
