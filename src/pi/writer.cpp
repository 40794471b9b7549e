#include "pi/writer.h"

#include <algorithm>  // min
#include <cerrno>     // EISDIR, EEXIST

#include "names/chars.h"
#include "names/names.h"
#include "platform/identity.h"
#include "platform/image_folder.h"
#include "platform/new_file.h"
#include "platform/release.h"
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
using platform::SystemResult;

void keep_date(platform::File& file, const SaveOptions& options) {
    // A failure leaves the file with the time of the save.
    if (options.keep_date && options.original) {
        static_cast<void>(file.set_modified(options.original->modified));
    }
}

// What is saved is the file that was read: when `now` (the file the name
// leads to by the time of the save) is another file, or was changed,
// nothing is saved. `shown` is the image's name as the run found it.
fault::Result<> require_file_read(const std::optional<platform::FileStatus>& now,
                                  const std::string& shown, const SaveOptions& options) {
    if (!options.original) return {};  // nothing to compare with
    if (!now || !platform::same_file_unchanged(*options.original, *now)) {
        return fault::image_changed(shown);
    }
    return {};
}

// The same, for the image's name in its open folder: the folder must still
// be the one its name leads to, and hold the file that was read.
fault::Result<> require_file_read(const SaveTarget& target, const SaveOptions& options) {
    if (!options.original) return {};
    if (!target.folder->still_named()) return fault::image_changed(target.shown);
    return require_file_read(
        target.folder->status(platform::name_in_folder(target.names.target),
                             platform::Links::not_followed),
        target.shown, options);
}

// Puts the old header, and the old modification time, back after a failed
// in-place save, as far as the file lets it; returns the fault of the save.
Fault undo_in_place(platform::File& file, const std::vector<std::uint8_t>& old,
                    const SaveTarget& target, const SaveOptions& options,
                    const platform::SystemError& failure) {
    const std::string& name = target.names.target;
    if (!file.is_open()) {
        if (SystemResult<platform::File> again = target.folder->open(
                platform::name_in_folder(name), platform::ImageFolder::Use::update)) {
            file = std::move(*again);
        }
    }
    if (file.is_open() && file.write_all_at(old, 0)) {
        if (options.original) static_cast<void>(file.set_modified(options.original->modified));
        static_cast<void>(file.sync());
    }
    return fault::cannot_write(name, failure.error);
}

// Same size, no backup: the new header overwrites the old one. Should any
// step fail, the old header is put back. A signal waits until it is done.
fault::Result<> save_in_place(const std::vector<std::uint8_t>& bytes, const SaveTarget& target,
                              const SaveOptions& options) {
    const std::string& name = target.names.target;
    const platform::InterruptsDeferred deferred;
    SystemResult<platform::File> opened =
        target.folder->open(platform::name_in_folder(name), platform::ImageFolder::Use::update);
    if (!opened) return fault::cannot_open(name, opened.fault().error);
    platform::File& file = *opened;
    if (!target.folder->still_named()) return fault::image_changed(target.shown);
    if (fault::Result<> same = require_file_read(file.status(), target.shown, options); !same) {
        return same;
    }
    std::vector<std::uint8_t> old(bytes.size());
    if (const SystemResult<std::size_t> got = file.read_at(old, 0); !got || *got != old.size()) {
        return fault::cannot_write(name, got ? 0 : got.fault().error);
    }
    if (SystemResult<> written = file.write_all_at(bytes, 0); !written) {
        return undo_in_place(file, old, target, options, written.fault());
    }
    keep_date(file, options);
    if (SystemResult<> synced = file.sync(); !synced) {
        return undo_in_place(file, old, target, options, synced.fault());
    }
    if (SystemResult<> closed = file.close(); !closed) {
        return undo_in_place(file, old, target, options, closed.fault());
    }
    return {};
}

