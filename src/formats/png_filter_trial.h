// Which filter packs a whole 256-colour picture smaller: its rows of byte
// indexes as they are, or each row as its difference from the row above.
//
// A smooth picture (a sky, a gradient, rows that repeat with small changes)
// packs far smaller as differences; a dithered one as it is, and there the
// differences are also several times slower at the highest deflate level.
// Neither a sum of differences nor the first rows tell which: deflate's own
// matches do, so a sample of the rows (bands of them spread over the
// picture) is deflated both ways at a quicker level, once, while the picture
// is checked, and the picture is then written the way that came out smaller.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "formats/png.h"

namespace kelvo::formats {

class FilterTrial {
public:
    explicit FilterTrial(std::uint32_t width);
    ~FilterTrial();
    FilterTrial(const FilterTrial&) = delete;
    FilterTrial& operator=(const FilterTrial&) = delete;

    // The next row of the picture, `width` colour numbers.
    void add_row(std::span<const std::uint8_t> colours);
    // A sink for the decoders that adds each row it receives.
    RowSink sink() {
        return [this](std::uint32_t, std::span<const std::uint8_t> colours) { add_row(colours); };
    }
    // The filter whose sample came out smaller (none where deflate failed).
    PaletteFilter best();

private:
    struct Deflater;
    std::uint32_t width_;
    std::uint32_t rows_ = 0;
    std::vector<std::uint8_t> above_;  // the row before, for the differences
    std::vector<std::uint8_t> row_;    // a row as deflated: its filter byte first
    std::unique_ptr<Deflater> plain_;
    std::unique_ptr<Deflater> differences_;
};

}  // namespace kelvo::formats
