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

// Where the catalogues lie for the running program: "locale/" beside it,
// where a build tree has them, or "../share/locale" from its folder, as any
// installation prefix (the package's /usr, say) puts them; nothing when
// neither is there.
std::string catalogues_of_program() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    const std::filesystem::path folder = program.parent_path();
    for (const std::filesystem::path& place : {folder / "locale", folder / ".." / "share" / "locale"}) {
        if (std::filesystem::is_directory(place, error)) return place.string();
    }
    return {};
}

// KELVO_LOCALEDIR where it is set (a catalogue being tried out, say), else
// the program's own, else the one the build was configured to install.
std::string catalogue_folder() {
    if (const char* asked = std::getenv("KELVO_LOCALEDIR"); asked != nullptr && *asked != '\0') {
        return asked;
    }
    const std::string found = catalogues_of_program();
    return found.empty() ? std::string(KELVO_LOCALEDIR) : found;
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

const char* translated(const char* one, const char* many, unsigned long count) {
    return ::dngettext(DOMAIN, one, many, count);
}

}  // namespace kelvo::platform
