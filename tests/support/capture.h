// Running a piece of Kelvo's own code in the test process: what it prints to
// standard output, and the status it ends the run with, if it does.
#pragma once

#include <functional>
#include <optional>

#include "support/fixtures.h"

namespace kelvo::testing {

struct Captured {
    std::optional<int> exit_status;  // set when the call ended the run
    Bytes out;
};

Captured capture(const std::function<void()>& call);

}  // namespace kelvo::testing
