/*
 * Turns messages and fixed texts into bytes of the user's style, then hands them to show_bytes,
 * where messages_to_stderr picks standard error or standard output.
 */
#include "cli/console.h"

#include <vector>

namespace kelvo::cli {

std::string message_bytes(const text::Style& style, const Message& message,
                          const std::string& program) {
    std::vector<text::Arg> args;
    args.reserve(message.names.size() + 1);
    // The order of the arguments counts: two names and the program's name give three, the
    // program's first, matching the conversions in the text.
    if (message.names_program) args.push_back(text::name(program));
    for (const std::string& name : message.names) args.push_back(text::name(name));
    return text::format(style, message.text, args);
}

void Console::show_bytes(std::string_view bytes) {
    if (messages_to_stderr) {
        platform::err(bytes);
    } else {
        out(bytes);
    }
}

void Console::show_text(std::string_view sjis) {
    show_bytes(text::render(style, text::Text{sjis}));
}

void Console::show_message(const Message& message) { show_bytes(bytes_of(message)); }

void Console::show(const Stop& stop) {
    for (const Message& message : stop.messages) show_message(message);
}

}  // namespace kelvo::cli
