#include "cli/names.h"

#include <algorithm>  // equal

#include "cli/texts.h"
#include "pi/texts.h"
#include "platform/console.h"
#include "platform/directory.h"
#include "search/matcher.h"

namespace kelvo::cli {

namespace {

// Position of the extension dot in `name`, or npos.
std::size_t extension_dot(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    if (start < name.size() && name[start] == '.') ++start;
    if (start < name.size() && name[start] == '.') ++start;
    const std::size_t dot = name.rfind('.');
    return (dot == std::string_view::npos || dot < start) ? std::string_view::npos : dot;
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
    const std::string_view own = name.substr(dot + 1);
    return own.size() == extension.size() &&
           std::equal(own.begin(), own.end(), extension.begin(),
                      [](char a, char b) { return search::upper_ascii(a) == search::upper_ascii(b); });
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
    const std::string actual = platform::find_case_variant(name).value_or(name);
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
