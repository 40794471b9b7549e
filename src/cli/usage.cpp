/*
 * Prints usage and version text and raises the option error, each by a function that does not
 * return. The name must be set first, or bad_option has only an empty one to print.
 */
#include "cli/usage.h"

#include "cli/console.h"
#include "cli/texts.h"
#include "names/exits.h"
#include "platform/console.h"

namespace kelvo::cli {

namespace {
// Built at the first call, so it is ready however early that comes.
std::string& stored_program_name() {
    static std::string name;
    return name;
}
}  // namespace

void set_program_name(std::string name) { stored_program_name() = std::move(name); }

const std::string& program_name() { return stored_program_name(); }

void show_usage() {
    for (const char* line : texts::USAGE_LINES) show_text(line);
    throw names::ExitRequest{0, {}};
}

void show_version() {
    show_text(texts::VERSION);
    throw names::ExitRequest{0, {}};
}

void bad_option() {
    names::fatal({texts::OPTION_ERROR, {program_name()}}, 1);
}

}  // namespace kelvo::cli
