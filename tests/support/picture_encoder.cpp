/*
 * Turns dots into Pi picture data and whole MAG files, counting the codes used. The Pi side walks
 * the pixels once, taking the longest copy from earlier pixels or else a run of colour codes; its
 * tables change with each colour code, so codes must be written in pixel order. The MAG side packs
 * the dots into rows of two-byte units, then gives each unit a flag naming an earlier equal unit,
 * or 0 when its bytes are stored. Both write bits highest first.
 */
#include "support/picture_encoder.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace kelvo::testing {

namespace {

class BitWriter {
public:
    void put(std::uint64_t value, unsigned count) {
        for (unsigned i = count; i > 0; --i) bit(((value >> (i - 1)) & 1) != 0);
    }
    void bit(bool on) {
        // filled_ is the number of bits used in the last byte, so 0 calls for a new zero byte.
        // With 3 used, the next bit is 0x80 >> 3 = 0x10.
        if (filled_ == 0) bytes_ += '\0';
        if (on) bytes_.back() = static_cast<char>(bytes_.back() | (0x80 >> filled_));
        filled_ = (filled_ + 1) % 8;
    }
    Bytes take() { return std::move(bytes_); }

private:
    Bytes bytes_;
    unsigned filled_ = 0;
};

class PiEncoder {
public:
    PiEncoder(const Dots& dots, BeforePicture before)
        : dots_(dots), width_(dots.width), total_(std::int64_t{dots.width} * dots.height),
          before_(before), tables_(dots.colors * dots.colors) {
        const unsigned n = dots.colors;
        for (unsigned c = 0; c < n; ++c) {
            // The row for colour c starts at c and counts down, wrapping round: with 16 colours,
            // row 2 begins 2, 1, 0, 15, 14.
            for (unsigned i = 0; i < n; ++i) tables_[c * n + i] = static_cast<std::uint8_t>((c + n - i) % n);
        }
    }

    PiStream run(std::size_t padding) {
        if (total_ > 0) {
            if (width_ <= 2) {
                for (std::int64_t p = 0; p < total_; ++p) colour(p);
            } else {
                wide();
            }
        }
        PiStream stream{out_.take(), codes_};
        stream.data += Bytes(padding, '\0');
        return stream;
    }

private:
    static constexpr unsigned NONE = 5;

    std::uint8_t pixel(std::int64_t q) const {
        if (q >= 0) return dots_.colours[static_cast<std::size_t>(q)];
        // Before pixel 0 the two fill colours alternate: -1 is the second, -2 the first, -3 the
        // second again.
        return (-q) % 2 == 0 ? before_.first : before_.second;
    }
    std::uint8_t before(std::int64_t p) const { return p == 0 && width_ <= 2 ? 0 : pixel(p - 1); }

    std::int64_t distance(unsigned position, std::int64_t p) const {
        switch (position) {
        case 0: return pixel(p - 1) == pixel(p - 2) ? 2 : 4;
        case 1: return width_;
        case 2: return 2 * width_;
        case 3: return width_ - 1;
        default: return width_ + 1;
        }
    }
    // Pairs that a copy with this code reproduces from p.
    std::int64_t match(unsigned position, std::int64_t p) const {
        const std::int64_t d = distance(position, p);
        std::int64_t q = p;
        while (q < total_ && pixel(q) == pixel(q - d)) ++q;
        // Copies count in pairs, so an odd pixel before a mismatch is left out: 5 equal pixels
        // give 2 pairs. At the end of the picture the count is rounded up, 5 remaining pixels
        // giving 3 pairs that reach one past the end.
        return q >= total_ ? (total_ - p + 1) / 2 : (q - p) / 2;
    }
    bool any_match(std::int64_t p) const {
        for (unsigned c = 0; c < 5; ++c) {
            if (match(c, p) > 0) return true;
        }
        return false;
    }

    // Codes the colour by its place in the table row of the colour before it, then moves it to the
    // front of that row, so recent followers get short codes. Both colours must be below the
    // colour count.
    void colour_code(std::uint8_t before, std::uint8_t colour) {
        const unsigned n = dots_.colors;
        std::uint8_t* row = &tables_[before * n];
        const unsigned index =
            static_cast<unsigned>(std::find(row, row + n, colour) - row);
        std::copy_backward(row, row + index, row + index + 1);
        row[0] = colour;
        if (index < 2) {
            out_.put(2 | index, 2);
            ++codes_.index_classes[0];
            return;
        }
        // Index 5 has k = 1: a 0, one 1, a closing 0, then 5 - 4 = 1 in two bits, 01001 in all. At
        // the cap the closing 0 is dropped, as no longer class exists: with 16 colours, index 9
        // has k = 2 and becomes 011001.
        const unsigned k = static_cast<unsigned>(std::bit_width(index)) - 2;  // index in [2 << k, 4 << k)
        const unsigned cap = n == 16 ? 2 : 6;
        out_.bit(false);
        for (unsigned i = 0; i < k; ++i) out_.bit(true);
        if (k < cap) out_.bit(false);
        out_.put(index - (2u << k), k + 1);
        ++codes_.index_classes[k + 1];
    }
    void colour(std::int64_t p) { colour_code(before(p), pixel(p)); }

