#include "pi/edit.h"

#include <algorithm>  // copy_n, equal
#include <cstring>    // strlen
#include <span>

#include "formats/rgb.h"
#include "names/chars.h"

namespace kelvo::pi {

const std::array<std::uint8_t, 48> DIGITAL8_PALETTE = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0xFF,
    0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF,
    0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0xFF,
    0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF,
};

namespace {

// Saver names are compared as texts up to their first zero byte, blind to
// the case of ASCII letters.
bool same_saver(const std::array<char, 5>& a, const std::array<char, 5>& b) {
    const std::size_t length_a = std::strlen(a.data());
    const std::size_t length_b = std::strlen(b.data());
    return length_a == length_b && std::equal(a.data(), a.data() + length_a, b.data(),
                                              [](char x, char y) {
                                                  return names::upper_ascii(x) == names::upper_ascii(y);
                                              });
}

void apply_saver(Header& header, const EditRequest& request) {
    if (request.saver_bytes) {
        std::copy_n(request.saver_bytes->begin(), 4, header.saver.begin());
        return;
    }
    if (request.saver[0] == '\0' || same_saver(request.saver, header.saver)) return;
    std::copy_n(request.saver.begin(), 4, header.saver.begin());
}

// Only a ratio asked for changes the header's: a comment edit keeps the
// picture's aspect.
void apply_ratio(Header& header, const EditRequest& request) {
    if (!request.ratio) return;
    header.ratio_v = request.ratio->v;
    header.ratio_h = request.ratio->h;
}

void apply_start(Header& header, const EditRequest& request) {
    switch (request.start_action) {
        case StartAction::START_KEEP:
            return;
        case StartAction::START_SET: {
            const auto x = static_cast<std::uint16_t>(request.start_x);
            const auto y = static_cast<std::uint16_t>(request.start_y);
            header.machine_info = {};
            header.machine_info[0] = 0x01;
            header.machine_info[1] = static_cast<std::uint8_t>(x >> 8);
            header.machine_info[2] = static_cast<std::uint8_t>(x & 0xFF);
            header.machine_info[3] = static_cast<std::uint8_t>(y >> 8);
            header.machine_info[4] = static_cast<std::uint8_t>(y & 0xFF);
            header.machine_info_length = 5;
            header.machine_info_kind = MachineInfoKind::MACHINE_INFO_START;
            return;
        }
        case StartAction::START_DELETE:
            header.machine_info_length = 0;
            header.machine_info[0] = 0;
            header.machine_info_kind = MachineInfoKind::MACHINE_INFO_NONE;
            return;
    }
}

void set_sixteen_colour_palette(Header& header) {
    header.mode_byte = static_cast<std::int16_t>(header.mode_byte & ~NO_PALETTE_BIT);
    header.palette_length = 48;
}

// Adds the warning for a palette that does not fit the image, if any; a
// ".RGB" file that cannot be read is a fault.
fault::Result<> apply_palette_source(Header& header, const PaletteSource& source,
                                     std::vector<EditWarning>& warnings) {
    switch (source.kind) {
        case PaletteKind::remove:
            header.mode_byte = static_cast<std::int16_t>(header.mode_byte | NO_PALETTE_BIT);
            header.palette_length = 0;
            return {};
        case PaletteKind::digital8:
            if (header.planes != 4) {
                warnings.push_back(EditWarning::digital8_ignored);
                return {};
            }
            std::copy(DIGITAL8_PALETTE.begin(), DIGITAL8_PALETTE.end(), header.palette.begin());
            set_sixteen_colour_palette(header);
            return {};
        case PaletteKind::own_rgb:
        case PaletteKind::named_rgb:
            if (header.planes != 4) {
                warnings.push_back(EditWarning::rgb_not_loaded);
                return {};
            }
            if (fault::Result<> loaded = formats::load_rgb_palette(
                    source.kind == PaletteKind::own_rgb ? header.file_name : source.name,
                    std::span<std::uint8_t, 48>(header.palette.data(), 48));
                !loaded) {
                return loaded;
            }
            set_sixteen_colour_palette(header);
            return {};
    }
    return {};
}

// A palette of 16 entries fits a 4-plane image, one of 256 an 8-plane one.
fault::Result<> apply_palette_bytes(Header& header, std::span<const std::uint8_t> bytes) {
    if ((bytes.size() == 48 && header.planes != 4) || (bytes.size() == 768 && header.planes != 8)) {
        return fault::palette_mismatch();
    }
    header.mode_byte = static_cast<std::int16_t>(header.mode_byte & ~NO_PALETTE_BIT);
    const std::size_t kept = std::min(bytes.size(), header.palette.size());
    std::copy_n(bytes.begin(), kept, header.palette.begin());
    header.palette_length = static_cast<std::int16_t>(kept);
    return {};
}

fault::Result<> apply_mag_palette(Header& header, const EditRequest& request) {
    const std::size_t bytes = static_cast<std::size_t>(request.mag_colors) * 3;
    return apply_palette_bytes(header, std::span(request.mag_palette.data(), bytes));
}

void apply_texts(Header& header, const EditRequest& request) {
    if (request.user_line) {
        header.user_name = *request.user_line;
    } else if (request.user_name) {
        if (request.user_name->empty()) {
            header.user_name.reset();
        } else {
            header.user_name = request.user_name;
        }
    }
    if (request.comment) header.comment = *request.comment;
    if (request.hidden_comment) header.hidden_comment = *request.hidden_comment;
}

}  // namespace

Ratio normalised_ratio(std::int16_t v, std::int16_t h) {
    if (v == h || v == 0 || h == 0) return {};
    return {v, h};
}

PaletteSource palette_source_of(const std::string& text) {
    if (text.starts_with('-')) return {PaletteKind::remove, {}};
    if (text.starts_with('*')) return {PaletteKind::digital8, {}};
    if (text.empty()) return {PaletteKind::own_rgb, {}};
    return {PaletteKind::named_rgb, text};
}

EditRequest with_mag_values(EditRequest request, const formats::MagHeader& mag) {
    request.saver = mag.saver;
    request.user_name = mag.user_name;
    request.comment = mag.comment;
    request.ratio = normalised_ratio(mag.ratio_v, mag.ratio_h);
    request.start_x = mag.start_x;
    request.start_y = mag.start_y;
    // A MAG picture that starts at 0,0 has no start point to pass on.
    request.start_action = (mag.start_x != 0 || mag.start_y != 0) ? StartAction::START_SET
                                                                    : StartAction::START_DELETE;
    request.mag_colors = mag.colors;
    const std::size_t bytes = static_cast<std::size_t>(mag.colors) * 3;
    std::copy_n(mag.palette.begin(), std::min(bytes, mag.palette.size()),
                request.mag_palette.begin());
    return request;
}

fault::Result<Edited> apply_edit_request(const Header& header, const EditRequest& request) {
    Edited edited{header, {}};
    Header& changed = edited.header;
    apply_saver(changed, request);
    apply_ratio(changed, request);
    apply_start(changed, request);
    fault::Result<> palette;
    if (request.palette_source) {
        palette = apply_palette_source(changed, *request.palette_source, edited.warnings);
    } else if (request.palette_bytes) {
        palette = apply_palette_bytes(changed, *request.palette_bytes);
    } else if (request.mag_colors != 0) {
        palette = apply_mag_palette(changed, request);
    }
    if (!palette) return palette.fault();
    apply_texts(changed, request);
    changed.data_offset = static_cast<std::int64_t>(changed.written_size());
    return edited;
}

}  // namespace kelvo::pi
