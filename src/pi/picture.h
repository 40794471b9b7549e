// Decoding the picture data of a Pi file: the colour numbers of every row,
// handed out one row at a time, and whether the data hold the whole picture.
//
// The data are a bit stream (most significant bit first) of copies (from
// two, four or one pixel back, one or two rows up, or one row up and one to
// either side) and of colour codes, each an index into a move-to-front table
// of the colour before. Memory is a few rows and the colour tables, whatever
// the picture's height.
#pragma once

#include <optional>

#include "formats/picture.h"
#include "pi/header.h"
#include "platform/byte_stream.h"

namespace kelvo::pi {

// The picture's size, colours (the header's palette widened, or the fixed
// one when the file stores none) and dot ratio; none when the plane count is
// neither 4 nor 8.
std::optional<formats::PictureFormat> picture_format(const Header& header);

// Decodes the data from `data`, which stands at the first byte of the picture
// data (offset() is taken as its offset in the file), to the last pixel, and
// reads the rest of the stream to count the bytes behind it. Rows go to the
// sink as they are completed; a damaged picture hands out the rows it
// finished before the data ran out. A width or height of 0 is bad_size.
formats::PictureResult decode_picture(const formats::PictureFormat& format,
                                      platform::ByteStream& data, const formats::RowSink& sink);

}  // namespace kelvo::pi
