// Decoding whole Pi and MAG files held in memory, collecting every row the
// decoders hand out.
#pragma once

#include <optional>

#include "formats/picture.h"
#include "support/fixtures.h"
#include "support/picture_encoder.h"

namespace kelvo::testing {

struct Decoded {
    std::optional<formats::PictureFormat> format;  // none when the header allows no decoding
    formats::PictureResult result;
    Dots dots;  // the rows received, in order
    bool rows_in_order = true;
};

// A Pi file: its header read, then its picture decoded.
Decoded decode_pi_bytes(const Bytes& file);
// A MAG file: its header block, then its picture.
Decoded decode_mag_bytes(const Bytes& file);

}  // namespace kelvo::testing