    void position(unsigned code) {
        if (code < 3) out_.put(code, 2);
        else out_.put(code == 3 ? 6 : 7, 3);
    }
    // Pairs must be at least 1. Five pairs give k = 2: two ones, a 0, then 5 - 4 = 1 in two bits,
    // 11001.
    void length(std::int64_t pairs) {
        const auto value = static_cast<std::uint64_t>(pairs);
        const unsigned k = static_cast<unsigned>(std::bit_width(value)) - 1;
        for (unsigned i = 0; i < k; ++i) out_.bit(true);
        out_.bit(false);
        out_.put(value - (std::uint64_t{1} << k), k);
        codes_.longest_length_k = std::max(codes_.longest_length_k, k);
    }

    void wide() {
        colour_code(0, before_.first);
        colour_code(before_.first, before_.second);
        unsigned previous = NONE;
        std::int64_t p = 0;
        while (p < total_) {
            unsigned best = NONE;
            std::int64_t best_pairs = 0;
            for (unsigned c = 0; c < 5; ++c) {
                // Repeating the last position code announces colour codes, so it cannot name a
                // copy here, even where code 0 would match again with its other distance.
                if (c == previous) continue;
                const std::int64_t pairs = match(c, p);
                if (pairs > best_pairs) {
                    best = c;
                    best_pairs = pairs;
                }
            }
            if (best != NONE) {
                position(best);
                length(best_pairs);
                ++codes_.positions[best];
                p += 2 * best_pairs;
                previous = best;
                continue;
            }
            // Only pixel 0 can lead here: a colour run stops short of the picture's end only where
            // some copy matches.
            if (previous == NONE) throw std::logic_error("no copy fits the first pixels");
            position(previous);  // the same code again: colour codes follow
            ++codes_.runs;
            for (;;) {
                colour(p++);
                if (p < total_) colour(p++);
                if (p >= total_) break;
                // The bit after a pair is 1 when another pair follows; after the last pixel there
                // is none. All five codes are tried, since previous is cleared below and the next
                // copy may use any of them.
                const bool more = !any_match(p);
                out_.bit(more);
                if (!more) break;
            }
            previous = NONE;
        }
    }

