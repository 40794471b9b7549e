/*
 * Runs a Pi or MAG file held in memory through the decoders and gathers what comes out. Both entry
 * points read the header first, note the format, then decode with a row sink that appends to the
 * same Decoded they return. When the header yields no format, they return early with no dots.
 */
#include "support/picture_decoding.h"

#include "formats/mag_picture.h"
#include "pi/picture.h"
#include "pi/reader.h"

namespace kelvo::testing {

namespace {

std::span<const std::uint8_t> as_bytes(const Bytes& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

formats::RowSink collector(Decoded& decoded) {
    return [&decoded](std::uint32_t row, std::span<const std::uint8_t> colours) {
        // The height counts the rows received so far, so it is also the number the next row should
        // carry: after rows 0 and 1 it is 2. It ends as the count of rows handed out, which can
        // fall short of format.height.
        if (row != decoded.dots.height) decoded.rows_in_order = false;
        decoded.dots.colours.insert(decoded.dots.colours.end(), colours.begin(), colours.end());
        ++decoded.dots.height;
    };
}

void take_format(Decoded& decoded, const formats::PictureFormat& format) {
    decoded.format = format;
    decoded.dots.width = format.width;
    decoded.dots.colors = format.colors;
}

}  // namespace

Decoded decode_pi_bytes(const Bytes& file) {
    Decoded decoded;
    platform::ByteStream stream(as_bytes(file));
    pi::Header header;
    const pi::ReadResult read = pi::read_pi_header(header, "T.PI", stream);
    if (read.end == pi::ReadEnd::READ_NOT_PI || read.end == pi::ReadEnd::READ_EARLY_END) return decoded;
    const std::optional<formats::PictureFormat> format = pi::picture_format(header);
    if (!format) return decoded;
    take_format(decoded, *format);
    decoded.result = pi::decode_picture(*format, stream, collector(decoded));
    return decoded;
}

Decoded decode_mag_bytes(const Bytes& file) {
    Decoded decoded;
    const formats::MagSource source = formats::mag_source(as_bytes(file));
    const formats::MagOpening opening = formats::read_mag_layout(source);
    if (!opening.layout) {
        decoded.result = opening.failure;
        return decoded;
    }
    take_format(decoded, opening.layout->format);
    decoded.result = formats::decode_mag_picture(source, *opening.layout, collector(decoded));
    return decoded;
}

}  // namespace kelvo::testing
