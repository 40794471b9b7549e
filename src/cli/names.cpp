#include "cli/names.h"

#include "cli/texts.h"
#include "pi/texts.h"
#include "platform/console.h"
#include "platform/directory.h"
#include "search/matcher.h"

namespace kelvo::cli {

namespace {

// Position of the extension dot in `name`, or npos.
std::size_t extension_dot(std::string_view name) {
    std::size_t start = name.size() - base_name(name).size();
    if (start < name.size() && name[start] == '.') ++start;
    if (start < name.size() && name[start] == '.') ++start;
    const std::size_t dot = name.rfind('.');
    return (dot == std::string_view::npos || dot < start) ? std::string_view::npos : dot;
}

// Names are Shift-JIS: ASCII letters match in either case, while the byte
// behind a lead byte belongs to a double-byte character and must match
// exactly, even where it looks like a letter.
bool same_name_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (search::is_lead_byte(static_cast<unsigned char>(a[i]))) {
            if (a.substr(i, 2) != b.substr(i, 2)) return false;
            ++i;
        } else if (search::upper_ascii(a[i]) != search::upper_ascii(b[i])) {
            return false;
        }
    }
    return true;
}

// The name to open for `name`: itself when it is a regular file, otherwise
// the first regular file in its directory whose name differs only in letter
// case (a directory of exactly that name does not stand in the way).
std::string existing_case_variant(const std::string& name) {
    if (platform::is_regular_file(name)) return name;
    const std::string_view own = base_name(name);
    const std::string directory = name.substr(0, name.size() - own.size());
    for (const std::string& candidate :
         platform::list_regular_files(directory, platform::DotFiles::include)) {
        if (same_name_ignoring_case(candidate, own)) return directory + candidate;
    }
    return name;
}

}  // namespace

std::string make_name(std::string_view name, std::string_view extension) {
    const std::size_t dot = extension_dot(name);
    std::string result(name.substr(0, dot));
    if (!extension.empty()) {
        result += '.';
        result += extension;
    }
    return result;
}

bool has_extension(std::string_view name, std::string_view extension) {
    const std::size_t dot = extension_dot(name);
    if (dot == std::string_view::npos) return false;
    return same_name_ignoring_case(name.substr(dot + 1), extension);
}

std::string name_to_open(std::string_view name, std::string_view extension) {
    return has_extension(name, extension) ? std::string(name) : make_name(name, extension);
}

std::string_view base_name(std::string_view name) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < name.size();) {
        if (search::is_lead_byte(static_cast<unsigned char>(name[i]))) {
            i += 2;
            continue;
        }
        if (name[i] == '/') start = i + 1;
        ++i;
    }
    return name.substr(start);
}

std::string bare_name(std::string_view name) {
    return std::string(base_name(make_name(name, "")));
}

void exit_cannot_open(const std::string& name, int error) {
    platform::fatal(platform::format(texts::CANNOT_OPEN, name.c_str()), error);
}

void exit_cannot_write(const std::string& name) {
    platform::fatal(platform::format(pi::texts::CANNOT_WRITE, name.c_str()), 1);
}

platform::File open_or_exit(const std::string& name) {
    platform::OpenResult opened = platform::open_for_reading(name);
    if (opened.error != 0) exit_cannot_open(name, opened.error);
    return std::move(opened.file);
}

platform::File open_existing_or_exit(const std::string& name, std::string* opened) {
    const std::string actual = existing_case_variant(name);
    platform::OpenResult result = platform::open_for_reading(actual);
    if (result.error != 0) exit_cannot_open(name, result.error);
    if (opened != nullptr) *opened = actual;
    return std::move(result.file);
}

void rename_or_exit(const std::string& from, const std::string& to) {
    if (platform::rename_file(from, to) != 0) {
        platform::fatal(platform::format(texts::CANNOT_RENAME, from.c_str(), to.c_str()), 1);
    }
}

}  // namespace kelvo::cli
