// Where a picture's PNG file goes under the folder --png names: the
// picture's path below the argument it was found under (a --recursive
// walk's folders kept; every other name by its bare name), its extension
// replaced by "png", or kept in front of it (NAME.PI.png) where two
// pictures of one folder would otherwise share a PNG. In UTF-8 a name
// stored in Shift-JIS gets its UTF-8 spelling, so that the tree of PNG
// files reads as the user sees the names. A path that would lead out of
// the folder (an absolute one, a "." or ".." in it) has no place.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvo::formats {

struct PngPlace {
    std::string path;     // the PNG file's path: FOLDER/below/NAME.png
    std::string below;    // the folders between FOLDER and the file ("" for none)
};

struct PngPlaceRequest {
    std::string_view folder;    // what --png names
    std::string_view relative;  // the picture's path below its argument, or its bare name
    bool keep_extension = false;  // NAME.PI.png instead of NAME.png
    bool utf8_names = false;      // the run shows names in UTF-8
};

// The place, or nothing where the path would lead out of the folder.
std::optional<PngPlace> png_place(const PngPlaceRequest& request);

}  // namespace kelvo::formats
