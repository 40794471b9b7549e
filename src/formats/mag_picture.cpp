/*
 * Decodes the picture of a MAG file row by row and reports how far it got and what was damaged. A
 * MagSource gives bytes by offset, from an open file or from memory; read_mag_layout turns it into
 * a layout with the format, the palette and the absolute spans of three sections, and
 * decode_mag_picture runs a MagDecoder over both. The decoder reads flag A, flag B and the pixels
 * side by side, one SectionReader each, and hands each finished row to the sink. Damage is
 * returned as a value, so the rows before it still reach the sink.
 */
#include "formats/mag_picture.h"

#include <algorithm>  // copy_n, fill, max, min
#include <array>
#include <cstring>  // memmove
#include <vector>

namespace kelvo::formats {

namespace {

constexpr std::uint8_t COMMENT_END = 0x1A;
// The signature and the machine name come before any comment byte.
constexpr std::uint64_t COMMENT_SEARCH_FROM = 12;
constexpr std::size_t BLOCK_FIXED = 32;
constexpr std::size_t CHUNK = 4096;

std::uint16_t word_le(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t long_le(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// One section of the file read front to back through a small buffer; bytes
// past its end (or past the end of the file) are not there.
class SectionReader {
public:
    SectionReader(const MagSource& source, MagSectionSpan span)
        : source_(source), next_(span.begin), end_(std::min(span.end, source.size)) {
        // A span that starts past the end becomes empty; without this the unsigned subtraction
        // below would wrap to a huge count.
        if (next_ > end_) next_ = end_;
        available_ = end_ - next_;
    }

    std::optional<std::uint8_t> byte() {
        if (cursor_ == limit_ && !refill()) return std::nullopt;
        ++used_;
        return buffer_[cursor_++];
    }
    // Flag A's bits, most significant first.
    std::optional<bool> bit() {
        // bit_ counts the bits left in bits_: 0xA0 gives 1, 0, 1 and then five zeros before the
        // next byte is fetched.
        if (bit_ == 0) {
            const std::optional<std::uint8_t> b = byte();
            if (!b) return std::nullopt;
            bits_ = *b;
            bit_ = 8;
        }
        --bit_;
        return ((bits_ >> bit_) & 1) != 0;
    }
    std::uint64_t used() const { return used_; }
    // Bytes of the section inside the file.
    std::uint64_t available() const { return available_; }
    // The file offset of the first byte not there.
    std::uint64_t end() const { return end_; }

private:
    bool refill() {
        if (next_ >= end_) return false;
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(CHUNK, end_ - next_));
        const platform::SystemResult<std::size_t> got =
            source_.read_at(std::span(buffer_.data(), want), next_);
        // A failed or empty read moves the end back to here, so later calls find nothing and end()
        // tells where the data really stopped. available_ keeps its first value.
        if (!got || *got == 0) {
            end_ = next_;
            return false;
        }
        next_ += *got;
        cursor_ = 0;
        limit_ = *got;
        return true;
    }

    const MagSource& source_;
    std::uint64_t next_;
    std::uint64_t end_;
    std::uint64_t available_ = 0;
    std::array<std::uint8_t, CHUNK> buffer_;
    std::size_t cursor_ = 0;
    std::size_t limit_ = 0;
    std::uint64_t used_ = 0;
    std::uint8_t bits_ = 0;
    unsigned bit_ = 0;
};

// The offset of the header block: behind the first 0x1A after the machine
// name, which ends the comment.
std::optional<std::uint64_t> find_block(const MagSource& source) {
    SectionReader in(source, {COMMENT_SEARCH_FROM, source.size});
    for (std::uint64_t offset = COMMENT_SEARCH_FROM;; ++offset) {
        const std::optional<std::uint8_t> b = in.byte();
        if (!b) return std::nullopt;
        if (*b == COMMENT_END) return offset + 1;
    }
}

PictureResult failure(Damage damage, MagSection section = MagSection::none) {
    PictureResult result;
    result.damage = damage;
    result.section = section;
    return result;
}

// Names the first section, in this fixed order, that leaves the file. The reversed case needs its
// own argument because read_mag_layout has by then turned such a flag A into an empty span.
MagSection first_outside(const MagLayout& layout, std::uint64_t size, bool flag_a_reversed) {
    if (flag_a_reversed || layout.flag_a.end > size) return MagSection::flag_a;
    if (layout.flag_b.end > size) return MagSection::flag_b;
    if (layout.pixels.end > size) return MagSection::pixels;
    return MagSection::none;
}

// Where a unit with flag f copies from: dx units to the left, dy rows up.
struct Step {
    std::uint8_t dx, dy;
};
// Indexed by the 4-bit flag. Entry 0 is no copy: read_units takes two new pixel bytes for it. Flag
// 5 is {1, 1}; with 160 units a row it goes back 161 units, or 322 bytes.
constexpr std::array<Step, 16> STEPS = {{{0, 0}, {1, 0}, {2, 0}, {4, 0}, {0, 1}, {1, 1}, {0, 2},
                                         {1, 2}, {2, 2}, {0, 4}, {1, 4}, {2, 4}, {0, 8}, {1, 8},
                                         {2, 8}, {0, 16}}};
constexpr std::size_t REACH_ROWS = 16;  // the farthest a copy goes up
constexpr std::size_t ROWS_BETWEEN_MOVES = 4;

class MagDecoder {
public:
    MagDecoder(const MagSource& source, const MagLayout& layout, const RowSink& sink)
        : layout_(layout), sink_(sink), flag_a_(source, layout.flag_a),
          flag_b_(source, layout.flag_b), pixels_(source, layout.pixels) {
        const bool wide_units = layout.format.colors == 16;  // 4 dots a unit, else 2
        // A unit is 2 bytes: a stored width of 640 in 16 colours gives 160 units and 320 bytes a
        // row. read_mag_layout makes the width a multiple of 8, so units_ is even and two flags
        // fill each flag byte.
        units_ = layout.stored_width / (wide_units ? 4 : 2);
        row_bytes_ = 2 * units_;
        rows_ = layout.format.height;
        out_.resize(layout.format.width);
    }

    PictureResult run() {
        // The flags of one row take units / 2 bits of flag A: no buffer is
        // made for rows that flag A cannot hold.
        if (units_ / 2 > 8 * flag_a_.available()) {
            stop(Damage::data_end, MagSection::flag_a, flag_a_.end());
            return finish(damage_);
        }
        flags_.assign(units_ / 2, 0);
        history_ = REACH_ROWS * row_bytes_;
        window_.resize(history_ + ROWS_BETWEEN_MOVES * row_bytes_);
        // The first row is written behind 16 rows of space, so even the farthest copy starts
        // inside the window.
        pos_ = history_;
        for (; row_ < rows_; ++row_) {
            if (!read_flags() || !read_units()) return finish(damage_);
            emit_row();
        }
        return finish({});
    }

private:
    // Updates flags_ in place from the row above, with zeros above the first. A 0 bit keeps the
    // byte; a 1 bit XORs in the next flag B byte, so 0x10 with 0x01 becomes 0x11. Flag B moves on
    // only for 1 bits.
    bool read_flags() {
        for (std::uint8_t& flag : flags_) {
            const std::optional<bool> changed = flag_a_.bit();
            if (!changed) return stop(Damage::data_end, MagSection::flag_a, flag_a_.end());
            if (!*changed) continue;
            const std::optional<std::uint8_t> x = flag_b_.byte();
            if (!x) return stop(Damage::data_end, MagSection::flag_b, flag_b_.end());
            flag ^= *x;
        }
        return true;
    }

    // Needs the flags read_flags has just made for this row. The high half of each byte belongs to
    // the even unit, the low half to the odd one. pos_ moves on only when the row is complete.
    bool read_units() {
        std::uint8_t* to = window_.data() + pos_;
        for (std::size_t u = 0; u < units_; ++u, to += 2) {
            const std::uint8_t pair = flags_[u / 2];
            const unsigned f = (u % 2 == 0) ? pair >> 4 : pair & 0x0F;
            if (f == 0) {
                const std::optional<std::uint8_t> first = pixels_.byte();
                const std::optional<std::uint8_t> second = pixels_.byte();
                if (!first || !second) return stop(Damage::data_end, MagSection::pixels, pixels_.end());
                to[0] = *first;
                to[1] = *second;
                continue;
            }
            const std::uint64_t back = STEPS[f].dx + STEPS[f].dy * std::uint64_t{units_};
            // A copy may not reach before the first unit of the picture. The count runs across
            // rows: at unit 0 of row 1 a step of one to the left takes the last unit of row 0,
            // while at unit 0 of row 0 it ends the decoding.
            if (back > std::uint64_t{row_} * units_ + u) return stop(Damage::copy_outside, MagSection::none, 0);
            const std::uint8_t* from = to - 2 * back;
            to[0] = from[0];
            to[1] = from[1];
        }
        pos_ += row_bytes_;
        return true;
    }

    bool stop(Damage damage, MagSection section, std::uint64_t end_offset) {
        damage_ = failure(damage, section);
        damage_.end_offset = end_offset;
        return false;
    }

    void emit_row() {
        const std::uint8_t* stored = window_.data() + pos_ - row_bytes_;
        // Rows are stored from an 8-dot boundary, so up to 7 dots are dropped at the left. With
        // left 5 and stored_left 0, the first dot in 16 colours is the low half of byte 2.
        const std::size_t skip = layout_.left - layout_.stored_left;
        if (layout_.format.colors == 16) {
            for (std::size_t i = 0; i < out_.size(); ++i) {
                const std::size_t dot = skip + i;
                const std::uint8_t b = stored[dot / 2];
                out_[i] = (dot % 2 == 0) ? static_cast<std::uint8_t>(b >> 4)
                                         : static_cast<std::uint8_t>(b & 0x0F);
            }
        } else {
            std::copy_n(stored + skip, out_.size(), out_.begin());
        }
        sink_(row_, out_);
        // The window of 20 rows is full: rows 4 to 19 move to the front as history for the next 4.
        // The two ranges overlap, hence memmove.
        if (pos_ == window_.size()) {
            std::memmove(window_.data(), window_.data() + pos_ - history_, history_);
            pos_ = history_;
        }
    }

    PictureResult finish(PictureResult result) {
        result.rows = row_;
        result.data_bytes = flag_a_.used() + flag_b_.used() + pixels_.used();
        // A section that the header places outside the file is reported even when the rows all
        // decoded. Data that ran out in that same section is put down to the header too; running
        // out in another one stays data_end.
        if (result.whole() && layout_.outside != MagSection::none) {
            result.damage = Damage::section_outside;
            result.section = layout_.outside;
        } else if (result.damage == Damage::data_end && layout_.outside == result.section) {
            result.damage = Damage::section_outside;
        }
        return result;
    }

    const MagLayout& layout_;
    const RowSink& sink_;
    SectionReader flag_a_, flag_b_, pixels_;
    std::size_t units_ = 0;
    std::size_t row_bytes_ = 0;
    std::uint32_t rows_ = 0;
    std::uint32_t row_ = 0;
    std::vector<std::uint8_t> flags_;
    std::vector<std::uint8_t> window_;
    std::size_t history_ = 0;
    std::size_t pos_ = 0;
    std::vector<std::uint8_t> out_;
    PictureResult damage_;
};

std::uint64_t last_section_end(const MagLayout& layout) {
    const std::size_t palette = layout.format.colors * 3u;
    // The sections may stand in any order, so the farthest end counts. In 16 colours the block and
    // its palette take 32 + 48 = 80 bytes.
    return std::max({layout.block + BLOCK_FIXED + palette, layout.flag_a.end, layout.flag_b.end,
                     layout.pixels.end});
}

// True when the source gives every byte asked for.
bool reads_whole(const MagSource& source, std::span<std::uint8_t> out, std::uint64_t offset) {
    const platform::SystemResult<std::size_t> got = source.read_at(out, offset);
    return got && *got == out.size();
}

}  // namespace

std::optional<MagSource> mag_source(const platform::File& file) {
    const std::optional<platform::FileStatus> status = file.status();
    if (!status) return std::nullopt;
    // The handle is only borrowed.
    const platform::File* handle = &file;
    // The File must outlive the source and stay at its address, which the lambda holds. The size
    // is taken once, here.
    return MagSource{[handle](std::span<std::uint8_t> out, std::uint64_t offset) {
                         return handle->read_at(out, offset);
                     },
                     status->size};
}

MagSource mag_source(std::span<const std::uint8_t> bytes) {
    return MagSource{[bytes](std::span<std::uint8_t> out,
                             std::uint64_t offset) -> platform::SystemResult<std::size_t> {
                         if (offset >= bytes.size()) return std::size_t{0};
                         const std::size_t n = std::min<std::size_t>(out.size(), bytes.size() - offset);
                         std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), n, out.begin());
                         return n;
                     },
                     bytes.size()};
}