// A file Kelvo writes gets the image's permission bits (and owner and group,
// where that is allowed) only now, just before it takes its name: until
// then it is its owner's alone. Set-user-ID, set-group-ID and sticky bits
// are never given.
SystemResult<> give_image_bits(platform::File& file,
                               const std::optional<platform::FileStatus>& image,
                               const std::optional<platform::FileStatus>& now) {
    if (!image) return {};
    // A file of another owner may not be given away; one that cannot get the
    // image's permission bits is no copy of it.
    if (!now || now->owner != image->owner || now->group != image->group) {
        static_cast<void>(file.set_owner(image->owner, image->group));
    }
    return file.set_permissions(image->permissions & 0777);
}

// Makes the new file, unless the run made it already when it took its turn.
fault::Result<> make_new_file(platform::NewFile& out) {
    if (out.created()) return {};
    return out.create();
}

// A step of writing the file `name`, as the fault it is where it failed.
fault::Result<> written(const SystemResult<>& step, const std::string& name) {
    if (step) return {};
    return fault::cannot_write(name, step.fault().error);
}

// The image's size as it was read, which a save checks it still has.
std::optional<std::uint64_t> image_size(const SaveOptions& options) {
    if (!options.original) return std::nullopt;
    return options.original->size;
}

// The new file beside the image, complete and on disk; returns which file
// it is.
fault::Result<platform::FileId> write_new_file(platform::NewFile& out,
                                               const std::vector<std::uint8_t>& bytes,
                                               const platform::File& image,
                                               const SaveOptions& options) {
    if (fault::Result<> made = make_new_file(out); !made) return made.fault();
    if (fault::Result<> head = written(out.file().write_all(bytes), out.path()); !head) {
        return head.fault();
    }
    if (fault::Result<> tail = written(
            platform::copy_tail(image, static_cast<std::uint64_t>(options.picture_offset),
                                out.file(), bytes.size(), image_size(options)),
            out.path());
        !tail) {
        return tail.fault();
    }
    keep_date(out.file(), options);
    // Which file it is stays so through the change of its bits.
    const std::optional<platform::FileStatus> status = out.file().status();
    if (fault::Result<> bits =
            written(give_image_bits(out.file(), options.original, status), out.path());
        !bits) {
        return bits.fault();
    }
    if (fault::Result<> done = written(out.finish(), out.path()); !done) return done.fault();
    if (!status) return fault::cannot_write(out.path());
    return status->id;
}

// Where the file system keeps no hard links, the old image's backup is a
// copy, complete and on disk before the new file takes the image's name,
// with the image's time and bits.
fault::Result<> copy_old_image(platform::NewFile& copy, const platform::File& image) {
    if (fault::Result<> made = make_new_file(copy); !made) return made;
    const std::optional<platform::FileStatus> status = image.status();
    if (fault::Result<> copied =
            written(platform::copy_tail(image, 0, copy.file(), 0), copy.path());
        !copied) {
        return copied;
    }
    if (status) static_cast<void>(copy.file().set_modified(status->modified));
    if (fault::Result<> bits =
            written(give_image_bits(copy.file(), status, copy.file().status()), copy.path());
        !bits) {
        return bits;
    }
    return written(copy.finish(), copy.path());
}

// Below this, freeing a replaced backup takes a few milliseconds at most.
constexpr std::uint64_t LARGE_BACKUP = 64u << 20;

using platform::name_in_folder;
using platform::Links;

// Whether the old image becomes the backup: not with "-b", and not where
// "--keep-backup" finds one to keep.
bool backs_up(const SaveTarget& target, const SaveOptions& options) {
    if (options.no_backup) return false;
    return !options.keep_backup ||
           !target.folder->status(name_in_folder(target.names.backup), Links::followed);
}

