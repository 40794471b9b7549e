// Kelvo started in the background, for tests that race two runs, change
// files under a waiting run or signal a run in the middle of a save. No
// GoogleTest here: the stress drivers use it too.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::testing {

struct BackgroundRun {
    pid_t pid = -1;
    int input = -1;           // the writing end of its standard input, or -1
    std::string output_path;  // the file its standard output (and error) goes to
};

struct BackgroundOptions {
    // With a pipe the caller writes the answers (answer()); without one,
    // standard input is /dev/null.
    bool input_pipe = false;
    std::optional<uid_t> as_user;  // drop to this uid and gid before exec
    // Environment variables set for the run (LD_PRELOAD and
    // KELVO_TEST_FAULTS, say, for the fault shim).
    std::vector<std::pair<std::string, std::string>> env;
};

// Starts `binary` (argv[0] "kelvo") in `directory`; standard output and
// standard error go to `output_path`, which is made afresh.
BackgroundRun start_kelvo(const std::string& binary, const std::string& directory,
                          const std::vector<std::string>& args, const std::string& output_path,
                          const BackgroundOptions& options = {});

// Writes the text to the run's standard input and closes it.
void answer(BackgroundRun& run, const std::string& text);

// Waits for the run to end: its exit status, or 128 + the signal that ended it.
int wait_for(BackgroundRun& run);

// What the run has written so far.
std::string output_of(const BackgroundRun& run);

// Polls (every millisecond) until `text` appears in the run's output, or
// the run ends, or `seconds` pass; returns whether it appeared.
bool wait_for_output(const BackgroundRun& run, const std::string& text, double seconds = 30);

}  // namespace kelvo::testing
