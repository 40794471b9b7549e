#include "formats/png_filter_trial.h"

#include <zlib.h>

#include <algorithm>  // copy_n, min

namespace kelvo::formats {

namespace {

// One band of BAND_ROWS rows in every SAMPLE_EVERY is deflated: a quarter of
// the work, and bands long enough to hold the matches a row finds above it.
constexpr std::uint32_t BAND_ROWS = 32;
constexpr std::uint32_t SAMPLE_EVERY = 4;
// The quickest level whose choice of matches is the highest level's kind
// (lazy): below it, dithered rows look smaller as differences, which they
// are not at the level the picture is written.
constexpr int TRIAL_LEVEL = 6;
constexpr std::uint8_t FILTER_BYTE_NONE = 0;
constexpr std::uint8_t FILTER_BYTE_UP = 2;

bool sampled(std::uint32_t row) { return (row / BAND_ROWS) % SAMPLE_EVERY == 0; }

}  // namespace

// A deflate stream that keeps only the count of what it makes.
struct FilterTrial::Deflater {
    z_stream stream{};
    bool ok = false;
    std::uint8_t out[16384];

    Deflater() { ok = deflateInit(&stream, TRIAL_LEVEL) == Z_OK; }
    ~Deflater() {
        if (ok) deflateEnd(&stream);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    void put(std::span<std::uint8_t> bytes, int flush) {
        if (!ok) return;
        stream.next_in = bytes.data();
        stream.avail_in = static_cast<uInt>(bytes.size());
        do {
            stream.next_out = out;
            stream.avail_out = sizeof out;
            const int status = deflate(&stream, flush);
            if (status == Z_STREAM_ERROR) ok = false;
        } while (ok && stream.avail_out == 0);
    }
    // What the whole sample came to; the most there is where deflate failed.
    std::uint64_t size() {
        put({}, Z_FINISH);
        return ok ? stream.total_out : UINT64_MAX;
    }
};

FilterTrial::FilterTrial(std::uint32_t width)
    : width_(width), above_(width, 0), row_(std::size_t{width} + 1),
      plain_(std::make_unique<Deflater>()), differences_(std::make_unique<Deflater>()) {}

FilterTrial::~FilterTrial() = default;

void FilterTrial::add_row(std::span<const std::uint8_t> colours) {
    const std::size_t width = std::min<std::size_t>(colours.size(), width_);
    if (sampled(rows_++)) {
        row_[0] = FILTER_BYTE_NONE;
        std::copy_n(colours.begin(), width, row_.begin() + 1);
        std::fill(row_.begin() + 1 + static_cast<std::ptrdiff_t>(width), row_.end(), 0);
        plain_->put(row_, Z_NO_FLUSH);
        row_[0] = FILTER_BYTE_UP;
        for (std::size_t x = 0; x < width_; ++x) {
            row_[x + 1] = static_cast<std::uint8_t>(row_[x + 1] - above_[x]);
        }
        differences_->put(row_, Z_NO_FLUSH);
    }
    std::copy_n(colours.begin(), width, above_.begin());
    std::fill(above_.begin() + static_cast<std::ptrdiff_t>(width), above_.end(), 0);
}

PaletteFilter FilterTrial::best() {
    return differences_->size() < plain_->size() ? PaletteFilter::up : PaletteFilter::none;
}

}  // namespace kelvo::formats
