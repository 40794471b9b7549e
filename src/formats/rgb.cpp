/*
 * Exports the first sixteen palette entries to a ".RGB" file and reads such a file back, shifting
 * each intensity between the high and the low four bits. An export goes into a temporary file,
 * which is renamed over the final name as the last step, so a failure before that leaves an older
 * export as it was. The temporary file is either a new one or the turn the caller already holds.
 * The check against the image and the export both take their names from rgb_names(), so they speak
 * of the same two files.
 */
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

std::optional<fault::Fault> check_rgb_names(const std::string& pi_name,
                                            const platform::FileId& image) {
    const RgbNames names = rgb_names(pi_name);
    for (const std::string* side : {&names.rgb, &names.temporary}) {
        if (platform::leads_to(*side, image)) {
            return fault::Fault{fault::Kind::side_is_image, {pi_name, *side}};
        }
    }
    return std::nullopt;
}

namespace {

std::optional<fault::Fault> write_palette(platform::NewFile& out,
                                          std::span<const std::uint8_t> palette,
                                          const RgbNames& names) {
    // The palette must hold at least 48 bytes, since its length is not checked here; bytes beyond
    // those are ignored.
    std::array<std::uint8_t, RGB_FILE_BYTES> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Only the high four bits count, so 0x70 and its widened form 0x77 both give 7.
        bytes[i] = static_cast<std::uint8_t>(palette[i] >> 4);
    }
    // A turn arrives already created and is written as it is.
    if (!out.created()) {
        const platform::CreateResult created = out.create();
        if (created.in_use) return fault::Fault{fault::Kind::in_use, {out.path()}};
        if (!created.created()) return fault::cannot_open(names.rgb, created.error);
    }
    if (int rc = out.file().write_all(bytes); rc != 0) return fault::cannot_write(names.rgb, rc);
    // The replaced file's permission bits, or a new file's; never
    // set-user-ID, set-group-ID or sticky bits, whatever a link led to.
    const std::optional<platform::FileStatus> old = platform::status_of(names.rgb);
    const mode_t permissions = old ? old->permissions & 0777 : platform::default_permissions();
    if (int rc = out.file().set_permissions(permissions); rc != 0) {
        return fault::cannot_write(names.rgb, rc);
    }
    if (int rc = out.finish(); rc != 0) return fault::cannot_write(names.rgb, rc);
    // Held until the function returns, so that the look at the name, the rename and placed() count
    // as one step for interrupts.
    const platform::InterruptsDeferred deferred;
    // The rename goes by name and not by open file, so the name must still belong to the file
    // written here.
    if (!out.holds_its_name()) return fault::cannot_write(names.rgb);
    if (int rc = platform::rename_file(out.path(), names.rgb); rc != 0) {
        return fault::cannot_write(names.rgb, rc);
    }
    out.placed();
    return std::nullopt;
}

}  // namespace

std::optional<fault::Fault> save_rgb_palette(std::span<const std::uint8_t> palette,
                                             const std::string& pi_name, platform::NewFile* turn) {
    const RgbNames names = rgb_names(pi_name);
    // The turn is used only if it exists under exactly the export's temporary name; otherwise a
    // file local to this call does the work.
    if (turn == nullptr || turn->path() != names.temporary || !turn->created()) {
        platform::NewFile out(names.temporary);
        return write_palette(out, palette, names);
    }
    if (std::optional<fault::Fault> failed = write_palette(*turn, palette, names)) return failed;
    // The turn went with the file that became the ".RGB"; a Kelvo that took
    // it meanwhile keeps it.
    if (turn->create().in_use) return fault::Fault{fault::Kind::in_use, {turn->path()}};
    return std::nullopt;
}

std::optional<fault::Fault> load_rgb_palette(const std::string& name,
                                             std::span<std::uint8_t, 48> palette) {
    fault::Result<names::OpenedFile> opened = names::open_existing(names::name_to_open(name, "RGB"));
    if (!opened) return opened.fault();
    const platform::ReadCount got = opened->file.read_at(palette, 0);
    opened->file.close();
    // A longer file passes, and only its first 48 bytes are used.
    if (got.error != 0 || got.count != palette.size()) {
        return fault::Fault{fault::Kind::rgb_too_short, {opened->name}};
    }
    // The cast drops what was in the high four bits: 0x0F and 0x1F both become 0xF0.
    for (std::uint8_t& byte : palette) byte = static_cast<std::uint8_t>(byte << 4);
    return std::nullopt;
}

}  // namespace kelvo::formats
