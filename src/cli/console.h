// What the user sees of one run: the style of the user's side (Shift-JIS
// bytes, or UTF-8 for a UTF-8 terminal), where messages go, the program's
// name, and standard output. run() sets it up once, before anything is
// shown, and hands it down.
#pragma once

#include <string>
#include <string_view>
#include <utility>  // move

#include "cli/exits.h"
#include "platform/console.h"
#include "text/format.h"

namespace kelvo::cli {

// A message in the style, the program's name filled in as `program`.
std::string message_bytes(const text::Style& style, const Message& message,
                          const std::string& program);

struct Console {
    Console(std::string program, platform::StandardOutput standard_output)
        : program_name(std::move(program)), output(standard_output) {}

    text::Style style;
    // --json: standard output carries nothing but JSON, and every message
    // goes to standard error.
    bool messages_to_stderr = false;
    std::string program_name;  // the path by which the program was started
    platform::StandardOutput output;

    void out(std::string_view bytes) { output.write(bytes); }
    // One of Kelvo's fixed Shift-JIS texts (no conversions in it).
    void show_text(std::string_view sjis);
    void show_message(const Message& message);
    void show(const Stop& stop);
    std::string bytes_of(const Message& message) const {
        return message_bytes(style, message, program_name);
    }

private:
    void show_bytes(std::string_view bytes);
};

}  // namespace kelvo::cli
