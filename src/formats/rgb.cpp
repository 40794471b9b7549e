#include "formats/rgb.h"

#include "names/names.h"
#include "names/open.h"
#include "platform/new_file.h"
#include "platform/signals.h"

namespace kelvo::formats {

RgbNames rgb_names(const std::string& pi_name) {
    return RgbNames{names::make_name(pi_name, "RGB"), names::make_name(pi_name, "$$$")};
}

std::optional<fault::Fault> save_rgb_palette(std::span<const std::uint8_t> palette,
                                             const std::string& pi_name) {
    std::array<std::uint8_t, RGB_FILE_BYTES> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(palette[i] >> 4);
    }
    const RgbNames names = rgb_names(pi_name);
    // The replaced file's permission bits, or a new file's (0666 less umask).
    const std::optional<platform::FileStatus> old = platform::status_of(names.rgb);
    platform::NewFile out(names.temporary);
    const platform::CreateResult created = out.create(0666);
    if (created.in_use) return fault::Fault{fault::Kind::in_use, {out.path()}};
    if (!created.created()) return fault::cannot_open(names.rgb, created.error);
    if (old) {
        if (int rc = out.file().set_permissions(old->permissions); rc != 0) {
            return fault::cannot_write(names.rgb, rc);
        }
    }
    if (int rc = out.file().write_all(bytes); rc != 0) return fault::cannot_write(names.rgb, rc);
    if (int rc = out.finish(); rc != 0) return fault::cannot_write(names.rgb, rc);
    const platform::InterruptsDeferred deferred;
    if (int rc = platform::rename_file(out.path(), names.rgb); rc != 0) {
        return fault::cannot_write(names.rgb, rc);
    }
    out.placed();
    return std::nullopt;
}

std::optional<fault::Fault> load_rgb_palette(const std::string& name,
                                             std::span<std::uint8_t, 48> palette) {
    fault::Result<names::OpenedFile> opened = names::open_existing(names::name_to_open(name, "RGB"));
    if (!opened) return opened.fault();
    const platform::ReadCount got = opened->file.read_at(palette, 0);
    opened->file.close();
    if (got.error != 0 || got.count != palette.size()) {
        return fault::Fault{fault::Kind::rgb_too_short, {opened->name}};
    }
    for (std::uint8_t& byte : palette) byte = static_cast<std::uint8_t>(byte << 4);
    return std::nullopt;
}

}  // namespace kelvo::formats
