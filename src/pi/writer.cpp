#include "pi/writer.h"

#include <algorithm>  // min

#include "names/chars.h"
#include "names/names.h"
#include "platform/identity.h"
#include "platform/new_file.h"
#include "platform/signals.h"

namespace kelvo::pi {

namespace {

class Encoder {
public:
    explicit Encoder(std::size_t size) { bytes_.reserve(size); }
    void byte(unsigned value) { bytes_.push_back(static_cast<std::uint8_t>(value & 0xFF)); }
    void word_be(unsigned value) {
        byte((value >> 8) & 0xFF);
        byte(value & 0xFF);
    }
    void text(const std::string& text) { bytes_.insert(bytes_.end(), text.begin(), text.end()); }
    template <typename Bytes>
    void block(const Bytes& bytes, std::size_t count) {
        const std::size_t n = std::min(count, bytes.size());
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.begin() + static_cast<long>(n));
    }
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

using fault::Fault;
using MaybeFault = std::optional<Fault>;

void keep_date(platform::File& file, const SaveOptions& options) {
    // A failure leaves the file with the time of the save.
    if (options.keep_date && options.original) file.set_modified(options.original->modified);
}

// What is saved is the file that was read: when `now` (the file the name
// leads to by the time of the save) is another file, or was changed,
// nothing is saved. `shown` is the image's name as the run found it.
MaybeFault require_file_read(const std::optional<platform::FileStatus>& now,
                             const std::string& shown, const SaveOptions& options) {
    if (!options.original) return std::nullopt;  // nothing to compare with
    if (!now || !platform::same_file_unchanged(*options.original, *now)) {
        return Fault{fault::Kind::image_changed, {shown}};
    }
    return std::nullopt;
}

// Puts the old header, and the old modification time, back after a failed
// in-place save, as far as the file lets it; returns the fault of the save.
Fault undo_in_place(platform::File& file, const std::vector<std::uint8_t>& old,
                    const std::string& name, const SaveOptions& options, int error) {
    if (!file.is_open()) file = platform::open_for_update(name).file;
    if (file.is_open() && file.write_all_at(old, 0) == 0) {
        if (options.original) file.set_modified(options.original->modified);
        file.sync();
    }
    return fault::cannot_write(name, error);
}

// Same size, no backup: the new header overwrites the old one. Should any
// step fail, the old header is put back. A signal waits until it is done.
MaybeFault save_in_place(const std::vector<std::uint8_t>& bytes, const std::string& name,
                         const std::string& shown, const SaveOptions& options) {
    const platform::InterruptsDeferred deferred;
    platform::OpenResult opened = platform::open_for_update(name);
    if (opened.error != 0) return fault::cannot_open(name, opened.error);
    platform::File& file = opened.file;
    if (MaybeFault changed = require_file_read(file.status(), shown, options)) return changed;
    std::vector<std::uint8_t> old(bytes.size());
    if (const platform::ReadCount got = file.read_at(old, 0); got.count != old.size()) {
        return fault::cannot_write(name, got.error);
    }
    if (int rc = file.write_all_at(bytes, 0); rc != 0) {
        return undo_in_place(file, old, name, options, rc);
    }
    keep_date(file, options);
    if (int rc = file.sync(); rc != 0) return undo_in_place(file, old, name, options, rc);
    if (int rc = file.close(); rc != 0) return undo_in_place(file, old, name, options, rc);
    return std::nullopt;
}

// The new file beside the image, complete and on disk, with the image's
// permission bits (and owner and group, where that is allowed); returns
// which file it is.
fault::Result<platform::FileId> write_new_file(platform::NewFile& out,
                                               const std::vector<std::uint8_t>& bytes,
                                               const platform::File& image,
                                               const SaveOptions& options) {
    const std::optional<platform::FileStatus> current = image.status();
    const mode_t permissions = current ? current->permissions : 0600;
    // Created with the image's bits (less set-user-ID and the like, which
    // come once the owner is set), so that a run killed half-way leaves a
    // file that whoever may read the image can test and clear away.
    const platform::CreateResult created = out.create(permissions & 0777);
    if (created.in_use) return Fault{fault::Kind::in_use, {out.path()}};
    if (!created.created()) return fault::cannot_open(out.path(), created.error);
    // A file of another owner may not be given away; one that cannot get the
    // image's permission bits is no copy of it.
    if (current) out.file().set_owner(current->owner, current->group);
    if (int rc = out.file().set_permissions(permissions); rc != 0) {
        return fault::cannot_write(out.path(), rc);
    }
    if (int rc = out.file().write_all(bytes); rc != 0) return fault::cannot_write(out.path(), rc);
    if (int rc = platform::copy_tail(image, static_cast<std::uint64_t>(options.picture_offset),
                                     out.file(), bytes.size());
        rc != 0) {
        return fault::cannot_write(out.path(), rc);
    }
    keep_date(out.file(), options);
    const std::optional<platform::FileStatus> written = out.file().status();
    if (int rc = out.finish(); rc != 0 || !written) return fault::cannot_write(out.path(), rc);
    return written->id;
}

MaybeFault rename_step(const std::string& from, const std::string& to) {
    if (int rc = platform::rename_file(from, to); rc != 0) {
        return Fault{fault::Kind::cannot_rename, {from, to}, rc};
    }
    return std::nullopt;
}

// The new file takes the image's name in one step. Without "-b" the old file
// is linked to the backup name first, so the image's name never stands
// empty; where links are not to be had, it is renamed there instead. The
// name must still hold the file that was read; signals wait until the new
// file has its place.
MaybeFault replace_image(platform::NewFile& out, const SaveNames& names, const std::string& shown,
                         const SaveOptions& options) {
    const std::string& name = names.target;
    const platform::InterruptsDeferred deferred;
    if (MaybeFault changed = require_file_read(platform::status_of(name), shown, options)) {
        return changed;
    }
    out.keep();
    if (!options.no_backup) {
        platform::remove_file(names.backup);
        if (platform::link_file(name, names.backup) != 0) {
            if (MaybeFault failed = rename_step(name, names.backup)) return failed;
        }
    }
    if (MaybeFault failed = rename_step(out.path(), name)) return failed;
    out.placed();
    if (options.no_backup) platform::remove_file(names.backup);
    if (options.sync_directory) platform::sync_directory_of(name);
    return std::nullopt;
}

}  // namespace

std::vector<std::uint8_t> encode_header(const Header& header) {
    Encoder out(header.written_size());
    out.word_be(PI_SIGNATURE);
    if (header.user_name) {
        out.text("User:");
        out.text(*header.user_name);
        out.text("\r\n");
    }
    out.text(header.comment);
    out.byte(names::END_OF_TEXT);
    out.text(header.hidden_comment);
    out.byte(0x00);
    out.byte(static_cast<unsigned>(header.mode_byte));
    out.byte(static_cast<unsigned>(header.ratio_v));
    out.byte(static_cast<unsigned>(header.ratio_h));
    out.byte(static_cast<unsigned>(header.planes));
    out.block(header.saver, 4);
    out.word_be(header.machine_info_length);
    out.block(header.machine_info, header.machine_info_length);
    out.word_be(static_cast<std::uint16_t>(header.width));
    out.word_be(static_cast<std::uint16_t>(header.height));
    out.block(header.palette, static_cast<std::size_t>(header.palette_length));
    return out.take();
}

SaveNames save_names(const std::string& name) {
    std::string target = platform::resolve_links(name);
    std::string temporary = names::make_name(target, "$$$");
    std::string backup = names::make_name(target, "BAK");
    return SaveNames{std::move(target), std::move(temporary), std::move(backup)};
}

fault::Result<platform::FileId> save_pi_file(const Header& header, const std::string& name,
                                             const SaveOptions& options) {
    const std::vector<std::uint8_t> bytes = encode_header(header);
    // Through a symbolic link the file it leads to is saved, with its
    // temporary file and backup beside it, and the link stays a link.
    const SaveNames names = save_names(name);
    if (options.no_backup && static_cast<std::int64_t>(bytes.size()) == options.picture_offset) {
        if (MaybeFault failed = save_in_place(bytes, names.target, name, options)) return *failed;
        return options.original ? options.original->id : platform::FileId{};
    }
    // The image is opened before the new file is made, so that an image that
    // cannot be read leaves nothing behind.
    platform::OpenResult image = platform::open_for_reading(names.target);
    if (image.error != 0) return fault::cannot_open(names.target, image.error);
    if (MaybeFault changed = require_file_read(image.file.status(), name, options)) return *changed;
    platform::NewFile out(names.temporary);
    const fault::Result<platform::FileId> saved = write_new_file(out, bytes, image.file, options);
    if (!saved) return saved;
    image.file.close();
    if (MaybeFault failed = replace_image(out, names, name, options)) return *failed;
    return saved;
}

}  // namespace kelvo::pi
