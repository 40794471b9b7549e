#include "save/image_edit.h"

#include <algorithm>  // equal
#include <cerrno>     // ENOENT
#include <chrono>
#include <vector>
#include <utility>  // move

#include "formats/rgb.h"
#include "names/open.h"
#include "pi/writer.h"
#include "platform/byte_stream.h"
#include "platform/identity.h"
#include "platform/image_folder.h"
#include "platform/signals.h"

namespace kelvo::save {

namespace {

using fault::Fault;
using platform::SystemResult;

using platform::ImageFolder;
using platform::Links;
using platform::name_in_folder;

fault::Result<> side_file_fault(const std::string& name, const pi::SaveNames& names,
                                const ImageFolder& folder, const platform::FileId& image,
                                const Access& access) {
    if (access.saves) {
        if (fault::Result<> checked = pi::check_save_names(name, names, folder, image); !checked) {
            return checked;
        }
    }
    if (access.exports) return formats::check_rgb_names(name, image);
    return {};
}

// The image as found by its name, before the turn is taken: which file it
// is. A file a walk found is opened through the walk's folder, and the
// name must still lead to it, since the save goes by the name.
fault::Result<std::optional<platform::FileStatus>> found_by_name(const std::string& name,
                                                                 const names::Place& place) {
    fault::Result<names::RegularFile> file = names::open_regular_file(name, place);
    if (!file) return file.fault();
    std::optional<platform::FileStatus> status = std::move(file->status);
    if (status && place && !platform::leads_to(name, status->id)) {
        return fault::image_changed(name);
    }
    return status;
}

// The folder that holds the image (beside the file its links lead to),
// opened once: it must hold the file found, under its own name, not
// through a link. A check's `checked` status must hold whole: the same
// file, unchanged.
fault::Result<std::shared_ptr<const ImageFolder>> open_folder(
    const std::string& name, const pi::SaveNames& names,
    const std::optional<platform::FileStatus>& found, bool checked) {
    platform::SystemResult<std::shared_ptr<const ImageFolder>> folder =
        ImageFolder::holding(names.target);
    if (!folder) return fault::cannot_open(name, folder.fault().error);
    if (!found) return std::move(*folder);
    const std::optional<platform::FileStatus> there =
        (*folder)->status(name_in_folder(names.target), Links::not_followed);
    const bool same = there && (checked ? platform::same_file_unchanged(*found, *there)
                                        : there->id == found->id);
    if (!same) return fault::image_changed(name);
    return std::move(*folder);
}

// The image opened in its folder, once the turn is held: a regular file,
// and its status.
struct Opened {
    platform::File file;
    std::optional<platform::FileStatus> status;
};

fault::Result<Opened> open_image_in(const std::string& name, const pi::SaveNames& names,
                                    const ImageFolder& folder) {
    platform::SystemResult<platform::File> file =
        folder.open(name_in_folder(names.target), ImageFolder::Use::reading);
    if (!file) return fault::cannot_open(name, file.fault().error);
    std::optional<platform::FileStatus> status = file->status();
    if (status && !status->regular()) return fault::cannot_open(name, ENOENT);
    return Opened{std::move(*file), std::move(status)};
}

// The image's temporary file, created and locked: the run's turn. None
// where the folder allows no new file; a wait that runs out is a fault.
fault::Result<std::unique_ptr<platform::NewFile>> take_turn(
    const std::string& name, const pi::SaveNames& names,
    const std::shared_ptr<const ImageFolder>& folder, const Access& access,
    const WaitNotice& notice) {
    // A leftover of a killed run stays until a save or an export replaces it.
    auto turn = std::make_unique<platform::NewFile>(folder, names.temporary);
    fault::Result<> taken = turn->hold();
    const auto in_use = [&] { return !taken && taken.fault().is<fault::InUse>(); };
    if (in_use() && access.wait_seconds > 0) {
        if (notice) notice(name, access.wait_seconds);
        taken = turn->hold(std::chrono::steady_clock::now() +
                           std::chrono::seconds(access.wait_seconds));
    }
    if (in_use()) return fault::wait_ran_out(name);
    if (!taken) turn.reset();
    return turn;
}

// Makes `out` where it is not made yet; a temporary file the system refused
// is reported by the name `shown`, the one the user knows.
fault::Result<> make_file(platform::NewFile& out, const std::string& shown) {
    if (out.created()) return {};
    fault::Result<> created = out.create();
    if (!created && !created.fault().is<fault::InUse>()) {
        return fault::cannot_open(shown, created.fault().error());
    }
    return created;
}

// A step of writing `name`, its errno as the fault cannot_write.
fault::Result<> written(const SystemResult<>& step, const std::string& name) {
    if (step) return {};
    return fault::cannot_write(name, step.fault().error);
}

// NAME.RGB written whole in `out` and renamed into place.
fault::Result<> write_rgb_file(platform::NewFile& out, std::span<const std::uint8_t> palette,
                               const formats::RgbNames& names) {
    if (fault::Result<> made = make_file(out, names.rgb); !made) return made;
    const std::array<std::uint8_t, formats::RGB_FILE_BYTES> bytes = formats::rgb_file_bytes(palette);
    if (fault::Result<> done = written(out.file().write_all(bytes), names.rgb); !done) return done;
    // The replaced file's permission bits, or a new file's; never
    // set-user-ID, set-group-ID or sticky bits, whatever a link led to.
    const std::optional<platform::FileStatus> old = platform::status_of(names.rgb);
    const mode_t permissions = old ? old->permissions & 0777 : platform::default_permissions();
    if (fault::Result<> done = written(out.file().set_permissions(permissions), names.rgb); !done) {
        return done;
    }
    if (fault::Result<> done = written(out.finish(), names.rgb); !done) return done;
    const platform::InterruptsDeferred deferred;
    if (!out.holds_its_name()) return fault::cannot_write(names.rgb);
    if (fault::Result<> done = written(out.place_as(names.rgb), names.rgb); !done) return done;
    out.placed();
    return {};
}

// Whether the file at `path` holds exactly the bytes of `image`, which has
// `size` bytes: a copy of the image that a save never put to use.
bool holds_same_bytes(const ImageFolder& folder, const std::string& name, platform::File& image,
                      std::uint64_t size) {
    SystemResult<platform::File> copy = folder.open(name, ImageFolder::Use::reading);
    if (!copy) return false;
    const std::optional<platform::FileStatus> status = copy->status();
    if (!status || status->size != size) return false;
    std::vector<std::uint8_t> a(64 * 1024);
    std::vector<std::uint8_t> b(a.size());
    for (std::uint64_t at = 0; at < size;) {
        const SystemResult<std::size_t> got_a = image.read_at(a, at);
        const SystemResult<std::size_t> got_b = copy->read_at(b, at);
        if (!got_a || !got_b || *got_a != *got_b || *got_a == 0 ||
            !std::equal(a.begin(), a.begin() + static_cast<long>(*got_a), b.begin())) {
            return false;
        }
        at += *got_a;
    }
    return true;
}

// A NAME.B$$ found once the turn is held is what a save killed between its
// renames left: the old image, staged to become the backup. One that is the
// image itself, or a copy of it where the file system keeps no hard links
// (the kill came before the new file took the name), goes; any other
// becomes NAME.BAK as that save would have made it, or goes where
// --keep-backup keeps an existing NAME.BAK.
fault::Result<> finish_staged_backup(const pi::SaveNames& names, const ImageFolder& folder,
                                     platform::File& file, const platform::FileStatus& image,
                                     bool keep_backup) {
    const std::string name = name_in_folder(names.new_backup);
    const std::string backup = name_in_folder(names.backup);
    // Mostly there is none, which one look tells.
    std::optional<platform::FileStatus> staged = folder.status(name, Links::not_followed);
    if (!staged || staged->directory()) return {};
    if (!staged->regular()) staged = folder.status(name, Links::followed);
    if (!staged) return {};
    const bool stale = staged->id == image.id ||
                       (keep_backup && folder.status(backup, Links::followed)) ||
                       holds_same_bytes(folder, name, file, image.size);
    const platform::InterruptsDeferred deferred;
    if (stale) return written(folder.remove(name), names.new_backup);
    if (SystemResult<> renamed = folder.rename(name, backup); !renamed) {
        return fault::cannot_rename(names.new_backup, names.backup, renamed.fault().error);
    }
    return {};
}

}  // namespace

OpenImage::OpenImage(std::string name, pi::SaveNames names, Access access,
                     std::shared_ptr<const platform::ImageFolder> folder, platform::File file,
                     std::optional<platform::FileStatus> status,
                     std::unique_ptr<platform::NewFile> turn)
    : name_(std::move(name)), names_(std::move(names)), access_(access),
      folder_(std::move(folder)), file_(std::move(file)), turn_(std::move(turn)),
      status_(std::move(status)) {}

fault::Result<OpenImage> OpenImage::open(const std::string& name, const Access& access,
                                         const WaitNotice& notice, const names::Place& place,
                                         const std::optional<platform::FileStatus>& checked) {
    // Which file the image is, before the turn is taken: as a check found it
    // moments ago, or as its name leads to it now.
    std::optional<platform::FileStatus> found = checked;
    if (!checked) {
        fault::Result<std::optional<platform::FileStatus>> by_name = found_by_name(name, place);
        if (!by_name) return by_name.fault();
        found = std::move(*by_name);
    }
    // The names beside the image, its links followed once; from here on
    // every step goes through the folder that holds them.
    pi::SaveNames names = pi::save_names(name);
    fault::Result<std::shared_ptr<const ImageFolder>> folder =
        open_folder(name, names, found, checked.has_value());
    if (!folder) return folder.fault();
    // Checked before the turn is taken, since the turn is taken by one of
    // those names.
    if (found) {
        if (fault::Result<> side = side_file_fault(name, names, **folder, found->id, access);
            !side) {
            return side.fault();
        }
    }
    fault::Result<std::unique_ptr<platform::NewFile>> turn =
        take_turn(name, names, *folder, access, notice);
    if (!turn) return turn.fault();
    // Another Kelvo may have saved a new file under the name meanwhile.
    fault::Result<Opened> opened = open_image_in(name, names, **folder);
    if (!opened) return opened.fault();
    OpenImage image(name, std::move(names), access, std::move(*folder), std::move(opened->file),
                    std::move(opened->status), std::move(*turn));
    if (image.status_ && (!found || found->id != image.status_->id)) {
        if (fault::Result<> side = side_file_fault(name, image.names_, *image.folder_,
                                                   image.status_->id, access);
            !side) {
            return side.fault();
        }
    }
    if (image.turn_ && image.status_) {
        if (fault::Result<> finished = finish_staged_backup(
                image.names_, *image.folder_, image.file_, *image.status_, access.keep_backup);
            !finished) {
            return finished.fault();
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

fault::Result<> ReadImage::export_palette() {
    const formats::RgbNames names = formats::rgb_names(image_.name_);
    platform::NewFile* turn = image_.turn_.get();
    if (turn == nullptr || turn->path() != names.temporary) {
        // Beside the name, where that is not beside the file its link leads to.
        platform::NewFile out(names.temporary);
        return write_rgb_file(out, header_.palette, names);
    }
    if (fault::Result<> done = write_rgb_file(*turn, header_.palette, names); !done) return done;
    // The turn went with the file that became the ".RGB"; a Kelvo that took
    // it meanwhile keeps it. Any other failure to take it again only means
    // the save makes its own.
    if (fault::Result<> again = turn->create(); !again && again.fault().is<fault::InUse>()) {
        return again;
    }
    return {};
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
            if (fault::Result<> loaded = formats::load_rgb_palette(
                    name, std::span<std::uint8_t, 48>(palette.bytes.data(), 48));
                !loaded) {
                return loaded.fault();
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
    platform::NewFile own(image_.folder_, image_.names_.temporary);
    platform::NewFile& temporary = image_.turn_ ? *image_.turn_ : own;
    if (image_.turn_ && !temporary.created()) {
        if (fault::Result<> made = make_file(temporary, temporary.path()); !made) {
            return made.fault();
        }
    }
    const pi::SaveTarget target{image_.name_, image_.names_, image_.folder_, image_.file_};
    fault::Result<pi::Saved> saved = pi::save_pi_file(edited, target, options, temporary);
    static_cast<void>(image_.file_.close());  // read only: nothing is lost
    image_.turn_.reset();
    return saved;
}

}  // namespace kelvo::save
