#include "platform/messages.h"

#include <clocale>  // setlocale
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

}  // namespace

void open_message_catalogue() {
    // Only the messages follow the locale: numbers, the case of letters and
    // the rest stay as the C locale has them, so that no report changes.
    std::setlocale(LC_MESSAGES, "");
    const std::string beside = catalogue_beside_program();
    ::bindtextdomain(DOMAIN, beside.empty() ? KELVO_LOCALEDIR : beside.c_str());
    ::bind_textdomain_codeset(DOMAIN, "UTF-8");
    // The C library's own texts (strerror) in UTF-8 too.
    ::bind_textdomain_codeset("libc", "UTF-8");
}

const char* translated(const char* english) { return ::dgettext(DOMAIN, english); }

}  // namespace kelvo::platform
