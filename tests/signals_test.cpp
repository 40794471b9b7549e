// Two signals back to back, as `timeout` sends SIGTERM to a run and then to
// its process group: the run still removes the file it was writing before
// it ends by the signal. Each trial signals a run of many files at a
// moment when a temporary file stands, so that the signals meet the run
// while it writes one.
#include <gtest/gtest.h>

#include <signal.h>    // kill, SIGTERM
#include <sys/wait.h>  // waitid
#include <unistd.h>    // usleep

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/process.h"
#include "support/samples.h"

namespace kelvo::testing {
namespace {

using Args = std::vector<std::string>;

constexpr int FILES = 120;
constexpr int TRIALS = 32;

bool has_ended(const BackgroundRun& run) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(run.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid != 0;
}

// Waits about `microseconds` without giving up the processor.
void spin(int microseconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(microseconds);
    while (std::chrono::steady_clock::now() < until) {
    }
}

// The temporary files ("NAME.$$$") anywhere below the folder.
std::vector<std::string> temporary_files(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename();
        if (name.ends_with(".$$$")) found.push_back(name);
    }
    return found;
}

TEST(Interrupt, TwoSignalsBackToBackLeaveNoTemporaryFile) {
    const Bytes picture = sample_files().at("SKY256.PI");
    struct Case {
        const char* what;
        Args args;
    };
    const Case cases[] = {
        {"PNG files", {"--png=out", "*"}},
        {"saves", {"-z0", "-uTWICE", "*"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int interrupted = 0;
        for (int trial = 0; trial < TRIALS; ++trial) {
            TempDir dir;
            TempDir logs;
            std::filesystem::create_directory(dir / "out");
            for (int i = 0; i < FILES; ++i) dir.write("P" + std::to_string(i) + ".PI", picture);
            BackgroundRun run = start_kelvo(kelvo_binary(), dir.path(), c.args, logs / "out");
            // Some files in, while one is being written.
            const int wait_files = 2 + (trial * 5) % 40;
            for (int seen = 0; seen < wait_files && !has_ended(run);) {
                if (!temporary_files(dir.path()).empty()) ++seen;
                ::usleep(200);
            }
            // The second comes about when the first is being taken: a
            // few microseconds apart, spread over the trials.
            ::kill(run.pid, SIGTERM);
            spin(trial % 16);
            ::kill(run.pid, SIGTERM);
            const int status = wait_for(run);
            EXPECT_EQ(temporary_files(dir.path()), std::vector<std::string>{}) << "trial " << trial;
            if (status == 0) continue;  // done before the signals came
            EXPECT_EQ(status, 128 + SIGTERM) << "trial " << trial;
            ++interrupted;
        }
        EXPECT_GT(interrupted, 0) << "no run was hit by the signals";
    }
}

}  // namespace
}  // namespace kelvo::testing
