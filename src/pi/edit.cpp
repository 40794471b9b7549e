/*
 * Applies an edit request to a copy of a header, and builds such requests from MAG values.
 * edit_header copies the header, then passes the copy through one step per field group: saver,
 * ratio, start point, palette, texts. A field whose change is Keep passes through untouched. Only
 * the palette step can fail or warn. The steps set the lengths that written_size adds up, so the
 * data offset is worked out after them.
 */
#include "pi/edit.h"

#include <algorithm>  // copy_n, equal, find, min
#include <span>

#include "names/chars.h"

namespace kelvo::pi {

const std::array<std::uint8_t, 48> DIGITAL8_PALETTE = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0xFF,
    0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF,
    0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0xFF,
    0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF,
};

namespace {

// A saver name as a text: its bytes up to the first zero byte.
std::string_view saver_text(const char* bytes) {
    // The search stops after four bytes, so a name that fills all four needs no terminator.
    return std::string_view(bytes, static_cast<std::size_t>(std::find(bytes, bytes + 4, '\0') - bytes));
}

// Both ends are passed to equal, so names of different lengths differ: "AB" does not match "ABC".
bool same_blind_to_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return names::upper_ascii(x) == names::upper_ascii(y);
    });
}

void apply_saver(Header& header, const Change<SaverName>& change) {
    const SaverName* saver = set_value(change);
    if (saver == nullptr) return;
    // With case_blind, "abcd" over "ABCD" leaves the header's bytes as they are; without it the
    // four bytes are always written.
    if (saver->case_blind &&
        same_blind_to_case(saver_text(saver->bytes.data()), saver_text(header.saver.data()))) {
        return;
    }
    // The fifth byte of header.saver is not touched and stays its terminator.
    std::copy_n(saver->bytes.begin(), 4, header.saver.begin());
}

// Only a ratio asked for changes the header's: a comment edit keeps the
// picture's aspect.
void apply_ratio(Header& header, const Change<Ratio>& change) {
    if (const Ratio* ratio = set_value(change)) {
        header.ratio_v = ratio->v;
        header.ratio_h = ratio->h;
    }
}

void apply_start(Header& header, const Change<StartPoint>& change) {
    if (removes(change)) {
        // A length of 0 is enough: start_x and start_y then give 0, and written_size counts no
        // information bytes. Later bytes of the array may keep old values.
        header.machine_info_length = 0;
        header.machine_info[0] = 0;
        header.machine_info_kind = MachineInfoKind::MACHINE_INFO_NONE;
        return;
    }
    const StartPoint* start = set_value(change);
    if (start == nullptr) return;
    // Clears whatever longer record was there before the five new bytes go in.
    header.machine_info = {};
    header.machine_info[0] = 0x01;
    // High byte first, as start_word reads it back: x = 640 is stored as 2 and 128, and 2 * 256 +
    // 128 is 640.
    header.machine_info[1] = static_cast<std::uint8_t>(start->x >> 8);
    header.machine_info[2] = static_cast<std::uint8_t>(start->x & 0xFF);
    header.machine_info[3] = static_cast<std::uint8_t>(start->y >> 8);
    header.machine_info[4] = static_cast<std::uint8_t>(start->y & 0xFF);
    header.machine_info_length = 5;
    header.machine_info_kind = MachineInfoKind::MACHINE_INFO_START;
}

void set_palette_bytes(Header& header, std::span<const std::uint8_t> bytes) {
    // The mode bit and palette_length must change together: has_palette looks only at the bit,
    // written_size only at the length.
    header.mode_byte = static_cast<std::int16_t>(header.mode_byte & ~NO_PALETTE_BIT);
    const std::size_t kept = std::min(bytes.size(), header.palette.size());
    std::copy_n(bytes.begin(), kept, header.palette.begin());
    header.palette_length = static_cast<std::int16_t>(kept);
}

// A palette of 16 entries fits a 4-plane image, one of 256 an 8-plane one.
bool fits(const Header& header, const Palette& palette) {
    const std::size_t size = palette.bytes.size();
    return !((size == 48 && header.planes != 4) || (size == 768 && header.planes != 8));
}

