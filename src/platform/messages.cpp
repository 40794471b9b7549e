#include "platform/messages.h"

#include <clocale>  // newlocale, uselocale
#include <filesystem>
#include <string>
#include <system_error>

#include <libintl.h>  // bindtextdomain, bind_textdomain_codeset, dgettext

namespace kelvo::platform {

namespace {

constexpr char DOMAIN[] = "kelvo";

// The locale of the user's messages, for Kelvo's catalogue alone: the
// program's own locale stays C, so that no report, number or reason from the
// C library changes with it. Made once, kept for the run.
locale_t messages_locale = nullptr;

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

}  // namespace

void open_message_catalogue() {
    messages_locale = ::newlocale(LC_MESSAGES_MASK, "", nullptr);
    const std::string found = catalogues_of_program();
    ::bindtextdomain(DOMAIN, found.empty() ? KELVO_LOCALEDIR : found.c_str());
    ::bind_textdomain_codeset(DOMAIN, "UTF-8");
}

const char* translated(const char* english) {
    if (messages_locale == nullptr) return english;
    const locale_t before = ::uselocale(messages_locale);
    const char* text = ::dgettext(DOMAIN, english);
    ::uselocale(before);
    return text;
}

}  // namespace kelvo::platform
