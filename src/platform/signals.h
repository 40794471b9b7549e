// The signals that end a run from outside (SIGINT, SIGTERM, SIGHUP): a file
// that is being written when one comes is removed before the program ends
// with that signal's usual status.
#pragma once

#include <csignal>  // sigset_t
#include <cstddef>
#include <string>

#include "platform/file.h"  // CURRENT_FOLDER

namespace kelvo::platform {

// Catches the three signals for the rest of the run; a signal the run was
// started with ignored stays ignored. The handler removes the file named by
// remove_on_interrupt, if any, and ends the program with the signal itself.
void catch_interrupts();

// How many files the threads of a run may be writing at once besides the
// two of a save (platform/ordered_pool.h: two per job).
inline constexpr std::size_t MAX_FILES_IN_FLIGHT = 128;

// A file to remove should one of the signals come; two at a time at most
// for a save, and one more for each picture in flight. Call them with the
// signals deferred, so that a name never stands for a file that is no
// longer this run's. remove_on_interrupt returns the name's slot (0 where
// none was free), which the thread that stored it, or any other, forgets
// by that number; forgetting by the name is for a run where no other
// thread stores names meanwhile.
// A relative path is taken in the open folder `folder` where one is given
// (a descriptor that stays open while the name is stored), so that a
// folder renamed or swapped for a link meanwhile cannot lead the removal
// elsewhere.
std::size_t remove_on_interrupt(const std::string& path, int folder = CURRENT_FOLDER);
void forget_on_interrupt(std::size_t slot);
void forget_on_interrupt(const std::string& path);

// Made around the creation of a file the handler is to remove, on any
// thread: a signal taken on another thread meanwhile waits in the handler
// until the file's name is stored, so that the file is removed too. Once a
// signal has been taken no such file is made (may_create() is false): the
// run is ending.
class CreatingDoomedFile {
public:
    CreatingDoomedFile();
    ~CreatingDoomedFile();
    CreatingDoomedFile(const CreatingDoomedFile&) = delete;
    CreatingDoomedFile& operator=(const CreatingDoomedFile&) = delete;
    bool may_create() const { return may_create_; }

private:
    bool may_create_ = true;
};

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
