#include "formats/png_file.h"

#include <cerrno>  // EEXIST

#include "names/names.h"
#include "platform/file.h"
#include "platform/new_file.h"
#include "platform/signals.h"

namespace kelvo::formats {

namespace {

// Gives the finished file its name. Without leave to replace, a hard link
// takes the name only where none is there, so that a file made meanwhile by
// someone else is never lost; a file system without hard links gets the
// rename behind a look at the name.
fault::Result<> place(platform::NewFile& out, const std::string& path, bool replace) {
    if (!replace) {
        const platform::SystemResult<> linked = platform::link_file(out.path(), path);
        if (linked) return {};  // the temporary name goes with `out`
        if (linked.fault().error == EEXIST) return fault::exists(path);
        if (platform::status_of(path)) return fault::exists(path);
    }
    const platform::InterruptsDeferred deferred;
    if (const platform::SystemResult<> renamed = platform::rename_file(out.path(), path);
        !renamed) {
        return fault::cannot_rename(out.path(), path, renamed.fault().error);
    }
    out.placed();
    return {};
}

}  // namespace

fault::Result<PictureResult> save_png(const std::string& path, const PictureFormat& format,
                                      const PngFileOptions& options, const Decode& decode) {
    // Nothing is decoded for a file that could not take its name.
    if (!options.replace && platform::status_of(path)) return fault::exists(path);
    platform::NewFile out(names::make_name(path, "$$$"));
    if (fault::Result<> created = out.create(); !created) return created.fault();
    PictureResult result;
    {
        PngWriter writer(out.file(), format, options.png);
        result = decode(writer.sink());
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
    if (fault::Result<> placed = place(out, path, options.replace); !placed) return placed.fault();
    return result;
}

}  // namespace kelvo::formats