MagOpening read_mag_layout(const MagSource& source) {
    MagOpening opening;
    const std::optional<std::uint64_t> block = find_block(source);
    std::array<std::uint8_t, BLOCK_FIXED + 768> bytes{};
    if (!block || *block + BLOCK_FIXED > source.size) {
        opening.failure = failure(Damage::section_outside, MagSection::header);
        return opening;
    }
    if (!reads_whole(source, std::span(bytes.data(), BLOCK_FIXED), *block)) {
        opening.failure = failure(Damage::section_outside, MagSection::header);
        return opening;
    }
    MagLayout layout;
    layout.block = *block;
    const std::uint8_t mode = bytes[3];
    PictureFormat& format = layout.format;
    format.colors = (mode & 0x80) ? 256 : 16;
    const std::size_t palette_bytes = format.colors * 3u;
    if (!reads_whole(source, std::span(bytes.data() + BLOCK_FIXED, palette_bytes),
                     *block + BLOCK_FIXED)) {
        opening.failure = failure(Damage::section_outside, MagSection::header);
        return opening;
    }
    const std::uint16_t x1 = word_le(&bytes[4]), y1 = word_le(&bytes[6]);
    const std::uint16_t x2 = word_le(&bytes[8]), y2 = word_le(&bytes[10]);
    if (x2 < x1 || y2 < y1) {
        opening.failure = failure(Damage::bad_size);
        return opening;
    }
    layout.left = x1;
    // With x1 5 and x2 638 the stored row runs from 0 to 639, 640 dots, while the picture itself
    // is 634 wide.
    layout.stored_left = static_cast<std::uint16_t>(x1 & ~7u);
    layout.stored_width = (x2 | 7u) + 1u - layout.stored_left;
    format.width = x2 + 1u - x1;
    format.height = y2 + 1u - y1;
    format.ratio_v = (mode & 0x01) ? 2 : 0;
    format.ratio_h = (mode & 0x01) ? 1 : 0;
    for (std::size_t i = 0; i < format.colors; ++i) {
        const std::uint8_t* grb = &bytes[BLOCK_FIXED + i * 3];
        format.palette[i * 3] = grb[1];
        format.palette[i * 3 + 1] = grb[0];
        format.palette[i * 3 + 2] = grb[2];
    }
    if (format.colors == 16) widen_intensities(std::span(format.palette).first(48));

    // Header offsets count from the block. Flag A has no size of its own and ends where flag B
    // starts: block 100 with offsets 80 and 1080 gives 180 to 1180. The sums are made in 64 bits,
    // so two 32-bit values cannot wrap.
    const std::uint64_t flag_a = long_le(&bytes[12]), flag_b = long_le(&bytes[16]);
    const std::uint64_t pixels = long_le(&bytes[24]);
    layout.flag_a = {*block + flag_a, *block + std::max(flag_a, flag_b)};
    layout.flag_b = {*block + flag_b, *block + flag_b + long_le(&bytes[20])};
    layout.pixels = {*block + pixels, *block + pixels + long_le(&bytes[28])};
    // A span outside the file is noted, not refused, so that the decoder can still give the rows
    // that are there.
    layout.outside = first_outside(layout, source.size, flag_b < flag_a);
    opening.layout = layout;
    return opening;
}

PictureResult decode_mag_picture(const MagSource& source, const MagLayout& layout,
                                 const RowSink& sink) {
    PictureResult result = MagDecoder(source, layout, sink).run();
    const std::uint64_t end = last_section_end(layout);
    result.trailing_bytes = source.size > end ? source.size - end : 0;
    return result;
}

}  // namespace kelvo::formats
