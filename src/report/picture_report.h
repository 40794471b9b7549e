// The line a picture check prints for each file: whole, or damaged with
// where the data stop (the row, and the file offset where a section ends or
// which section lies outside the file). The file is named as it was found,
// directory part and extension included: in a folder tree, or beside the
// MAG file of the same picture, a damaged file must be told from the rest.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "formats/picture.h"
#include "pi/reader.h"
#include "report/reports.h"
#include "text/format.h"

namespace kelvo::report {

// `height` is the picture's, which the rows decoded are counted against.
Row picture_row(const text::Style& style, const std::string& file_name, std::uint32_t height,
                const formats::PictureResult& result);

// The line of a file whose picture cannot be decoded: the diagnostic that
// says why, or, without one, a header that ends early.
Row unreadable_picture_row(const text::Style& style, const std::string& file_name,
                           std::optional<pi::Diagnostic> diagnostic);

// picture_row() as one line, in a plain run's column.
std::string picture_line(const text::Style& style, const std::string& file_name,
                         std::uint32_t height, const formats::PictureResult& result);

}  // namespace kelvo::report
