#include "pi/writer.h"

#include <algorithm>  // min

#include "names/exits.h"
#include "names/names.h"
#include "pi/texts.h"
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

void keep_date(platform::File& file, const SaveOptions& options) {
    // A failure leaves the file with the time of the save.
    if (options.keep_date && options.original) file.set_modified(options.original->modified);
}

// What is saved is the file that was read: when `now` (the file the name
// leads to by the time of the save) is another file, or was changed,
// nothing is saved. `shown` is the image's name as the run found it.
void require_file_read(const std::optional<platform::FileStatus>& now, const std::string& shown,
                       const SaveOptions& options) {
    if (!options.original) return;  // nothing to compare with
    if (!now || !platform::same_file_unchanged(*options.original, *now)) {
        names::fatal({texts::IMAGE_CHANGED, {shown}}, 1);
    }
}

// Puts the old header, and the old modification time, back after a failed
// in-place save, as far as the file lets it, and ends the run.
[[noreturn]] void undo_in_place(platform::File& file, const std::vector<std::uint8_t>& old,
                                const std::string& name, const SaveOptions& options) {
    if (!file.is_open()) file = platform::open_for_update(name).file;
    if (file.is_open() && file.write_all_at(old, 0) == 0) {
        if (options.original) file.set_modified(options.original->modified);
        file.sync();
    }
    names::exit_cannot_write(name);
}

// Same size, no backup: the new header overwrites the old one. Should any
// step fail, the old header is put back. A signal waits until it is done.
void save_in_place(const std::vector<std::uint8_t>& bytes, const std::string& name,
                   const std::string& shown, const SaveOptions& options) {
    const platform::InterruptsDeferred deferred;
    platform::OpenResult opened = platform::open_for_update(name);
    if (opened.error != 0) names::exit_cannot_open(name, opened.error);
    platform::File& file = opened.file;
    require_file_read(file.status(), shown, options);
    std::vector<std::uint8_t> old(bytes.size());
    if (file.read_at(old, 0) != static_cast<long>(old.size())) names::exit_cannot_write(name);
    if (file.write_all_at(bytes, 0) != 0) undo_in_place(file, old, name, options);
    keep_date(file, options);
    if (file.sync() != 0 || file.close() != 0) undo_in_place(file, old, name, options);
}

// The new file beside the image, complete and on disk, with the image's
// permission bits (and owner and group, where that is allowed); returns
// which file it is.
platform::FileId write_new_file(platform::NewFile& out, const std::vector<std::uint8_t>& bytes,
                                const platform::File& image, std::int64_t data_offset,
                                const SaveOptions& options) {
    const std::optional<platform::FileStatus> current = image.status();
    const mode_t permissions = current ? current->permissions : 0600;
    // Created with the image's bits (less set-user-ID and the like, which
    // come once the owner is set), so that a run killed half-way leaves a
    // file that whoever may read the image can test and clear away.
    if (int rc = out.create(permissions & 0777); rc == platform::IN_USE) {
        names::exit_in_use(out.path());
    } else if (rc != 0) {
        names::exit_cannot_open(out.path(), rc);
    }
    // A file of another owner may not be given away; one that cannot get the
    // image's permission bits is no copy of it.
    if (current) out.file().set_owner(current->owner, current->group);
    if (out.file().set_permissions(permissions) != 0) names::exit_cannot_write(out.path());
    if (out.file().write_all(bytes) != 0) names::exit_cannot_write(out.path());
    if (platform::copy_tail(image, static_cast<std::uint64_t>(data_offset), out.file(),
                            bytes.size()) != 0) {
        names::exit_cannot_write(out.path());
    }
    keep_date(out.file(), options);
    const std::optional<platform::FileStatus> written = out.file().status();
    if (out.finish() != 0 || !written) names::exit_cannot_write(out.path());
    return written->id;
}

// The new file takes the image's name in one step. Without "-b" the old file
// is linked to the backup name first, so the image's name never stands
// empty; where links are not to be had, it is renamed there instead. The
// name must still hold the file that was read; signals wait until the new
// file has its place.
void replace_image(platform::NewFile& out, const std::string& name, const std::string& shown,
                   const SaveOptions& options) {
    const bool no_backup = options.no_backup;
    const std::string backup = names::make_name(name, "BAK");
    const platform::InterruptsDeferred deferred;
    require_file_read(platform::status_of(name), shown, options);
    out.keep();
    if (!no_backup) {
        platform::remove_file(backup);
        if (platform::link_file(name, backup) != 0) names::rename_or_exit(name, backup);
    }
    names::rename_or_exit(out.path(), name);
    out.placed();
    if (no_backup) platform::remove_file(backup);
    platform::sync_directory_of(name);
}

}  // namespace

std::vector<std::uint8_t> encode_header(const Header& header) {
    Encoder out(header.written_size());
    out.byte(0x50);
    out.byte(0x69);
    if (header.user_name) {
        out.text("User:");
        out.text(*header.user_name);
        out.text("\r\n");
    }
    out.text(header.comment);
    out.byte(0x1A);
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

platform::FileId save_pi_file(const Header& header, const std::string& name,
                              const SaveOptions& options) {
    const std::vector<std::uint8_t> bytes = encode_header(header);
    // Through a symbolic link the file it leads to is saved, with its
    // temporary file and backup beside it, and the link stays a link.
    const std::string target = platform::resolve_links(name);
    if (options.no_backup && static_cast<std::int64_t>(bytes.size()) == header.data_offset) {
        save_in_place(bytes, target, name, options);
        return options.original ? options.original->id : platform::FileId{};
    }
    // The image is opened before the new file is made, so that an image that
    // cannot be read leaves nothing behind.
    platform::File image = names::open_or_exit(target);
    require_file_read(image.status(), name, options);
    platform::NewFile out(names::make_name(target, "$$$"));
    const platform::FileId saved = write_new_file(out, bytes, image, header.data_offset, options);
    image.close();
    replace_image(out, target, name, options);
    return saved;
}

}  // namespace kelvo::pi