// The old image linked under the name it has until it replaces the backup.
// The link goes again, on a signal too, unless it is kept.
class StagedLink {
public:
    StagedLink(const platform::ImageFolder& folder, const std::string& path)
        : folder_(folder), name_(name_in_folder(path)) {}
    StagedLink(const StagedLink&) = delete;
    StagedLink& operator=(const StagedLink&) = delete;
    ~StagedLink() {
        if (!linked_) return;
        const platform::InterruptsDeferred deferred;
        static_cast<void>(folder_.remove(name_));  // as a signal would
        platform::forget_on_interrupt(slot_);
    }

    // A leftover of a run that was killed under the name goes first.
    SystemResult<> link(const std::string& image) {
        const platform::InterruptsDeferred deferred;
        SystemResult<> linked = folder_.link(image, name_);
        if (!linked && linked.fault().error == EEXIST) {
            static_cast<void>(folder_.remove(name_));
            linked = folder_.link(image, name_);
        }
        if (linked) {
            linked_ = true;
            slot_ = platform::remove_on_interrupt(name_, folder_.fd());
        }
        return linked;
    }
    // Call with the signals deferred.
    void keep() {
        if (!linked_) return;
        linked_ = false;
        platform::forget_on_interrupt(slot_);
    }

private:
    const platform::ImageFolder& folder_;
    std::string name_;
    std::size_t slot_ = 0;
    bool linked_ = false;
};

// The old image under the name it has until it replaces the backup: linked
// there, or, where links are not to be had, copied. The old backup stays
// as it is until the new image has its name.
// `backup` is what stands under the backup's name (no link followed).
fault::Result<> stage_old_image(StagedLink& link, platform::NewFile& copy,
                                const SaveTarget& target,
                                std::optional<platform::FileStatus>& backup) {
    const SaveNames& names = target.names;
    // Nothing takes the place of a directory: found now, before the image
    // is replaced, the save changes nothing.
    backup = target.folder->status(name_in_folder(names.backup), Links::not_followed);
    if (backup && backup->directory()) {
        return fault::cannot_rename(names.target, names.backup, EISDIR);
    }
    const SystemResult<> linked = link.link(name_in_folder(names.target));
    if (linked) return {};
    if (!platform::links_unsupported(linked.fault())) {
        return fault::cannot_write(names.new_backup, linked.fault().error);
    }
    // A leftover of a killed run makes way for the copy.
    static_cast<void>(target.folder->remove(name_in_folder(names.new_backup)));
    return copy_old_image(copy, target.image);
}

fault::Result<> renamed(const SystemResult<>& step, const std::string& from,
                        const std::string& to) {
    if (step) return {};
    return fault::cannot_rename(from, to, step.fault().error);
}

// The new file takes the image's name in one step, and only then does the
// staged old image replace the backup, so that a failure at any step before
// leaves the image and the old backup as they were. The name must still
// hold the file that was read, in the folder it was found in; signals wait
// until the new file has its place. Once it has, a backup that fails is no
// failure of the save: it is what `backup_made` returns.
fault::Result<> replace_image(platform::NewFile& out, const SaveTarget& target,
                              const SaveOptions& options, fault::Result<>& backup_made) {
    const SaveNames& names = target.names;
    const platform::ImageFolder& folder = *target.folder;
    const bool backup = backs_up(target, options);
    // Declared before the deferral, so that a failure removes the staged
    // old image with the signals taken again.
    StagedLink link(folder, names.new_backup);
    platform::NewFile copy(target.folder, names.new_backup);
    std::optional<platform::FileStatus> old_backup_status;
    if (backup) {
        if (fault::Result<> staged = stage_old_image(link, copy, target, old_backup_status);
            !staged) {
            return staged;
        }
    }
    const platform::InterruptsDeferred deferred;
    if (fault::Result<> same = require_file_read(target, options); !same) return same;
    // Nothing but this run's own file may take the image's name.
    if (!out.holds_its_name()) return fault::cannot_write(out.path());
    if (fault::Result<> done =
            renamed(out.place_as(names.target), out.path(), names.target);
        !done) {
        return done;
    }
    out.placed();
    if (copy.created()) copy.placed();
    link.keep();
    // A large old backup is held open while it loses its name, and freed
    // only once the new names are in place, by a process of its own.
    std::optional<platform::File> old_backup;
    if (backup) {
        // No Kelvo changes the backup's name while this one holds the turn:
        // its status at the staging says whether it is large, and a large
        // one is looked at again as it is opened.
        old_backup = platform::hold_if_large(name_in_folder(names.backup), old_backup_status,
                                             LARGE_BACKUP, folder.fd());
        backup_made = renamed(folder.rename(name_in_folder(names.new_backup),
                                            name_in_folder(names.backup)),
                              names.new_backup, names.backup);
    } else if (options.no_backup && !options.keep_backup) {
        static_cast<void>(folder.remove(name_in_folder(names.backup)));  // saved either way
    }
    if (options.sync_directory) folder.sync();
    if (old_backup) platform::release_in_background(std::move(*old_backup));
    return {};
}

