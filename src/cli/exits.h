// The ways a run ends early, and the one place that knows which message and
// which status each fault gets.
#pragma once

#include <string>
#include <vector>

#include "cli/faults.h"

namespace kelvo::cli {

// One of Kelvo's fixed texts and the names it shows. Every conversion in
// `text` is "%s", filled in order: with the program's name first where
// `names_program` says so, then with `names`.
struct Message {
    const char* text = "";
    std::vector<std::string> names;
    bool names_program = false;
    // One of Kelvo's own texts, filled in behind the names (so that it comes
    // in the user's language, as the message does); none where null.
    const char* own_text = nullptr;
};

// The end of a run: its status and what it shows last.
struct Stop {
    int status = 0;
    std::vector<Message> messages;
};

// A fault's message and status: the errno of a failed open, 1 for every
// other fault.
Stop stop_for(const RunFault& fault);

// The message of a fault where the run goes on past it (and in UTF-8): an
// early end and an open name the file, and the open says why; every other
// fault has its usual message.
Message file_message(const RunFault& fault);

// The usage text, status 0.
Stop usage_stop();
// The name and version, status 0.
Stop version_stop();

}  // namespace kelvo::cli
