#include "formats/rgb.h"

#include "names/names.h"
#include "names/open.h"
#include "platform/identity.h"
#include "platform/new_file.h"
#include "platform/signals.h"

namespace kelvo::formats {

RgbNames rgb_names(const std::string& pi_name) {
    return RgbNames{names::make_name(pi_name, "RGB"), names::make_name(pi_name, "$$$")};
}

fault::Result<> check_rgb_names(const std::string& pi_name, const platform::FileId& image) {
    const RgbNames names = rgb_names(pi_name);
    for (const std::string* side : {&names.rgb, &names.temporary}) {
        if (platform::leads_to(*side, image)) return fault::side_is_image(pi_name, *side);
    }
    return {};
}

namespace {

// A temporary file the system refused is reported by the ".RGB" name, which
// is the one the user knows.
fault::Result<> make_palette_file(platform::NewFile& out, const RgbNames& names) {
    if (out.created()) return {};
    fault::Result<> created = out.create();
    if (!created && !created.fault().is<fault::InUse>()) {
        return fault::cannot_open(names.rgb, created.fault().error());
    }
    return created;
}

fault::Result<> write_palette(platform::NewFile& out, std::span<const std::uint8_t> palette,
                              const RgbNames& names) {
    std::array<std::uint8_t, RGB_FILE_BYTES> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(palette[i] >> 4);
    }
    if (fault::Result<> made = make_palette_file(out, names); !made) return made;
    if (platform::SystemResult<> written = out.file().write_all(bytes); !written) {
        return fault::cannot_write(names.rgb, written.fault().error);
    }
    // The replaced file's permission bits, or a new file's; never
    // set-user-ID, set-group-ID or sticky bits, whatever a link led to.
    const std::optional<platform::FileStatus> old = platform::status_of(names.rgb);
    const mode_t permissions = old ? old->permissions & 0777 : platform::default_permissions();
    if (platform::SystemResult<> set = out.file().set_permissions(permissions); !set) {
        return fault::cannot_write(names.rgb, set.fault().error);
    }
    if (platform::SystemResult<> done = out.finish(); !done) {
        return fault::cannot_write(names.rgb, done.fault().error);
    }
    const platform::InterruptsDeferred deferred;
    if (!out.holds_its_name()) return fault::cannot_write(names.rgb);
    if (platform::SystemResult<> renamed = platform::rename_file(out.path(), names.rgb);
        !renamed) {
        return fault::cannot_write(names.rgb, renamed.fault().error);
    }
    out.placed();
    return {};
}

}  // namespace

fault::Result<> save_rgb_palette(std::span<const std::uint8_t> palette, const std::string& pi_name,
                                 platform::NewFile* turn) {
    const RgbNames names = rgb_names(pi_name);
    if (turn == nullptr || turn->path() != names.temporary || !turn->created()) {
        platform::NewFile out(names.temporary);
        return write_palette(out, palette, names);
    }
    if (fault::Result<> written = write_palette(*turn, palette, names); !written) return written;
    // The turn went with the file that became the ".RGB"; a Kelvo that took
    // it meanwhile keeps it. Any other failure to take it again only means
    // the save makes its own.
    if (fault::Result<> again = turn->create(); !again && again.fault().is<fault::InUse>()) {
        return again;
    }
    return {};
}

fault::Result<> load_rgb_palette(const std::string& name, std::span<std::uint8_t, 48> palette) {
    fault::Result<names::OpenedFile> opened = names::open_existing(names::name_to_open(name, "RGB"));
    if (!opened) return opened.fault();
    const platform::SystemResult<std::size_t> got = opened->file.read_at(palette, 0);
    static_cast<void>(opened->file.close());  // read only: nothing is lost
    if (!got || *got != palette.size()) return fault::rgb_too_short(opened->name);
    for (std::uint8_t& byte : palette) byte = static_cast<std::uint8_t>(byte << 4);
    return {};
}

}  // namespace kelvo::formats
