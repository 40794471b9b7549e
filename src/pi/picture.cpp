#include "pi/picture.h"

#include <algorithm>  // copy_n, min
#include <array>
#include <bit>  // countl_one
#include <cstring>    // memcpy, memmove
#include <limits>
#include <optional>
#include <vector>

namespace kelvo::pi {

namespace {

// Bits of the stream, most significant first. After the data end every read
// gives 0 bits and ended() holds, so a caller checks once per code.
class BitReader {
public:
    explicit BitReader(platform::ByteStream& in) : in_(in) {}

    // 1 to 32 bits.
    std::uint32_t bits(unsigned n) {
        if (count_ < n) refill();
        if (count_ < n) {
            ended_ = true;
            count_ = 0;
            return 0;
        }
        const auto value = static_cast<std::uint32_t>(acc_ >> (64 - n));
        acc_ <<= n;
        count_ -= n;
        return value;
    }
    unsigned bit() { return bits(1); }
    // The next `n` bits (at most 32) without taking them, when that many are
    // left; nothing near the end of the data.
    std::optional<std::uint32_t> peek(unsigned n) {
        if (count_ < n) refill();
        if (count_ < n) return std::nullopt;
        return static_cast<std::uint32_t>(acc_ >> (64 - n));
    }
    // Takes `n` bits that peek() showed.
    void skip(unsigned n) {
        acc_ <<= n;
        count_ -= n;
    }
    bool ended() const { return ended_; }
    // Bytes up to the one holding the last bit used (while the data last).
    std::uint64_t bytes_used() const { return (fetched_ * 8 - count_ + 7) / 8; }
    // Every byte of the stream, reading the rest of it.
    std::uint64_t bytes_in_stream() {
        std::uint64_t total = fetched_ + static_cast<std::uint64_t>(end_ - cursor_);
        in_.consume(chunk_size_);
        chunk_size_ = 0;
        cursor_ = end_;
        for (std::span<const std::uint8_t> rest = in_.buffered(); !rest.empty();
             rest = in_.buffered()) {
            total += rest.size();
            in_.consume(rest.size());
        }
        return total;
    }

private:
    void refill() {
        // Eight bytes at once where the chunk has them: the whole bytes that
        // fit are counted, and the bits of the next one that come along are
        // the stream's own, which the next refill puts in the same place.
        if (end_ - cursor_ >= 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, cursor_, sizeof word);
            if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
            const unsigned whole = (64 - count_) / 8;
            acc_ |= word >> count_;
            cursor_ += whole;
            count_ += 8 * whole;
            fetched_ += whole;
            return;
        }
        while (count_ <= 56) {
            if (cursor_ == end_ && !next_chunk()) return;
            acc_ |= std::uint64_t{*cursor_++} << (56 - count_);
            count_ += 8;
            ++fetched_;
        }
    }
    bool next_chunk() {
        in_.consume(chunk_size_);
        const std::span<const std::uint8_t> chunk = in_.buffered();
        chunk_size_ = chunk.size();
        cursor_ = chunk.data();
        end_ = chunk.data() + chunk.size();
        return !chunk.empty();
    }

