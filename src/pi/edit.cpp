#include "pi/edit.h"

#include <algorithm>  // copy_n, equal
#include <cstring>    // strlen

#include "formats/rgb.h"
#include "pi/texts.h"
#include "platform/console.h"
#include "search/matcher.h"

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
                                                  return search::upper_ascii(x) == search::upper_ascii(y);
                                              });
}

void apply_saver(Header& header, const cli::EditRequest& request) {
    if (request.saver[0] == '\0' || same_saver(request.saver, header.saver)) return;
    std::copy_n(request.saver.begin(), 4, header.saver.begin());
}

// Every edit sets the header's ratio to the request's, which is 0:0 unless
// "-n" or a MAG header gave one. The normalised pair stays in the request.
void apply_ratio(Header& header, cli::EditRequest& request) {
    if (header.ratio_v == request.ratio_v && header.ratio_h == request.ratio_h) return;
    if (request.ratio_v == request.ratio_h || request.ratio_v == 0 || request.ratio_h == 0) {
        request.ratio_v = 0;
        request.ratio_h = 0;
    }
    header.ratio_v = request.ratio_v;
    header.ratio_h = request.ratio_h;
}

void apply_start(Header& header, cli::EditRequest& request) {
    if (request.start_action > 0) {
        const auto x = static_cast<std::uint16_t>(request.start_x);
        const auto y = static_cast<std::uint16_t>(request.start_y);
        header.machine_info = {};
        header.machine_info[0] = 0x01;
        header.machine_info[1] = static_cast<std::uint8_t>(x >> 8);
        header.machine_info[2] = static_cast<std::uint8_t>(x & 0xFF);
        header.machine_info[3] = static_cast<std::uint8_t>(y >> 8);
        header.machine_info[4] = static_cast<std::uint8_t>(y & 0xFF);
        header.machine_info_length = 5;
        header.machine_info_kind = MACHINE_INFO_START;
    } else if (request.start_action < 0) {
        header.machine_info_length = 0;
        header.machine_info[0] = 0;
        header.machine_info_kind = MACHINE_INFO_NONE;
        request.start_x = 0;
        request.start_y = 0;
    } else {
        return;
    }
    header.start_x = request.start_x;
    header.start_y = request.start_y;
}

void set_sixteen_colour_palette(Header& header) {
    header.mode_byte = static_cast<std::int16_t>(header.mode_byte & ~NO_PALETTE_BIT);
    header.palette_length = 48;
}

void apply_palette_source(Header& header, const std::string& source) {
    if (source.starts_with('-')) {
        header.mode_byte = static_cast<std::int16_t>(header.mode_byte | NO_PALETTE_BIT);
        header.palette_length = 0;
    } else if (source.starts_with('*')) {
        if (header.planes != 4) {
            platform::out(texts::IGNORE_DIGITAL8);
            return;
        }
        std::copy(DIGITAL8_PALETTE.begin(), DIGITAL8_PALETTE.end(), header.palette.begin());
        set_sixteen_colour_palette(header);
    } else {
        if (header.planes != 4) {
            platform::out(texts::SKIP_RGB_LOAD);
            return;
        }
        formats::load_rgb_palette(source.empty() ? header.file_name : source,
                                  std::span<std::uint8_t, 48>(header.palette.data(), 48));
        set_sixteen_colour_palette(header);
    }
}

void apply_mag_palette(Header& header, const cli::EditRequest& request) {
    header.mode_byte = static_cast<std::int16_t>(header.mode_byte & ~NO_PALETTE_BIT);
    if ((request.mag_colors == 16 && header.planes != 4) ||
        (request.mag_colors == 256 && header.planes != 8)) {
        platform::fatal(texts::PALETTE_MISMATCH, 1);
    }
    const std::size_t bytes = static_cast<std::size_t>(request.mag_colors) * 3;
    std::copy_n(request.mag_palette.begin(), std::min(bytes, header.palette.size()),
                header.palette.begin());
    header.palette_length = static_cast<std::int16_t>(bytes);
}

}  // namespace

void apply_edit_request(Header& header, cli::EditRequest& request) {
    apply_saver(header, request);
    apply_ratio(header, request);
    apply_start(header, request);
    if (request.palette_source) {
        apply_palette_source(header, *request.palette_source);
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
}

}  // namespace kelvo::pi