    const Dots& dots_;
    std::int64_t width_;
    std::int64_t total_;
    BeforePicture before_;
    std::vector<std::uint8_t> tables_;
    BitWriter out_;
    PiCodes codes_;
};

void put_long_le(Bytes& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// How far back a flag copies from: dx units to the left and dy rows up.
struct Step {
    unsigned dx, dy;
};
constexpr std::array<Step, 16> STEPS = {{{0, 0}, {1, 0}, {2, 0}, {4, 0}, {0, 1}, {1, 1}, {0, 2},
                                         {1, 2}, {2, 2}, {0, 4}, {1, 4}, {2, 4}, {0, 8}, {1, 8},
                                         {2, 8}, {0, 16}}};

// The stored rows: whole units of two bytes, padding dots 0.
Bytes stored_rows(const Dots& dots, unsigned left, unsigned stored_left, unsigned stored_width) {
    const bool nibbles = dots.colors == 16;
    const std::size_t row_bytes = nibbles ? stored_width / 2 : stored_width;
    Bytes rows(row_bytes * dots.height, '\0');
    for (std::uint32_t y = 0; y < dots.height; ++y) {
        for (std::uint32_t x = 0; x < dots.width; ++x) {
            const std::size_t dot = left - stored_left + x;
            const std::uint8_t c = dots.colours[std::size_t{y} * dots.width + x];
            char& byte = rows[y * row_bytes + (nibbles ? dot / 2 : dot)];
            if (!nibbles) byte = static_cast<char>(c);
            else if (dot % 2 == 0) byte = static_cast<char>(byte | c << 4);
            else byte = static_cast<char>(byte | c);
        }
    }
    return rows;
}

}  // namespace

PiStream encode_pi(const Dots& dots, std::size_t padding, std::optional<BeforePicture> before) {
    BeforePicture fill;
    if (before) {
        fill = *before;
    } else if (!dots.colours.empty()) {
        fill.first = dots.colours[0];
        fill.second = dots.colours.size() > 1 ? dots.colours[1] : dots.colours[0];
    }
    return PiEncoder(dots, fill).run(padding);
}

PiFields pi_fields_for(const Dots& dots) {
    PiFields fields;
    fields.width = static_cast<std::uint16_t>(dots.width);
    fields.height = static_cast<std::uint16_t>(dots.height);
    fields.planes = dots.colors == 16 ? 4 : 8;
    return fields;
}

Bytes pi_picture_file(PiFields fields, const Dots& dots) {
    fields.width = static_cast<std::uint16_t>(dots.width);
    fields.height = static_cast<std::uint16_t>(dots.height);
    fields.planes = dots.colors == 16 ? 4 : 8;
    fields.data = encode_pi(dots).data;
    return pi_file(fields);
}

MagPicture mag_picture_file(MagFields fields, const Dots& dots) {
    const bool nibbles = dots.colors == 16;
    fields.end_x = static_cast<std::uint16_t>(fields.start_x + dots.width - 1);
    fields.end_y = static_cast<std::uint16_t>(fields.start_y + dots.height - 1);
    fields.mode = static_cast<std::uint8_t>(nibbles ? fields.mode & 0x7F : fields.mode | 0x80);
    Bytes file = mag_file(fields);
    // Cuts as many bytes as this text has off the end, which must leave the palette last: the
    // block offset below is counted back from there.
    file.resize(file.size() - std::string("MAG-PICTURE").size());
    const std::size_t palette = nibbles ? 48 : 768;
    const std::size_t block = file.size() - 32 - palette;

    const unsigned stored_left = fields.start_x & ~7u;
    // Rows are stored out to multiples of 8: dots 10 to 29 become 8 to 31, which is 24 dots, or 6
    // units with 16 colours. The unit count is therefore even, and flags pair up within a row.
    const unsigned stored_width = (fields.end_x | 7u) + 1 - stored_left;
    const Bytes rows = stored_rows(dots, fields.start_x, stored_left, stored_width);
    const std::size_t units = stored_width / (nibbles ? 4 : 2);
    MagPicture picture;
    BitWriter flag_a;
    Bytes flag_b, pixels;
    std::vector<std::uint8_t> above(units / 2, 0);
    unsigned high = 0;
    for (std::size_t g = 0; g < units * dots.height; ++g) {
        unsigned flag = 0;
        for (unsigned f = 1; f < 16 && flag == 0; ++f) {
            const std::size_t back = STEPS[f].dx + STEPS[f].dy * units;
            // Distances run through the units as one sequence, so a step left from the start of a
            // row lands in the row above. The lowest fitting flag wins.
            if (back <= g && rows.compare(2 * (g - back), 2, rows, 2 * g, 2) == 0) flag = f;
        }
        ++picture.codes.flags[flag];
        if (flag == 0) pixels += rows.substr(2 * g, 2);
        const std::size_t u = g % units;
        if (u % 2 == 0) {
            high = flag;
            continue;
        }
        // Each flag byte is sent as its change from the row above.
        const auto pair = static_cast<std::uint8_t>(high << 4 | flag);
        // Flags 1 and 4 make 0x14; below another 0x14 the change is 0, and only a 0 bit is
        // written. The first row is compared with zeros.
        const auto change = static_cast<std::uint8_t>(pair ^ above[u / 2]);
        above[u / 2] = pair;
        flag_a.bit(change != 0);
        if (change != 0) flag_b += static_cast<char>(change);
    }
    const Bytes a = flag_a.take();
    // Offsets count from the start of the block, not of the file: with 16 colours flag_a begins at
    // 32 + 48 = 80, and if it takes 2 bytes, flag_b begins at 82.
    const std::size_t a_at = 32 + palette;
    put_long_le(file, block + 12, static_cast<std::uint32_t>(a_at));
    put_long_le(file, block + 16, static_cast<std::uint32_t>(a_at + a.size()));
    put_long_le(file, block + 20, static_cast<std::uint32_t>(flag_b.size()));
    put_long_le(file, block + 24, static_cast<std::uint32_t>(a_at + a.size() + flag_b.size()));
    put_long_le(file, block + 28, static_cast<std::uint32_t>(pixels.size()));
    picture.file = file + a + flag_b + pixels;
    return picture;
}

}  // namespace kelvo::testing
