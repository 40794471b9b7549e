#include "formats/png_place.h"

#include <vector>

#include "names/chars.h"
#include "names/names.h"
#include "text/encoding.h"

namespace kelvo::formats {

namespace {

// The parts of a relative path, or nothing for one that is absolute or
// holds an empty part, "." or "..".
std::optional<std::vector<std::string>> parts_of(std::string_view path) {
    if (path.empty() || path.front() == '/') return std::nullopt;
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const std::size_t slash = path.find('/', start);
        const std::string_view part = path.substr(start, slash - start);
        if (part.empty() || part == "." || part == "..") return std::nullopt;
        parts.emplace_back(part);
        if (slash == std::string_view::npos) return parts;
        start = slash + 1;
    }
}

// A name as the user reads it in UTF-8: one that is valid UTF-8 already
// stays, one that is exact Shift-JIS is converted, anything else keeps its
// bytes (there is no spelling to give it).
std::string spelled(std::string part, bool utf8_names) {
    if (!utf8_names || names::is_ascii(part) || names::is_valid_utf8(part)) return part;
    text::Decoded decoded = text::from_cp932(part);
    return decoded.exact ? std::move(decoded.utf8) : part;
}

}  // namespace

std::optional<PngPlace> png_place(const PngPlaceRequest& request) {
    std::optional<std::vector<std::string>> parts = parts_of(request.relative);
    if (!parts) return std::nullopt;
    PngPlace place;
    place.path = request.folder;
    if (!place.path.ends_with('/')) place.path += '/';
    for (std::size_t i = 0; i + 1 < parts->size(); ++i) {
        if (!place.below.empty()) place.below += '/';
        place.below += spelled((*parts)[i], request.utf8_names);
    }
    if (!place.below.empty()) place.path += place.below + '/';
    const std::string file = spelled(parts->back(), request.utf8_names);
    place.path += request.keep_extension ? file + ".png" : names::make_name(file, "png");
    return place;
}

}  // namespace kelvo::formats
