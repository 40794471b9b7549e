// What the user sees: the style of the user's side (Shift-JIS bytes, or
// UTF-8 for a UTF-8 terminal), chosen once at the start of the run, and the
// printing of Kelvo's texts and messages in it.
#pragma once

#include <string>
#include <string_view>

#include "names/exits.h"
#include "text/format.h"

namespace kelvo::cli {

void set_style(const text::Style& style);
const text::Style& style();

// Where the texts and messages below go: standard output, or standard error
// while standard output carries nothing but JSON (--json).
void send_messages_to_stderr(bool to_stderr);

// One of Kelvo's fixed Shift-JIS texts (no conversions in it).
void show_text(std::string_view sjis);

// A message and the names it shows.
std::string message_bytes(const names::Message& message);
void show_message(const names::Message& message);

}  // namespace kelvo::cli
