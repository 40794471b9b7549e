#include "cli/console.h"

#include <vector>

#include "platform/console.h"

namespace kelvo::cli {

namespace {
text::Style& stored_style() {
    static text::Style current;
    return current;
}

bool& messages_to_stderr() {
    static bool to_stderr = false;
    return to_stderr;
}

void show(std::string_view bytes) {
    if (messages_to_stderr()) {
        platform::err(bytes);
    } else {
        platform::out(bytes);
    }
}
}  // namespace

void set_style(const text::Style& style) { stored_style() = style; }

const text::Style& style() { return stored_style(); }

void send_messages_to_stderr(bool to_stderr) { messages_to_stderr() = to_stderr; }

void show_text(std::string_view sjis) { show(text::render(style(), text::Text{sjis})); }

std::string message_bytes(const names::Message& message) {
    std::vector<text::Arg> args;
    args.reserve(message.names.size());
    for (const std::string& name : message.names) args.push_back(text::name(name));
    return text::format(style(), message.text, args);
}

void show_message(const names::Message& message) { show(message_bytes(message)); }

}  // namespace kelvo::cli
