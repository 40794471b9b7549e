#include "formats/png_file.h"

#include <cerrno>  // EEXIST

#include "names/names.h"
#include "platform/file.h"
#include "platform/new_file.h"
#include "platform/signals.h"

namespace kelvo::formats {

namespace {

fault::Fault exists(const std::string& path) { return fault::Fault{fault::Kind::exists, {path}}; }

// Gives the finished file its name. Without leave to replace, a hard link
// takes the name only where none is there, so that a file made meanwhile by
// someone else is never lost; a file system without hard links gets the
// rename behind a look at the name.
std::optional<fault::Fault> place(platform::NewFile& out, const std::string& path, bool replace) {
    if (!replace) {
        const int linked = platform::link_file(out.path(), path);
        if (linked == 0) return std::nullopt;  // the temporary name goes with `out`
        if (linked == EEXIST) return exists(path);
        if (platform::status_of(path)) return exists(path);
    }
    const platform::InterruptsDeferred deferred;
    if (const int rc = platform::rename_file(out.path(), path); rc != 0) {
        return fault::Fault{fault::Kind::cannot_rename, {out.path(), path}, rc};
    }
    out.placed();
    return std::nullopt;
}

}  // namespace

fault::Result<PictureResult> save_png(const std::string& path, const PictureFormat& format,
                                      const PngFileOptions& options, const Decode& decode) {
    // Nothing is decoded for a file that could not take its name.
    if (!options.replace && platform::status_of(path)) return exists(path);
    platform::NewFile out(names::make_name(path, "$$$"));
    const platform::CreateResult created = out.create();
    if (created.in_use) return fault::Fault{fault::Kind::in_use, {out.path()}};
    if (!created.created()) return fault::cannot_open(out.path(), created.error);
    PictureResult result;
    {
        PngWriter writer(out.file(), format, options.png);
        result = decode(writer.sink());
        // PNG_REFUSED (a picture of no dots) has no errno to tell.
        if (const int rc = writer.finish(); rc != 0) {
            return fault::cannot_write(path, rc == PNG_REFUSED ? 0 : rc);
        }
    }
    // Made for its owner alone while it is written; a new file's bits once
    // it is whole.
    if (const int rc = out.file().set_permissions(platform::default_permissions()); rc != 0) {
        return fault::cannot_write(path, rc);
    }
    const auto durability = options.synced ? platform::NewFile::Durability::synced
                                           : platform::NewFile::Durability::unsynced;
    if (const int rc = out.finish(durability); rc != 0) return fault::cannot_write(path, rc);
    if (std::optional<fault::Fault> failed = place(out, path, options.replace)) return *failed;
    return result;
}

}  // namespace kelvo::formats
