// The files of the gallery's page (index.html, its style sheet and scripts),
// kept as sources under gallery/ and built into the program, so that Kelvo
// writes them into each gallery as they are.
#pragma once

#include <span>
#include <string_view>

namespace kelvo::gallery {

struct Asset {
    std::string_view name;   // its name in the gallery's folder
    std::string_view bytes;  // its contents
};

std::span<const Asset> page_assets();

}  // namespace kelvo::gallery