    platform::ByteStream& in_;
    const std::uint8_t* cursor_ = nullptr;
    const std::uint8_t* end_ = nullptr;
    std::size_t chunk_size_ = 0;
    std::uint64_t acc_ = 0;  // the next bits, left-aligned
    unsigned count_ = 0;
    std::uint64_t fetched_ = 0;  // bytes moved into acc_
    bool ended_ = false;
};

struct IndexCode {
    std::uint8_t index;
    std::uint8_t length;  // in bits
};

// The 16-colour index code that six bits begin with: 1x (two bits), 00x
// (three), 010xx (five), 011xxx (six).
constexpr std::array<IndexCode, 64> sixteen_colour_codes() {
    std::array<IndexCode, 64> codes{};
    for (unsigned bits = 0; bits < 64; ++bits) {
        if (bits & 0x20) {
            codes[bits] = {static_cast<std::uint8_t>((bits >> 4) & 1), 2};
        } else if ((bits & 0x10) == 0) {
            codes[bits] = {static_cast<std::uint8_t>(2 + ((bits >> 3) & 1)), 3};
        } else if ((bits & 0x08) == 0) {
            codes[bits] = {static_cast<std::uint8_t>(4 + ((bits >> 1) & 3)), 5};
        } else {
            codes[bits] = {static_cast<std::uint8_t>(8 + (bits & 7)), 6};
        }
    }
    return codes;
}
constexpr std::array<IndexCode, 64> SIXTEEN_COLOUR_CODES = sixteen_colour_codes();

// The index code: 1x for 0-1, else 0, k ones (no closing 0 at the cap),
// k + 1 bits v, for (2 << k) + v; read a bit at a time near the end of the
// data.
unsigned read_index_bits(BitReader& in, unsigned cap) {
    if (in.bit()) return in.bit();
    unsigned k = 0;
    while (k < cap && in.bit()) ++k;
    return (2u << k) + in.bits(k + 1);
}

// For each colour, every colour in the order of their indices, the latest
// used first. With 16 colours a table is one word of 16 four-bit entries
// (index i in bits 4i to 4i + 3): moving a colour to the front is a few
// shifts, where a byte table needs a copy of the entries before it, and
// the colour code is looked up whole from the next six bits.
class SixteenColourTables {
public:
    SixteenColourTables() {
        for (unsigned c = 0; c < 16; ++c) {
            for (unsigned i = 0; i < 16; ++i) {
                tables_[c] |= std::uint64_t{(c + 16 - i) % 16} << (4 * i);
            }
        }
    }
    // The colour at `index` in the table of `before`, moved to its front.
    std::uint8_t take(std::uint8_t before, unsigned index) {
        std::uint64_t& table = tables_[before & 0x0F];
        const unsigned shift = 4 * (index & 0x0F);
        const auto colour = static_cast<std::uint8_t>((table >> shift) & 0x0F);
        const std::uint64_t below = table & ((std::uint64_t{1} << shift) - 1);
        const std::uint64_t above = shift == 60 ? 0 : table >> (shift + 4) << (shift + 4);
        table = above | below << 4 | colour;
        return colour;
    }
    // A code is at most six bits long.
    static unsigned read_index(BitReader& in) {
        if (const std::optional<std::uint32_t> next = in.peek(6)) {
            const IndexCode code = SIXTEEN_COLOUR_CODES[*next];
            in.skip(code.length);
            return code.index;
        }
        return read_index_bits(in, 2);
    }

private:
    std::array<std::uint64_t, 16> tables_{};
};

class TwoFiftySixColourTables {
public:
    TwoFiftySixColourTables() : table_(256 * 256) {
        for (unsigned c = 0; c < 256; ++c) {
            for (unsigned i = 0; i < 256; ++i) {
                table_[c * 256 + i] = static_cast<std::uint8_t>((c + 256 - i) % 256);
            }
        }
    }
    std::uint8_t take(std::uint8_t before, unsigned index) {
        std::uint8_t* row = &table_[before * 256u];
        const std::uint8_t colour = row[index];
        std::memmove(row + 1, row, index);
        row[0] = colour;
        return colour;
    }
    // A code is at most 14 bits long (0, six ones, seven bits): the next 14
    // give its length by counting ones, with no loop over its bits.
    static unsigned read_index(BitReader& in) {
        constexpr unsigned LONGEST = 14;
        constexpr unsigned CAP = 6;
        const std::optional<std::uint32_t> next = in.peek(LONGEST);
        if (!next) return read_index_bits(in, CAP);
        const std::uint32_t bits = *next << (32 - LONGEST);  // left-aligned
        if (bits & 0x80000000u) {
            in.skip(2);
            return (bits >> 30) & 1;
        }
        const unsigned k = std::min<unsigned>(static_cast<unsigned>(std::countl_one(bits << 1)), CAP);
        const unsigned prefix = 1 + k + (k < CAP ? 1 : 0);
        const unsigned value = (bits << prefix) >> (32 - (k + 1));
        in.skip(prefix + k + 1);
        return (2u << k) + value;
    }

private:
    std::vector<std::uint8_t> table_;
};

// The two rows before the current ones and the rows being decoded; rows go
// to the sink when complete, and when the window is full the last two rows
// move to its front. No buffer depends on the height.
class RowWindow {
public:
    static constexpr std::size_t ROWS = 4;  // decoded between two moves
    static constexpr std::size_t SHORT_COPY = 32;

