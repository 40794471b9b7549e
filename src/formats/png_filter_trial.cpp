#include "formats/png_filter_trial.h"

#include <zlib.h>

#include <algorithm>  // copy_n, fill, max, min
#include <optional>

namespace kelvo::formats {

namespace {

// One band of BAND_ROWS rows in every four or more is deflated, no more
// bands than hold about SAMPLE_DOTS: bands long enough to hold the matches
// a row finds above it, a quarter of the work at most, and no more than a
// large picture needs to show what it is.
constexpr std::uint32_t BAND_ROWS = 32;
constexpr std::uint64_t MOST_EVERY = 4;
constexpr std::uint64_t SAMPLE_DOTS = std::uint64_t{1} << 17;
// The highest level is given up on for rows that pack to more than a
// thirty-second, looked at when the first FIRST_LOOK bytes went in and at
// each doubling. A look ends the block deflate holds (it would otherwise
// hold thousands of symbols unwritten, and tell nothing for a long while),
// which costs each way a few block headers, the same for each.
constexpr unsigned long FIRST_LOOK = 8192;
constexpr unsigned long SMALL_RATIO = 32;
constexpr int MEMORY_LEVEL = 8;  // zlib's and libpng's own
constexpr std::uint8_t FILTER_BYTE_NONE = 0;
constexpr std::uint8_t FILTER_BYTE_SUB = 1;
constexpr std::uint8_t FILTER_BYTE_UP = 2;

// One band in how many is deflated.
std::uint64_t bands_apart(std::uint32_t width, std::uint32_t height) {
    return std::max(MOST_EVERY, (std::uint64_t{width} * height + SAMPLE_DOTS - 1) / SAMPLE_DOTS);
}

// libpng's measure of a filtered byte, summed over a row: its size as a
// signed number.
unsigned magnitude(std::uint8_t v) { return v < 128 ? v : 256u - v; }

}  // namespace

// A deflate stream of one way of storing the rows, at a level of its own,
// which keeps only the count of what it makes.
struct FilterTrial::Deflater {
    PaletteRows way;   // the way the picture is written where this one wins
    bool differences;  // fed the rows as differences, not as they are
    bool small_only;   // given up once its rows pack to more than 1/SMALL_RATIO
    z_stream stream{};
    bool ok = false;
    unsigned long next_look = FIRST_LOOK;
    std::uint8_t out[16384];

    Deflater(PaletteRows written, int level, bool small)
        : way(written), differences(written.filter == PaletteFilter::up), small_only(small) {
        ok = deflateInit2(&stream, level, Z_DEFLATED, MAX_WBITS, MEMORY_LEVEL, Z_DEFAULT_STRATEGY) ==
             Z_OK;
    }
    ~Deflater() { end(); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    void end() {
        if (ok) deflateEnd(&stream);
        ok = false;
    }
    void put(std::span<std::uint8_t> bytes) {
        if (!ok) return;
        stream.next_in = bytes.data();
        stream.avail_in = static_cast<uInt>(bytes.size());
        deflate_all(Z_NO_FLUSH);
        if (stream.total_in >= next_look) look();
    }
    void deflate_all(int flush) {
        do {
            stream.next_out = out;
            stream.avail_out = sizeof out;
            if (deflate(&stream, flush) == Z_STREAM_ERROR) end();
        } while (ok && stream.avail_out == 0);
    }
    // Every way looks at the same rows (each is given as many bytes), so
    // that the blocks a look ends weigh the same in each.
    void look() {
        next_look = stream.total_in * 2;  // past a row wider than the last look's input, too
        deflate_all(Z_BLOCK);
        if (small_only && stream.total_out > stream.total_in / SMALL_RATIO) end();
    }
    // What the whole sample came to; nothing where the way was given up.
    std::optional<std::uint64_t> size() {
        if (ok) {
            stream.avail_in = 0;
            deflate_all(Z_FINISH);
        }
        if (!ok) return std::nullopt;
        return stream.total_out;
    }
};

// The ways, in the order best() takes them on a tie. Rows as they are go at
// the highest level, which level 7 stands in for where they pack large
// (only the highest is slow there, and it gains them little); differences
// at the highest level only where they pack small.
FilterTrial::FilterTrial(std::uint32_t width, std::uint32_t height)
    : width_(width), every_(bands_apart(width, height)), above_(width, 0), row_(std::size_t{width} + 1) {
    constexpr PaletteRows AS_THEY_ARE{PaletteFilter::none, 9};
    ways_.push_back(std::make_unique<Deflater>(AS_THEY_ARE, 9, true));
    ways_.push_back(std::make_unique<Deflater>(AS_THEY_ARE, 7, false));
    ways_.push_back(std::make_unique<Deflater>(PaletteRows{PaletteFilter::up, 9}, 9, true));
    ways_.push_back(std::make_unique<Deflater>(PaletteRows{PaletteFilter::up, 7}, 7, false));
}

FilterTrial::~FilterTrial() = default;

void FilterTrial::add_row(std::span<const std::uint8_t> colours) {
    const std::size_t width = std::min<std::size_t>(colours.size(), width_);
    const auto dots = std::span(row_).subspan(1);
    if ((rows_ / BAND_ROWS) % every_ == 0) {
        row_[0] = FILTER_BYTE_NONE;
        std::copy_n(colours.begin(), width, dots.begin());
        std::fill(dots.begin() + static_cast<std::ptrdiff_t>(width), dots.end(), 0);
        for (const auto& way : ways_) {
            if (!way->differences) way->put(row_);
        }
        to_differences();
        for (const auto& way : ways_) {
            if (way->differences) way->put(row_);
        }
    }
    std::copy_n(colours.begin(), width, above_.begin());
    std::fill(above_.begin() + static_cast<std::ptrdiff_t>(width), above_.end(), 0);
    ++rows_;
}

// row_, the dots as they are, made into differences as the writer stores
// them: from the row above; the first row from the dot to its left where
// that sums smaller (libpng's choice between the two), else as it is.
void FilterTrial::to_differences() {
    const auto dots = std::span(row_).subspan(1);
    if (rows_ > 0) {
        row_[0] = FILTER_BYTE_UP;
        for (std::size_t x = 0; x < dots.size(); ++x) dots[x] = static_cast<std::uint8_t>(dots[x] - above_[x]);
        return;
    }
    std::uint64_t from_left = dots.empty() ? 0 : magnitude(dots[0]);
    for (std::size_t x = 1; x < dots.size(); ++x) from_left += magnitude(static_cast<std::uint8_t>(dots[x] - dots[x - 1]));
    std::uint64_t as_they_are = 0;
    for (const std::uint8_t dot : dots) as_they_are += magnitude(dot);
    if (from_left > as_they_are) {
        row_[0] = FILTER_BYTE_UP;  // from a row of zeros
        return;
    }
    row_[0] = FILTER_BYTE_SUB;
    for (std::size_t x = dots.size(); x-- > 1;) dots[x] = static_cast<std::uint8_t>(dots[x] - dots[x - 1]);
}

PaletteRows FilterTrial::best() {
    std::optional<PaletteRows> best;
    std::uint64_t smallest = 0;
    for (const auto& way : ways_) {
        const std::optional<std::uint64_t> size = way->size();
        if (size && (!best || *size < smallest)) {
            best = way->way;
            smallest = *size;
        }
    }
    return best.value_or(PaletteRows{});
}

}  // namespace kelvo::formats
