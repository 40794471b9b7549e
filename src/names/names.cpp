#include "names/names.h"

#include "names/chars.h"
#include "platform/directory.h"
#include "platform/file.h"

namespace kelvo::names {

namespace {

// Position of the extension dot in `name`, or npos.
std::size_t extension_dot(std::string_view name) {
    std::size_t start = directory_part(name).size();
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
    return same_name_ignoring_case(name.substr(dot + 1), extension);
}

std::string name_to_open(std::string_view name, std::string_view extension) {
    return has_extension(name, extension) ? std::string(name) : make_name(name, extension);
}

// A '/' never stands inside a UTF-8 sequence; in Shift-JIS the byte behind
// a lead byte belongs to its character, whatever it looks like.
std::string_view directory_part(std::string_view name) {
    std::size_t end = 0;
    const TextRule rule = is_ascii(name) ? TextRule::utf8 : rule_of(name);
    switch (rule) {  // an ASCII name splits as a UTF-8 one does
        case TextRule::utf8:
            if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos) {
                end = slash + 1;
            }
            break;
        case TextRule::shift_jis:
            for (std::size_t i = 0; i < name.size();) {
                if (is_lead_byte(static_cast<unsigned char>(name[i]))) {
                    i += 2;
                    continue;
                }
                if (name[i] == '/') end = i + 1;
                ++i;
            }
            break;
    }
    return name.substr(0, end);
}

std::string_view base_name(std::string_view name) {
    return name.substr(directory_part(name).size());
}

std::string bare_name(std::string_view name) {
    return std::string(base_name(make_name(name, "")));
}

// ASCII letters match in either case. In a Shift-JIS name the byte behind a
// lead byte belongs to a double-byte character and must match exactly, even
// where it looks like a letter; in a UTF-8 name every ASCII byte stands for
// itself. Two names that differ only in ASCII letters follow the same rule,
// so the rule of the first decides.
bool same_name_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    switch (rule_of(a)) {
        case TextRule::utf8:
            for (std::size_t i = 0; i < a.size(); ++i) {
                if (upper_ascii(a[i]) != upper_ascii(b[i])) return false;
            }
            return true;
        case TextRule::shift_jis:
            for (std::size_t i = 0; i < a.size(); ++i) {
                if (is_lead_byte(static_cast<unsigned char>(a[i]))) {
                    if (a.substr(i, 2) != b.substr(i, 2)) return false;
                    ++i;
                } else if (upper_ascii(a[i]) != upper_ascii(b[i])) {
                    return false;
                }
            }
            return true;
    }
    return false;
}

std::string existing_case_variant(const std::string& name) {
    if (platform::is_regular_file(name)) return name;
    const std::string_view own = base_name(name);
    const std::string directory(directory_part(name));
    for (const std::string& candidate :
         platform::list_regular_files(directory, platform::DotFiles::include)) {
        if (same_name_ignoring_case(candidate, own)) return directory + candidate;
    }
    return name;
}

}  // namespace kelvo::names