    RowWindow(std::uint32_t width, std::uint32_t height, std::size_t history,
              const formats::RowSink& sink)
        : width_(width), height_(height), history_(history), buffer_(history + ROWS * width),
          pos_(history), row_end_(history + width), sink_(sink) {}

    bool full() const { return row_ == height_; }
    std::uint32_t rows() const { return row_; }
    std::uint8_t last() const { return last_; }
    std::uint8_t back(std::size_t distance) const { return buffer_[pos_ - distance]; }
    std::uint8_t* history() { return buffer_.data(); }

    void put(std::uint8_t colour) {
        buffer_[pos_++] = colour;
        last_ = colour;
        if (pos_ == row_end_) end_row();
    }
    // Copies up to `count` pixels one by one from `distance` back (a source
    // that overlaps the copy repeats), stopping at the last pixel.
    void copy(std::uint64_t count, std::size_t distance) {
        while (count > 0 && !full()) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(count, row_end_ - pos_));
            std::uint8_t* to = buffer_.data() + pos_;
            const std::uint8_t* from = to - distance;
            // Most copies are a few dots: those go dot by dot, the last one
            // kept as it passes, with no call and no read of what was just
            // written.
            if (distance >= n && n > SHORT_COPY) {
                std::copy_n(from, n, to);
                last_ = from[n - 1];
            } else {
                std::uint8_t dot = last_;
                for (std::size_t i = 0; i < n; ++i) {
                    dot = from[i];
                    to[i] = dot;
                }
                last_ = dot;
            }
            pos_ += n;
            count -= n;
            if (pos_ == row_end_) end_row();
        }
    }
    void set_last(std::uint8_t colour) { last_ = colour; }

private:
    void end_row() {
        sink_(row_, std::span<const std::uint8_t>(buffer_.data() + pos_ - width_, width_));
        ++row_;
        if (pos_ == buffer_.size()) {
            std::memmove(buffer_.data(), buffer_.data() + pos_ - history_, history_);
            pos_ = history_;
        }
        row_end_ = pos_ + width_;
    }

    std::size_t width_;
    std::uint32_t height_;
    std::size_t history_;
    std::vector<std::uint8_t> buffer_;
    std::size_t pos_;
    std::size_t row_end_;
    const formats::RowSink& sink_;
    std::uint32_t row_ = 0;
    std::uint8_t last_ = 0;
};

// Position codes: 00 = 0, 01 = 1, 10 = 2, 110 = 3, 111 = 4.
unsigned read_position(BitReader& in) {
    const unsigned two = in.bits(2);
    return two < 3 ? two : 3 + in.bit();
}

// k ones closed by a 0, then k bits v: 2^k + v. Lengths beyond any picture
// are cut to one that still covers every pixel.
std::uint64_t read_length(BitReader& in) {
    // Most lengths are short: the next 32 bits hold the ones, the 0 and the
    // k bits behind them whole.
    if (const std::optional<std::uint32_t> next = in.peek(32)) {
        const auto k = static_cast<unsigned>(std::countl_one(*next));
        if (2 * k + 1 <= 32) {
            const std::uint32_t value = k == 0 ? 0 : (*next << (k + 1)) >> (32 - k);
            in.skip(2 * k + 1);
            return (std::uint64_t{1} << k) + value;
        }
    }
    unsigned k = 0;
    while (in.bit()) ++k;
    constexpr unsigned LONGEST = 40;  // 2^40 pairs lie beyond 65535 x 65535 pixels
    std::uint64_t value = 0;
    for (unsigned left = k; left > 0;) {
        const unsigned n = std::min(left, 32u);
        value = (value << n | in.bits(n)) & ((std::uint64_t{1} << LONGEST) - 1);
        left -= n;
    }
    return k >= LONGEST ? std::uint64_t{1} << LONGEST : (std::uint64_t{1} << k) + value;
}

std::size_t copy_distance(unsigned position, const RowWindow& window, std::size_t width) {
    switch (position) {
    case 0: return window.back(1) == window.back(2) ? 2 : 4;
    case 1: return width;
    case 2: return 2 * width;
    case 3: return width - 1;
    default: return width + 1;
    }
}

// Pictures of one or two dots' width: nothing but colour codes.
template <typename ColourTables>
void decode_narrow(BitReader& in, ColourTables& tables, RowWindow& window) {
    while (!window.full()) {
        const std::uint8_t colour = tables.take(window.last(), tables.read_index(in));
        if (in.ended()) return;
        window.put(colour);
    }
}

