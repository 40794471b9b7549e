#include "names/names.h"

#include <optional>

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
            for (const CharAt c : CharWalk(name, rule)) {
                if (c.code == '/') end = c.next;
            }
            break;
    }
    return name.substr(0, end);
}

std::string_view base_name(std::string_view name) {
    return name.substr(directory_part(name).size());
}

// make_name(name, "") without making it: the name up to its extension's dot.
std::string bare_name(std::string_view name) {
    return std::string(base_name(name.substr(0, extension_dot(name))));
}

// ASCII letters match in either case. In a Shift-JIS name the byte behind a
// lead byte belongs to a double-byte character and must match exactly, even
// where it looks like a letter; in a UTF-8 name every ASCII byte stands for
// itself. Two names that differ only in ASCII letters follow the same rule,
// so the rule of the first decides.
bool same_name_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (const CharAt c : CharWalk(a, rule_of(a))) {
        const bool same = c.size() == 1 ? upper_ascii(a[c.at]) == upper_ascii(b[c.at])
                                        : a.substr(c.at, c.size()) == b.substr(c.at, c.size());
        if (!same) return false;
    }
    return true;
}

// The first variant in byte order is kept while the directory is read, so
// that its names need not be gathered and sorted.
std::string existing_case_variant(const std::string& name) {
    if (platform::is_regular_file(name)) return name;
    const std::string_view own = base_name(name);
    const std::string directory(directory_part(name));
    std::optional<std::string> first;
    platform::visit_regular_files(directory, platform::DotFiles::include,
                                  [&](std::string_view candidate) {
                                      if (same_name_ignoring_case(candidate, own) &&
                                          (!first || candidate < *first)) {
                                          first = std::string(candidate);
                                      }
                                  });
    return first ? directory + *first : name;
}

}  // namespace kelvo::names
