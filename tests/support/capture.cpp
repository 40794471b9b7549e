/*
 * Points descriptor 1 at a scratch file, runs the call, then reads the file back as its output. A
 * names::ExitRequest becomes a printed message and a status; any other exception passes through,
 * and the destructor puts standard output back.
 */
#include "support/capture.h"

#include <unistd.h>

#include <cstdio>

#include "cli/console.h"
#include "names/exits.h"
#include "platform/console.h"

namespace kelvo::testing {

namespace {

// Standard output sent to a scratch file while it lives.
class RedirectedOutput {
public:
    RedirectedOutput() : file_(std::tmpfile()) {
        // Text buffered earlier must reach the real output, not the scratch file.
        std::fflush(stdout);
        saved_ = ::dup(1);
        ::dup2(::fileno(file_), 1);
    }
    ~RedirectedOutput() {
        restore();
        std::fclose(file_);
    }
    RedirectedOutput(const RedirectedOutput&) = delete;
    RedirectedOutput& operator=(const RedirectedOutput&) = delete;

    Bytes text() {
        restore();
        Bytes bytes;
        // The duplicated descriptor shares its offset with file_, so writing left it at the end.
        std::rewind(file_);
        for (int c = std::fgetc(file_); c != EOF; c = std::fgetc(file_)) {
            bytes += static_cast<char>(c);
        }
        return bytes;
    }

private:
    // Runs once: text() and the destructor both call it, and -1 marks it done.
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stdout);
        ::dup2(saved_, 1);
        ::close(saved_);
        saved_ = -1;
    }
    std::FILE* file_;
    int saved_ = -1;
};

}  // namespace

Captured capture(const std::function<void()>& call) {
    Captured captured;
    RedirectedOutput output;
    try {
        call();
    } catch (const names::ExitRequest& exit) {
        // The run driver prints the message of a run that ends this way.
        platform::out(cli::message_bytes(exit.message));
        captured.exit_status = exit.status;
    }
    // Must precede text(), which ends the redirection.
    platform::flush_output();
    captured.out = output.text();
    return captured;
}

}  // namespace kelvo::testing
