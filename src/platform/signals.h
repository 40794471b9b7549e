// The signals that end a run from outside (SIGINT, SIGTERM, SIGHUP): a file
// that is being written when one comes is removed before the program ends
// with that signal's usual status.
#pragma once

#include <csignal>  // sigset_t
#include <string>

namespace kelvo::platform {

// Catches the three signals for the rest of the run; a signal the run was
// started with ignored stays ignored. The handler removes the file named by
// remove_on_interrupt, if any, and ends the program with the signal itself.
void catch_interrupts();

// A file to remove should one of the signals come; two at a time at most.
// Call both with the signals deferred, so that a name is never half-stored
// and never stands for a file that is no longer this run's.
void remove_on_interrupt(const std::string& path);
void forget_on_interrupt(const std::string& path);

// Holds the three signals back while it lives; one that came meanwhile is
// taken when it ends.
class InterruptsDeferred {
public:
    InterruptsDeferred();
    ~InterruptsDeferred();
    InterruptsDeferred(const InterruptsDeferred&) = delete;
    InterruptsDeferred& operator=(const InterruptsDeferred&) = delete;

private:
    sigset_t old_{};
};

// Blocks every signal on the calling thread while it lives. A thread started
// meanwhile keeps them all blocked for good, so that signals reach the main
// thread as in a program without threads.
class SignalsBlockedForNewThreads {
public:
    SignalsBlockedForNewThreads();
    ~SignalsBlockedForNewThreads();
    SignalsBlockedForNewThreads(const SignalsBlockedForNewThreads&) = delete;
    SignalsBlockedForNewThreads& operator=(const SignalsBlockedForNewThreads&) = delete;

private:
    sigset_t old_{};
};

}  // namespace kelvo::platform
