#include "cli/language.h"

#include <cstddef>
#include <unordered_map>

#include "cli/texts.h"
#include "platform/messages.h"

namespace kelvo::cli {

namespace {

// A text and the English by which the catalogue knows it.
struct Known {
    const char* english;
    bool takes_version;  // the English's "%s" is the version
};

using Table = std::unordered_map<std::string_view, Known>;

Table known_texts() {
    Table table;
    for (std::size_t i = 0; i < texts::USAGE_LINES.size(); ++i) {
        table.emplace(texts::USAGE_LINES[i], Known{texts::USAGE_ENGLISH[i], i == 0});
    }
    for (const char* line : texts::LONG_OPTION_LINES) table.emplace(line, Known{line, false});
    for (const texts::InEnglish& message : texts::MESSAGES_IN_ENGLISH) {
        table.emplace(message.sjis, Known{message.english, false});
    }
    return table;
}

}  // namespace

std::optional<std::string> spoken(std::string_view text) {
    static const Table table = known_texts();
    const auto found = table.find(text);
    if (found == table.end()) return std::nullopt;
    std::string shown = platform::translated(found->second.english);
    if (found->second.takes_version) {
        if (const std::size_t at = shown.find("%s"); at != std::string::npos) {
            shown.replace(at, 2, texts::VERSION_NUMBER);
        }
    }
    return shown;
}

}  // namespace kelvo::cli
