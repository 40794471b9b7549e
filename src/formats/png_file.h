// A decoded picture saved as a PNG file. The file is written under a
// temporary name beside it (NAME.$$$) and takes its name only once it is
// complete, so that a PNG file of that name is always whole: an earlier one
// stays as it was when the new one cannot be finished, and is replaced only
// when the caller asks for it.
//
// Writing and placing are two steps, so that pictures written on several
// threads take their names in the order a run found them (and a run that
// stops early leaves no PNG file a run without threads would not have made).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "fault/fault.h"
#include "formats/picture.h"
#include "formats/png.h"
#include "platform/file.h"
#include "platform/new_file.h"

namespace kelvo::formats {

// Decodes a picture, handing its rows to the sink, and says how far it got.
using Decode = std::function<PictureResult(const RowSink&)>;

// Where the decode may be repeated, a picture is decoded once before it is
// written: one found whole is written with no room for transparency (the
// smallest layout, formats/png.h), and the work a damaged one costs is
// bounded by the data it has, not by the size its header claims: one of
// more than LARGE_PICTURE_DOTS gets no more than TRANSPARENT_REST_ROWS
// transparent rows below its last decoded row (its PNG is that much shorter
// than the picture). No PNG of more than MAX_PNG_DOTS dots is written.
inline constexpr std::uint64_t LARGE_PICTURE_DOTS = std::uint64_t{1} << 22;
inline constexpr std::uint32_t TRANSPARENT_REST_ROWS = 16;
inline constexpr std::uint64_t MAX_PNG_DOTS = std::uint64_t{1} << 28;

struct PngFileOptions {
    PngOptions png;
    bool replace = false;  // a file already under the name is replaced
    // The file is on the disk before it takes its name; a file that is made
    // again from its source whenever it is found wanting need not wait.
    bool synced = true;
    // The picture's own file and its name: neither the PNG's name nor its
    // temporary name may lead to it (a Pi file called "X.$$$", or "Y.png"
    // with --overwrite).
    std::optional<platform::FileId> source;
    std::string source_name;
    // The folders `below` (relative, "" for none) inside `folder` that the
    // PNG file's path goes through: made where missing, no link followed.
    std::string folder;
    std::string below;
    // `decode` may be called more than once (it reads its data anew, and
    // tells how far they go).
    bool repeatable = false;
};

// A PNG file written whole and synced under its temporary name, which is
// removed with it unless place_png gives it its name.
struct WrittenPng {
    PictureResult result;
    std::unique_ptr<platform::NewFile> file;
};

// Writes the picture `decode` yields as the PNG file that is to be `path`:
// the rows a damaged picture never reached are transparent. The decode's
// result, or what stood in the way: exists (a file is there and may not be
// replaced), side_is_image, png_too_large, in_use, cannot_open, cannot_write.
fault::Result<WrittenPng> write_png(const std::string& path, const PictureFormat& format,
                                    const PngFileOptions& options, const Decode& decode);

// Gives a written PNG file its name: exists, side_is_image or cannot_rename
// where it cannot take it.
std::optional<fault::Fault> place_png(WrittenPng& written, const std::string& path,
                                      const PngFileOptions& options);

// Both steps at once.
fault::Result<PictureResult> save_png(const std::string& path, const PictureFormat& format,
                                      const PngFileOptions& options, const Decode& decode);

}  // namespace kelvo::formats
