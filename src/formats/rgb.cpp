/*
 * Moves palettes between Pi pictures and their side files by shifting each byte four bits, right
 * on the way out and left on the way in. The export check takes its names from rgb_names, so it
 * tests the ones callers get there.
 */
#include "formats/rgb.h"

#include "names/names.h"
#include "names/open.h"
#include "platform/identity.h"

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

std::array<std::uint8_t, RGB_FILE_BYTES> rgb_file_bytes(std::span<const std::uint8_t> palette) {
    std::array<std::uint8_t, RGB_FILE_BYTES> bytes{};
    // A shorter palette leaves the remaining bytes zero, and a longer one is cut off.
    for (std::size_t i = 0; i < bytes.size() && i < palette.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(palette[i] >> 4);
    }
    return bytes;
}

fault::Result<> load_rgb_palette(const std::string& name, std::span<std::uint8_t, 48> palette) {
    fault::Result<names::OpenedFile> opened = names::open_existing(names::name_to_open(name, "RGB"));
    if (!opened) return opened.fault();
    const platform::SystemResult<std::size_t> got = opened->file.read_at(palette, 0);
    static_cast<void>(opened->file.close());  // read only: nothing is lost
    // A failed read gives the same fault as a short one.
    if (!got || *got != palette.size()) return fault::rgb_too_short(opened->name);
    // The file's own high bits drop out: 0x0F and 0x1F both become 0xF0.
    for (std::uint8_t& byte : palette) byte = static_cast<std::uint8_t>(byte << 4);
    return {};
}

}  // namespace kelvo::formats
