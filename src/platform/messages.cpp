#include "platform/messages.h"

#include <clocale>  // setlocale
#include <cstdlib>  // getenv
#include <string>
#include <system_error>

#include <libintl.h>  // bindtextdomain, bind_textdomain_codeset, dgettext
#include <unistd.h>   // readlink

#include <filesystem>

namespace kelvo::platform {

namespace {

constexpr char DOMAIN[] = "kelvo";

// "locale/" beside the running program, where the build puts the catalogue,
// or nothing.
std::string catalogue_beside_program() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    const std::filesystem::path beside = program.parent_path() / "locale";
    return std::filesystem::is_directory(beside, error) ? beside.string() : std::string();
}

// KELVO_LOCALEDIR where it is set (a catalogue being tried out, say), else
// the build tree's, else the installed one.
std::string catalogue_folder() {
    if (const char* asked = std::getenv("KELVO_LOCALEDIR"); asked != nullptr && *asked != '\0') {
        return asked;
    }
    const std::string beside = catalogue_beside_program();
    return beside.empty() ? std::string(KELVO_LOCALEDIR) : beside;
}

}  // namespace

void open_message_catalogue() {
    // Only the messages follow the locale: numbers, the case of letters and
    // the rest stay as the C locale has them, so that no report changes.
    std::setlocale(LC_MESSAGES, "");
    ::bindtextdomain(DOMAIN, catalogue_folder().c_str());
    ::bind_textdomain_codeset(DOMAIN, "UTF-8");
    // The C library's own texts (strerror) in UTF-8 too.
    ::bind_textdomain_codeset("libc", "UTF-8");
}

const char* translated(const char* english) { return ::dgettext(DOMAIN, english); }

}  // namespace kelvo::platform
