#include "formats/png_file.h"

#include <algorithm>  // min
#include <cerrno>     // EEXIST
#include <string>

#include "formats/png_filter_trial.h"
#include "names/names.h"
#include "platform/folders.h"
#include "platform/signals.h"

namespace kelvo::formats {

namespace {

using MaybeFault = std::optional<fault::Fault>;

fault::Fault exists(const std::string& path) { return fault::exists(path); }

// A name that leads to the picture's own file is never written over: the
// picture would be lost to its own PNG.
MaybeFault leads_to_source(const std::string& name, const PngFileOptions& options) {
    if (!options.source) return std::nullopt;
    const std::optional<platform::FileStatus> status = platform::status_of(name);
    if (!status || status->id != *options.source) return std::nullopt;
    return fault::side_is_image(options.source_name, name);
}

std::uint64_t dots_of(const PictureFormat& format, const PngOptions& options) {
    const auto [width, height] = png_size(format, options);
    return width * height;
}

// The picture as its PNG has it, where the picture can be decoded first:
// one found whole needs no room for transparency, and a large damaged one
// ends a few rows below its last decoded row; nothing where the PNG would
// be too large. A whole 256-colour picture's rows are filtered as the trial
// beside that first decode finds smaller.
struct PngShape {
    PictureFormat format;
    PngOptions png;
};

std::optional<PngShape> bounded_shape(const PictureFormat& format,
                                           const PngFileOptions& options, const Decode& decode) {
    PngShape shape{format, options.png};
    if (options.repeatable) {
        std::optional<FilterTrial> trial;
        if (format.colors == 256) trial.emplace(format.width, format.height);
        const PictureResult checked =
            decode(trial ? trial->sink() : [](std::uint32_t, std::span<const std::uint8_t>) {});
        shape.png.transparent_rest = !checked.whole();
        if (trial && checked.whole()) shape.png.palette_rows = trial->best();
        if (!checked.whole() && dots_of(format, options.png) > LARGE_PICTURE_DOTS) {
            shape.format.height = std::min(format.height, checked.rows + TRANSPARENT_REST_ROWS);
        }
    }
    if (dots_of(shape.format, options.png) > MAX_PNG_DOTS) return std::nullopt;
    return shape;
}

}  // namespace

fault::Result<WrittenPng> write_png(const std::string& path, const PictureFormat& format,
                                    const PngFileOptions& options, const Decode& decode) {
    if (!options.below.empty()) {
        if (const platform::SystemResult<> made =
                platform::make_folders_below(options.folder, options.below);
            !made) {
            std::string folders = options.folder;
            if (!folders.ends_with('/')) folders += '/';
            return fault::cannot_open(folders + options.below, made.fault().error);
        }
    }
    const std::string temporary = names::make_name(path, "$$$");
    for (const std::string* name : {&path, &temporary}) {
        if (MaybeFault own = leads_to_source(*name, options)) return *own;
    }
    // Nothing is decoded for a file that could not take its name.
    if (!options.replace && platform::status_of(path)) return exists(path);
    const std::optional<PngShape> shape = bounded_shape(format, options, decode);
    if (!shape) {
        const auto [width, height] = png_size(format, options.png);
        return fault::png_too_large(path, std::to_string(width) + "x" + std::to_string(height));
    }
    WrittenPng written{{}, std::make_unique<platform::NewFile>(temporary)};
    platform::NewFile& out = *written.file;
    if (fault::Result<> created = out.create(); !created) return created.fault();
    {
        PngWriter writer(out.file(), shape->format, shape->png);
        written.result = decode(writer.sink());
        if (const platform::SystemResult<> ended = writer.finish(); !ended) {
            return fault::cannot_write(path, ended.fault().error);
        }
    }
    // Made for its owner alone while it is written; a new file's bits once
    // it is whole.
    if (const platform::SystemResult<> set =
            out.file().set_permissions(platform::default_permissions());
        !set) {
        return fault::cannot_write(path, set.fault().error);
    }
    const auto durability = options.synced ? platform::NewFile::Durability::synced
                                           : platform::NewFile::Durability::unsynced;
    if (const platform::SystemResult<> done = out.finish(durability); !done) {
        return fault::cannot_write(path, done.fault().error);
    }
    return written;
}

// Without leave to replace, a hard link takes the name only where none is
// there, so that a file made meanwhile by someone else is never lost; a file
// system without hard links gets the rename behind a look at the name. The
// look at what the name leads to comes last, just before it is taken.
MaybeFault place_png(WrittenPng& written, const std::string& path, const PngFileOptions& options) {
    platform::NewFile& out = *written.file;
    if (MaybeFault own = leads_to_source(path, options)) return own;
    if (!options.replace) {
        const platform::SystemResult<> linked = platform::link_file(out.path(), path);
        if (linked) return std::nullopt;  // the temporary name goes with `out`
        if (linked.fault().error == EEXIST) return exists(path);
        if (platform::status_of(path)) return exists(path);
    }
    const platform::InterruptsDeferred deferred;
    if (const platform::SystemResult<> renamed = platform::rename_file(out.path(), path);
        !renamed) {
        return fault::cannot_rename(out.path(), path, renamed.fault().error);
    }
    out.placed();
    return std::nullopt;
}

fault::Result<PictureResult> save_png(const std::string& path, const PictureFormat& format,
                                      const PngFileOptions& options, const Decode& decode) {
    fault::Result<WrittenPng> written = write_png(path, format, options, decode);
    if (!written) return written.fault();
    if (MaybeFault failed = place_png(*written, path, options)) return *failed;
    return written->result;
}

}  // namespace kelvo::formats