// Whether a name beside the image leads to the image itself, the name's
// status as `status_of` gives it.
template <typename StatusOf>
fault::Result<> check_names_with(const std::string& name, const SaveNames& names,
                                 const platform::FileId& image, const StatusOf& status_of) {
    for (const std::string* side : {&names.temporary, &names.backup}) {
        const std::optional<platform::FileStatus> status = status_of(*side);
        if (status && status->id == image) return fault::side_is_image(name, *side);
    }
    // A leftover of a killed run may be a second name of the image, which a
    // save only removes; the name is the image's own only where it has no
    // other.
    const std::optional<platform::FileStatus> staged = status_of(names.new_backup);
    if (staged && staged->id == image && staged->links == 1) {
        return fault::side_is_image(name, names.new_backup);
    }
    return {};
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
    std::string new_backup = names::make_name(target, "B$$");
    return SaveNames{std::move(target), std::move(temporary), std::move(backup),
                     std::move(new_backup)};
}

fault::Result<> check_save_names(const std::string& name, const platform::FileId& image) {
    return check_save_names(name, save_names(name), image);
}

fault::Result<> check_save_names(const std::string& name, const SaveNames& names,
                                 const platform::FileId& image) {
    return check_names_with(name, names, image,
                            [](const std::string& side) { return platform::status_of(side); });
}

fault::Result<> check_save_names(const std::string& name, const SaveNames& names,
                                 const platform::ImageFolder& folder,
                                 const platform::FileId& image) {
    return check_names_with(name, names, image, [&folder](const std::string& side) {
        return folder.status(platform::name_in_folder(side), platform::Links::followed);
    });
}

fault::Result<Saved> save_pi_file(const Header& header, const SaveTarget& target,
                                  const SaveOptions& options, platform::NewFile& temporary) {
    const std::vector<std::uint8_t> bytes = encode_header(header);
    if (options.no_backup && static_cast<std::int64_t>(bytes.size()) == options.picture_offset &&
        bytes.size() <= IN_PLACE_LIMIT) {
        if (fault::Result<> saved = save_in_place(bytes, target, options); !saved) {
            return saved.fault();
        }
        return Saved{options.original ? options.original->id : platform::FileId{}, {}};
    }
    // An image that is gone, or no longer the file read, costs no new file.
    const std::optional<platform::FileStatus> now = target.folder->status(
        platform::name_in_folder(target.names.target), platform::Links::not_followed);
    if (!now) return fault::cannot_open(target.names.target, errno);
    if (fault::Result<> same = require_file_read(now, target.shown, options); !same) {
        return same.fault();
    }
    const fault::Result<platform::FileId> written =
        write_new_file(temporary, bytes, target.image, options);
    if (!written) return written.fault();
    Saved saved{*written, {}};
    if (fault::Result<> replaced = replace_image(temporary, target, options, saved.backup);
        !replaced) {
        return replaced.fault();
    }
    return saved;
}

}  // namespace kelvo::pi
