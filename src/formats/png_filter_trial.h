// How a whole 256-colour picture's rows of byte indexes pack smallest: as
// they are, or each as its difference from the row above, and at which
// deflate level.
//
// A smooth picture (a sky, a gradient, rows that repeat with small changes)
// packs far smaller as differences; a dithered one, or one of scattered
// specks, as it is. Neither a sum of differences nor the first rows tell
// which: deflate's own matches do. So a sample of the rows (bands of them
// spread over the picture) is deflated each way while the picture is
// checked, and the picture is then written the way that came out smallest:
//   - as they are, at the highest level;
//   - as differences at the highest level;
//   - as differences at level 7.
// The highest level is tried only on rows that pack to a thirty-second or
// less: matches run long there and the level costs little, where on a
// photograph's differences it walks its long chains for several times the
// time and a few percent (level 7 stands in for it with rows as they are).
// The first row, which has none above it, goes as differences from the dot
// to its left where those sum smaller (as libpng picks it, so that the
// trial packs what the writer will).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "formats/png.h"

namespace kelvo::formats {

class FilterTrial {
public:
    FilterTrial(std::uint32_t width, std::uint32_t height);
    ~FilterTrial();
    FilterTrial(const FilterTrial&) = delete;
    FilterTrial& operator=(const FilterTrial&) = delete;

    // The next row of the picture, `width` colour numbers.
    void add_row(std::span<const std::uint8_t> colours);
    // A sink for the decoders that adds each row it receives.
    RowSink sink() {
        return [this](std::uint32_t, std::span<const std::uint8_t> colours) { add_row(colours); };
    }
    // The way whose sample came out smallest (as they are where none could
    // be deflated). Ends the trial.
    PaletteRows best();

private:
    struct Deflater;
    void to_differences();
    std::uint32_t width_;
    std::uint64_t every_;  // one band of rows in this many is deflated
    std::uint32_t rows_ = 0;
    std::vector<std::uint8_t> above_;  // the row before, for the differences
    std::vector<std::uint8_t> row_;    // a row as deflated: its filter byte first
    std::vector<std::unique_ptr<Deflater>> ways_;  // in the order best() prefers them on a tie
};

}  // namespace kelvo::formats