// The warning for a palette passed over, if any; exact bytes that do not
// fit are a fault.
fault::Result<std::optional<EditWarning>> apply_palette(Header& header,
                                                        const Change<Palette>& change) {
    if (removes(change)) {
        header.mode_byte = static_cast<std::int16_t>(header.mode_byte | NO_PALETTE_BIT);
        header.palette_length = 0;
        return std::optional<EditWarning>();
    }
    const Palette* palette = set_value(change);
    if (palette == nullptr) return std::optional<EditWarning>();
    switch (palette->fit) {
        case PaletteFit::exact:
            if (!fits(header, *palette)) return fault::palette_mismatch();
            break;
        case PaletteFit::digital8:
            // Returning here, before set_palette_bytes, leaves the header's own palette and mode
            // bit as they were.
            if (header.planes != 4) return std::optional(EditWarning::digital8_ignored);
            break;
        case PaletteFit::rgb_file:
            if (header.planes != 4) return std::optional(EditWarning::rgb_not_loaded);
            break;
    }
    set_palette_bytes(header, palette->bytes);
    return std::optional<EditWarning>();
}

void apply_text(std::string& text, const Change<std::string>& change) {
    if (removes(change)) text.clear();
    if (const std::string* value = set_value(change)) text = *value;
}

void apply_texts(Header& header, const EditRequest& request) {
    // No user name and an empty one differ: without a name there is no user line, while an empty
    // name still takes 7 bytes for "User:" and CR LF.
    if (removes(request.user_name)) header.user_name.reset();
    if (const std::string* name = set_value(request.user_name)) header.user_name = *name;
    apply_text(header.comment, request.comment);
    apply_text(header.hidden_comment, request.hidden_comment);
}

}  // namespace

Ratio normalised_ratio(std::int16_t v, std::int16_t h) {
    // Other pairs are not reduced: 2:2 becomes 0:0, but 4:2 stays 4:2.
    if (v == h || v == 0 || h == 0) return {};
    return {v, h};
}

Palette digital8_palette() {
    return Palette{{DIGITAL8_PALETTE.begin(), DIGITAL8_PALETTE.end()}, PaletteFit::digital8};
}

EditRequest with_mag_values(EditRequest request, const formats::MagHeader& mag) {
    // A MAG file without a saver name leaves the header's.
    if (mag.saver[0] != '\0') {
        SaverName saver{{}, true};
        std::copy_n(mag.saver.begin(), 4, saver.bytes.begin());
        request.saver = saver;
    } else {
        // This also discards a saver the request had set itself.
        request.saver = Keep{};
    }
    request.user_name = mag.user_name ? Change<std::string>(*mag.user_name) : Keep{};
    request.comment = mag.comment;
    // Always a set value, so equal MAG terms overwrite the header's ratio with 0:0.
    request.ratio = normalised_ratio(mag.ratio_v, mag.ratio_h);
    // A MAG picture that starts at 0,0 has no start point to pass on.
    if (mag.start_x != 0 || mag.start_y != 0) {
        request.start = StartPoint{static_cast<std::uint16_t>(mag.start_x),
                                   static_cast<std::uint16_t>(mag.start_y)};
    } else {
        request.start = Remove{};
    }
    if (keeps(request.palette) && mag.colors != 0) {
        // Three bytes per colour, capped at what the MAG palette holds: 16 colours give 48 bytes.
        const std::size_t bytes = std::min(static_cast<std::size_t>(mag.colors) * 3, mag.palette.size());
        request.palette = Palette{{mag.palette.begin(), mag.palette.begin() + static_cast<long>(bytes)},
                                  PaletteFit::exact};
    }
    return request;
}

fault::Result<Edited> edit_header(const Header& header, const EditRequest& request) {
    Edited edited{header, {}};
    Header& changed = edited.header;
    apply_saver(changed, request.saver);
    apply_ratio(changed, request.ratio);
    apply_start(changed, request.start);
    const fault::Result<std::optional<EditWarning>> warning = apply_palette(changed, request.palette);
    // The fault drops the half-edited copy; the caller's header is never changed.
    if (!warning) return warning.fault();
    if (*warning) edited.warnings.push_back(**warning);
    apply_texts(changed, request);
    changed.data_offset = static_cast<std::int64_t>(changed.written_size());
    return edited;
}

}  // namespace kelvo::pi
