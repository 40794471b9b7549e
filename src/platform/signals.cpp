#include "platform/signals.h"

#include <array>
#include <climits>  // PATH_MAX
#include <cstring>  // memcpy

#include <pthread.h>  // pthread_sigmask
#include <signal.h>   // sigaction, raise
#include <unistd.h>   // unlink

namespace kelvo::platform {

namespace {

constexpr std::array<int, 3> INTERRUPTS = {SIGINT, SIGTERM, SIGHUP};

// The handler reads these; they change only while the signals are deferred,
// so it never sees a name half-written. A save has at most two unfinished
// files at once: the new image and the copy that becomes its backup.
constexpr std::size_t DOOMED_SLOTS = 2;
struct Doomed {
    std::array<char, PATH_MAX + 1> path{};
    volatile std::sig_atomic_t set = 0;
};
std::array<Doomed, DOOMED_SLOTS> doomed{};

sigset_t interrupt_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : INTERRUPTS) sigaddset(&set, signal);
    return set;
}

// Only async-signal-safe calls: unlink, sigaction and raise. The handler
// stays in place until the files are gone: had the system reset it on entry
// (SA_RESETHAND), a second signal that came before the handler's mask took
// hold (two SIGTERMs back to back, as `timeout` sends them) would end the
// program at once, the files left behind. While it runs all three signals
// are held back (sa_mask); the raised one, taken when it returns, ends the
// program with the default action, as if it had never been caught.
extern "C" void on_interrupt(int signal) {
    for (const Doomed& slot : doomed) {
        if (slot.set != 0) ::unlink(slot.path.data());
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

void remove_on_interrupt(const std::string& path) {
    for (Doomed& slot : doomed) {
        // A name too long to store cannot name a file Kelvo made.
        if (slot.set != 0 || path.size() >= slot.path.size()) continue;
        std::memcpy(slot.path.data(), path.c_str(), path.size() + 1);
        slot.set = 1;
        return;
    }
}

void forget_on_interrupt(const std::string& path) {
    for (Doomed& slot : doomed) {
        if (slot.set != 0 && path == slot.path.data()) slot.set = 0;
    }
}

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
