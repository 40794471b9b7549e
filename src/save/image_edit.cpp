#include "save/image_edit.h"

#include <algorithm>  // equal
#include <chrono>
#include <vector>
#include <utility>  // move

#include "formats/rgb.h"
#include "names/open.h"
#include "pi/writer.h"
#include "platform/byte_stream.h"
#include "platform/identity.h"
#include "platform/signals.h"

namespace kelvo::save {

namespace {

using fault::Fault;
using MaybeFault = std::optional<Fault>;

MaybeFault side_file_fault(const std::string& name, const platform::FileId& image,
                           const Access& access) {
    if (access.saves) {
        if (MaybeFault fault = pi::check_save_names(name, image)) return fault;
    }
    if (access.exports) return formats::check_rgb_names(name, image);
    return std::nullopt;
}

fault::Result<platform::File> open_checked(const std::string& name, const Access& access) {
    fault::Result<platform::File> file = names::open_regular(name);
    if (!file) return file;
    if (const std::optional<platform::FileStatus> status = file->status()) {
        if (MaybeFault fault = side_file_fault(name, status->id, access)) return *fault;
    }
    return file;
}

// The image's temporary file, created and locked: the run's turn. None
// where the folder allows no new file; a wait that runs out is a fault.
fault::Result<std::unique_ptr<platform::NewFile>> take_turn(const std::string& name,
                                                            const Access& access,
                                                            const WaitNotice& notice) {
    // A leftover of a killed run stays until a save or an export replaces it.
    auto turn = std::make_unique<platform::NewFile>(pi::save_names(name).temporary);
    platform::CreateResult taken = turn->hold();
    if (taken.in_use && access.wait_seconds > 0) {
        if (notice) notice(name, access.wait_seconds);
        taken = turn->hold(std::chrono::steady_clock::now() +
                           std::chrono::seconds(access.wait_seconds));
    }
    if (taken.in_use) return Fault{fault::Kind::wait_ran_out, {name}};
    if (!taken.created()) turn.reset();
    return turn;
}

// Makes `out` where it is not made yet.
MaybeFault make_file(platform::NewFile& out, const std::string& shown) {
    if (out.created()) return std::nullopt;
    const platform::CreateResult created = out.create();
    if (created.in_use) return Fault{fault::Kind::in_use, {out.path()}};
    if (!created.created()) return fault::cannot_open(shown, created.error);
    return std::nullopt;
}

// NAME.RGB written whole in `out` and renamed into place.
MaybeFault write_rgb_file(platform::NewFile& out, std::span<const std::uint8_t> palette,
                          const formats::RgbNames& names) {
    if (MaybeFault failed = make_file(out, names.rgb)) return failed;
    const std::array<std::uint8_t, formats::RGB_FILE_BYTES> bytes = formats::rgb_file_bytes(palette);
    if (int rc = out.file().write_all(bytes); rc != 0) return fault::cannot_write(names.rgb, rc);
    // The replaced file's permission bits, or a new file's; never
    // set-user-ID, set-group-ID or sticky bits, whatever a link led to.
    const std::optional<platform::FileStatus> old = platform::status_of(names.rgb);
    const mode_t permissions = old ? old->permissions & 0777 : platform::default_permissions();
    if (int rc = out.file().set_permissions(permissions); rc != 0) {
        return fault::cannot_write(names.rgb, rc);
    }
    if (int rc = out.finish(); rc != 0) return fault::cannot_write(names.rgb, rc);
    const platform::InterruptsDeferred deferred;
    if (!out.holds_its_name()) return fault::cannot_write(names.rgb);
    if (int rc = platform::rename_file(out.path(), names.rgb); rc != 0) {
        return fault::cannot_write(names.rgb, rc);
    }
    out.placed();
    return std::nullopt;
}

// Whether the file at `path` holds exactly the bytes of `image`, which has
// `size` bytes: a copy of the image that a save never put to use.
bool holds_same_bytes(const std::string& path, platform::File& image, std::uint64_t size) {
    platform::OpenResult copy = platform::open_for_reading(path);
    if (copy.error != 0) return false;
    const std::optional<platform::FileStatus> status = copy.file.status();
    if (!status || status->size != size) return false;
    std::vector<std::uint8_t> a(64 * 1024);
    std::vector<std::uint8_t> b(a.size());
    for (std::uint64_t at = 0; at < size;) {
        const platform::ReadCount got_a = image.read_at(a, at);
        const platform::ReadCount got_b = copy.file.read_at(b, at);
        if (got_a.error != 0 || got_b.error != 0 || got_a.count != got_b.count || got_a.count == 0 ||
            !std::equal(a.begin(), a.begin() + static_cast<long>(got_a.count), b.begin())) {
            return false;
        }
        at += got_a.count;
    }
    return true;
}

// A NAME.B$$ found once the turn is held is what a save killed between its
// renames left: the old image, staged to become the backup. One that is the
// image itself, or a copy of it where the file system keeps no hard links
// (the kill came before the new file took the name), goes; any other
// becomes NAME.BAK as that save would have made it, or goes where
// --keep-backup keeps an existing NAME.BAK.
MaybeFault finish_staged_backup(const std::string& name, platform::File& file,
                                const platform::FileStatus& image, bool keep_backup) {
    const pi::SaveNames names = pi::save_names(name);
    const std::optional<platform::FileStatus> staged = platform::status_of(names.new_backup);
    if (!staged || platform::is_directory(names.new_backup)) return std::nullopt;
    const bool stale = staged->id == image.id ||
                       (keep_backup && platform::status_of(names.backup)) ||
                       holds_same_bytes(names.new_backup, file, image.size);
    const platform::InterruptsDeferred deferred;
    if (stale) {
        if (int rc = platform::remove_file(names.new_backup); rc != 0) {
            return fault::cannot_write(names.new_backup, rc);
        }
        return std::nullopt;
    }
    if (int rc = platform::rename_file(names.new_backup, names.backup); rc != 0) {
        return Fault{fault::Kind::cannot_rename, {names.new_backup, names.backup}, rc};
    }
    return std::nullopt;
}

}  // namespace

OpenImage::OpenImage(std::string name, Access access, platform::File file,
                     std::unique_ptr<platform::NewFile> turn)
    : name_(std::move(name)), access_(access), file_(std::move(file)), turn_(std::move(turn)),
      status_(file_.status()) {}

fault::Result<OpenImage> OpenImage::open(const std::string& name, const Access& access,
                                         const WaitNotice& notice) {
    // Checked before the turn is taken, since taking it clears a leftover
    // temporary file away.
    {
        fault::Result<platform::File> before = open_checked(name, access);
        if (!before) return before.fault();
    }
    fault::Result<std::unique_ptr<platform::NewFile>> turn = take_turn(name, access, notice);
    if (!turn) return turn.fault();
    // Another Kelvo may have saved a new file under the name meanwhile.
    fault::Result<platform::File> file = open_checked(name, access);
    if (!file) return file.fault();
    OpenImage image(name, access, std::move(*file), std::move(*turn));
    if (image.turn_ && image.status_) {
        if (MaybeFault failed =
                finish_staged_backup(name, image.file_, *image.status_, access.keep_backup)) {
            return *failed;
        }
    }
    return image;
}

ReadImage OpenImage::read() && { return ReadImage(std::move(*this)); }

ReadImage::ReadImage(OpenImage image) : image_(std::move(image)) {
    platform::ByteStream input(image_.file_);
    result_ = pi::read_pi_header(header_, image_.name_, input);
}

bool ReadImage::has_rgb_palette() const { return header_.has_palette() && header_.planes == 4; }

MaybeFault ReadImage::export_palette() {
    const formats::RgbNames names = formats::rgb_names(image_.name_);
    platform::NewFile* turn = image_.turn_.get();
    if (turn == nullptr || turn->path() != names.temporary) {
        platform::NewFile out(names.temporary);
        return write_rgb_file(out, header_.palette, names);
    }
    if (MaybeFault failed = write_rgb_file(*turn, header_.palette, names)) return failed;
    // The turn went with the file that became the ".RGB"; a Kelvo that took
    // it meanwhile keeps it.
    if (turn->create().in_use) return Fault{fault::Kind::in_use, {turn->path()}};
    return std::nullopt;
}

fault::Result<pi::Edited> ReadImage::edited(pi::EditRequest request,
                                            const std::optional<std::string>& rgb_file) const {
    if (rgb_file) {
        // Only a 16-colour picture has room for a ".RGB" palette; for any
        // other the file is not read, and the edit passes it over.
        pi::Palette palette{{}, pi::PaletteFit::rgb_file};
        if (header_.planes == 4) {
            palette.bytes.resize(formats::RGB_FILE_BYTES);
            const std::string& name = rgb_file->empty() ? header_.file_name : *rgb_file;
            if (MaybeFault failed = formats::load_rgb_palette(
                    name, std::span<std::uint8_t, 48>(palette.bytes.data(), 48))) {
                return *failed;
            }
        }
        request.palette = std::move(palette);
    }
    return pi::edit_header(header_, request);
}

fault::Result<pi::Saved> ReadImage::save(const pi::Header& edited,
                                         const SaveSettings& settings) && {
    pi::SaveOptions options{settings.keep_date, settings.no_backup, settings.keep_backup,
                            image_.status_, header_.data_offset};
    options.sync_directory = settings.sync_directory;
    // Without a turn, the save makes the temporary file itself. A leftover
    // the turn kept goes now that a save goes ahead, in place or not.
    platform::NewFile own(pi::save_names(image_.name_).temporary);
    platform::NewFile& temporary = image_.turn_ ? *image_.turn_ : own;
    if (image_.turn_ && !temporary.created()) {
        if (MaybeFault failed = make_file(temporary, temporary.path())) return *failed;
    }
    fault::Result<pi::Saved> saved = pi::save_pi_file(edited, image_.name_, options, temporary);
    image_.file_.close();
    image_.turn_.reset();
    return saved;
}

}  // namespace kelvo::save