// Two colours fill everything before pixel 0, alternating back from it.
template <typename ColourTables>
bool fill_before_picture(BitReader& in, ColourTables& tables, RowWindow& window,
                         std::size_t history) {
    const std::uint8_t first = tables.take(0, tables.read_index(in));
    const std::uint8_t second = tables.take(first, tables.read_index(in));
    if (in.ended()) return false;
    for (std::size_t i = 0; i < history; ++i) window.history()[i] = (i % 2 == 0) ? first : second;
    window.set_last(second);
    return true;
}

// Pairs of colour codes, each pair followed by a bit that asks for another.
template <typename ColourTables>
void decode_colour_run(BitReader& in, ColourTables& tables, RowWindow& window) {
    for (;;) {
        for (int i = 0; i < 2; ++i) {
            const std::uint8_t colour = tables.take(window.last(), tables.read_index(in));
            if (in.ended()) return;
            window.put(colour);
            if (window.full()) return;
        }
        if (!in.bit()) return;
    }
}

template <typename ColourTables>
void decode_wide(BitReader& in, ColourTables& tables, RowWindow& window, std::size_t width) {
    constexpr unsigned NONE = 5;
    unsigned previous = NONE;
    while (!window.full()) {
        const unsigned position = read_position(in);
        if (position != previous) {
            const std::uint64_t length = read_length(in);
            if (in.ended()) return;
            window.copy(2 * length, copy_distance(position, window, width));
            previous = position;
        } else {
            if (in.ended()) return;
            decode_colour_run(in, tables, window);
            previous = NONE;
        }
        if (in.ended()) return;
    }
}

template <typename ColourTables>
void decode_rows(BitReader& in, ColourTables& tables, RowWindow& window, std::size_t width,
                 std::size_t history) {
    if (width <= 2) {
        decode_narrow(in, tables, window);
    } else if (!window.full() && fill_before_picture(in, tables, window, history)) {
        decode_wide(in, tables, window, width);
    }
}

}  // namespace

std::optional<formats::PictureFormat> picture_format(const Header& header) {
    if (header.planes != 4 && header.planes != 8) return std::nullopt;
    formats::PictureFormat format;
    format.width = static_cast<std::uint16_t>(header.width);
    format.height = static_cast<std::uint16_t>(header.height);
    format.colors = header.planes == 4 ? 16 : 256;
    format.ratio_v = static_cast<std::uint8_t>(header.ratio_v);
    format.ratio_h = static_cast<std::uint8_t>(header.ratio_h);
    if (header.has_palette()) {
        const std::size_t bytes = format.colors * 3u;
        std::copy_n(header.palette.begin(), bytes, format.palette.begin());
        if (format.colors == 16) formats::widen_intensities(std::span(format.palette).first(bytes));
    } else {
        format.palette = formats::fixed_palette(format.colors);
    }
    return format;
}

formats::PictureResult decode_picture(const formats::PictureFormat& format,
                                      platform::ByteStream& data, const formats::RowSink& sink) {
    const std::uint64_t data_offset = data.offset();
    const std::size_t width = format.width;
    // A picture of no dots has nothing to decode and is not whole: its
    // right edge lies before its left one (or its bottom before its top).
    if (width == 0 || format.height == 0) {
        formats::PictureResult none;
        none.damage = formats::Damage::bad_size;
        return none;
    }
    // Copies reach at most two rows back.
    const std::size_t history = width > 2 ? 2 * width : 0;
    BitReader in(data);
    RowWindow window(format.width, format.height, history, sink);
    if (format.colors == 16) {
        SixteenColourTables tables;
        decode_rows(in, tables, window, width, history);
    } else {
        TwoFiftySixColourTables tables;
        decode_rows(in, tables, window, width, history);
    }
    formats::PictureResult result;
    result.rows = window.rows();
    const std::uint64_t stream = in.bytes_in_stream();
    if (window.full()) {
        result.data_bytes = in.bytes_used();
        result.trailing_bytes = stream - result.data_bytes;
    } else {
        result.damage = formats::Damage::data_end;
        result.data_bytes = stream;
        result.end_offset = data_offset + stream;
    }
    return result;
}

}  // namespace kelvo::pi
