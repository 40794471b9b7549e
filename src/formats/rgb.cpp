#include "formats/rgb.h"

#include "formats/texts.h"
#include "names/exits.h"
#include "names/names.h"
#include "platform/new_file.h"
#include "platform/signals.h"

namespace kelvo::formats {

void save_rgb_palette(std::span<const std::uint8_t> palette, const std::string& pi_name) {
    std::array<std::uint8_t, RGB_FILE_BYTES> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(palette[i] >> 4);
    }
    const std::string name = names::make_name(pi_name, "RGB");
    // The replaced file's permission bits, or a new file's (0666 less umask).
    const std::optional<platform::FileStatus> old = platform::status_of(name);
    platform::NewFile out(names::make_name(pi_name, "$$$"));
    if (int rc = out.create(0666); rc == platform::IN_USE) {
        names::exit_in_use(out.path());
    } else if (rc != 0) {
        names::exit_cannot_open(name, rc);
    }
    if (old && out.file().set_permissions(old->permissions) != 0) names::exit_cannot_write(name);
    if (out.file().write_all(bytes) != 0 || out.finish() != 0) names::exit_cannot_write(name);
    const platform::InterruptsDeferred deferred;
    if (platform::rename_file(out.path(), name) != 0) names::exit_cannot_write(name);
    out.placed();
}

void load_rgb_palette(const std::string& name, std::span<std::uint8_t, 48> palette) {
    platform::File file = names::open_existing_or_exit(names::name_to_open(name, "RGB"));
    const long n = file.read_at(palette, 0);
    file.close();
    if (n != static_cast<long>(palette.size())) names::fatal({texts::RGB_TOO_SHORT, {}}, 1);
    for (std::uint8_t& byte : palette) byte = static_cast<std::uint8_t>(byte << 4);
}

}  // namespace kelvo::formats
