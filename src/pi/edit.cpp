#include "pi/edit.h"

#include <algorithm>  // copy_n, equal
#include <cstring>    // strlen

#include "formats/rgb.h"
#include "names/chars.h"
#include "names/exits.h"
#include "pi/texts.h"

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
    if (request.saver[0] == '\0' || same_saver(request.saver, header.saver)) return;
    std::copy_n(request.saver.begin(), 4, header.saver.begin());
}

// Every edit sets the header's ratio to the request's, which is 0:0 unless
// "-n" or a MAG header gave one. The normalised pair stays in the request.
void apply_ratio(Header& header, EditRequest& request) {
    if (header.ratio_v == request.ratio_v && header.ratio_h == request.ratio_h) return;
    if (request.ratio_v == request.ratio_h || request.ratio_v == 0 || request.ratio_h == 0) {
        request.ratio_v = 0;
        request.ratio_h = 0;
    }
    header.ratio_v = request.ratio_v;
    header.ratio_h = request.ratio_h;
}

void apply_start(Header& header, EditRequest& request) {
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
            break;
        }
        case StartAction::START_DELETE:
            header.machine_info_length = 0;
            header.machine_info[0] = 0;
            header.machine_info_kind = MachineInfoKind::MACHINE_INFO_NONE;
            request.start_x = 0;
            request.start_y = 0;
            break;
    }
    header.start_x = request.start_x;
    header.start_y = request.start_y;
}

void set_sixteen_colour_palette(Header& header) {
    header.mode_byte = static_cast<std::int16_t>(header.mode_byte & ~NO_PALETTE_BIT);
    header.palette_length = 48;
}

// Returns the warning for a palette that does not fit the image, if any.
std::optional<EditWarning> apply_palette_source(Header& header, const PaletteSource& source) {
    switch (source.kind) {
        case PaletteKind::remove:
            header.mode_byte = static_cast<std::int16_t>(header.mode_byte | NO_PALETTE_BIT);
            header.palette_length = 0;
            return std::nullopt;
        case PaletteKind::digital8:
            if (header.planes != 4) return EditWarning::digital8_ignored;
            std::copy(DIGITAL8_PALETTE.begin(), DIGITAL8_PALETTE.end(), header.palette.begin());
            set_sixteen_colour_palette(header);
            return std::nullopt;
        case PaletteKind::own_rgb:
        case PaletteKind::named_rgb:
            if (header.planes != 4) return EditWarning::rgb_not_loaded;
            formats::load_rgb_palette(
                source.kind == PaletteKind::own_rgb ? header.file_name : source.name,
                std::span<std::uint8_t, 48>(header.palette.data(), 48));
            set_sixteen_colour_palette(header);
            return std::nullopt;
    }
    return std::nullopt;
}

void apply_mag_palette(Header& header, const EditRequest& request) {
    header.mode_byte = static_cast<std::int16_t>(header.mode_byte & ~NO_PALETTE_BIT);
    if ((request.mag_colors == 16 && header.planes != 4) ||
        (request.mag_colors == 256 && header.planes != 8)) {
        names::fatal({texts::PALETTE_MISMATCH, {}}, 1);
    }
    const std::size_t bytes = static_cast<std::size_t>(request.mag_colors) * 3;
    std::copy_n(request.mag_palette.begin(), std::min(bytes, header.palette.size()),
                header.palette.begin());
    header.palette_length = static_cast<std::int16_t>(bytes);
}

}  // namespace

PaletteSource palette_source_of(const std::string& text) {
    if (text.starts_with('-')) return {PaletteKind::remove, {}};
    if (text.starts_with('*')) return {PaletteKind::digital8, {}};
    if (text.empty()) return {PaletteKind::own_rgb, {}};
    return {PaletteKind::named_rgb, text};
}

void take_mag_values(EditRequest& request, const formats::MagHeader& mag) {
    request.saver = mag.saver;
    request.user_name = mag.user_name;
    request.comment = mag.comment;
    request.ratio_v = mag.ratio_v;
    request.ratio_h = mag.ratio_h;
    request.start_x = mag.start_x;
    request.start_y = mag.start_y;
    // A MAG picture that starts at 0,0 has no start point to pass on.
    request.start_action = (mag.start_x != 0 || mag.start_y != 0) ? StartAction::START_SET
                                                                    : StartAction::START_DELETE;
    request.mag_colors = mag.colors;
    const std::size_t bytes = static_cast<std::size_t>(mag.colors) * 3;
    std::copy_n(mag.palette.begin(), std::min(bytes, mag.palette.size()),
                request.mag_palette.begin());
}

std::vector<EditWarning> apply_edit_request(Header& header, EditRequest& request) {
    std::vector<EditWarning> warnings;
    apply_saver(header, request);
    apply_ratio(header, request);
    apply_start(header, request);
    if (request.palette_source) {
        if (const auto warning = apply_palette_source(header, *request.palette_source)) {
            warnings.push_back(*warning);
        }
    } else if (request.mag_colors != 0) {
        apply_mag_palette(header, request);
    }
    if (request.user_name) {
        if (request.user_name->empty()) {
            header.user_name.reset();
        } else {
            header.user_name = request.user_name;
        }
    }
    if (request.comment) header.comment = *request.comment;
    if (request.hidden_comment) header.hidden_comment = *request.hidden_comment;
    header.header_size = static_cast<std::int16_t>(header.written_size() & 0xFFFF);
    return warnings;
}

const char* warning_text(EditWarning warning) {
    switch (warning) {
        case EditWarning::digital8_ignored:
            return texts::IGNORE_DIGITAL8;
        case EditWarning::rgb_not_loaded:
            return texts::SKIP_RGB_LOAD;
    }
    return "";
}

}  // namespace kelvo::pi
