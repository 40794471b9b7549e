// The reports of Kelvo: the brief table row, the comment table row and the
// detailed block of a Pi header, the information block of a MAG header, the
// diagnostic line of a header problem, and the table headings. Each returns
// its exact bytes for the user's side (text::Style).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "formats/mag.h"
#include "pi/header.h"
#include "pi/reader.h"
#include "text/format.h"

namespace kelvo::report {

// A table row with its name column apart from the rest, so that a table of
// a whole collection can widen the column to its longest name.
struct Row {
    std::string name;         // as the style shows it
    std::size_t width = 0;    // the columns (Shift-JIS: bytes) it fills
    std::size_t column = 0;   // the width the column has in a plain run
    std::string rest;         // everything behind the column, line feed included
};

// The row with its name padded to `column` (a longer name is not cut).
std::string joined(const Row& row, std::size_t column);
std::string joined(const Row& row);

// The name column of a row, the file's name as the style shows it.
Row named_row(const text::Style& style, std::string_view file_name, std::size_t column,
              std::string rest);

// The headings printed once above the rows of the two tables, their first
// column `column` wide.
std::string brief_heading(const text::Style& style, std::size_t column = 8);
std::string comments_heading(const text::Style& style, std::size_t column = 8);

// A row names its file by its bare name (a plain run) or by the path it
// was found by (a collection).
Row header_row(const text::Style& style, const pi::Header& header, std::string_view shown_name);
Row comment_row(const text::Style& style, const pi::Header& header, std::string_view shown_name);
std::string header_line(const text::Style& style, const pi::Header& header);
std::string comment_line(const text::Style& style, const pi::Header& header);

// The label of the detailed block in a listing; an edit labels its blocks
// before and after the change.
extern const char* const FILE_LABEL;
std::string header_detail(const text::Style& style, const pi::Header& header, const char* label);

// The diagnostic's exact Shift-JIS text.
const char* diagnostic_text(pi::Diagnostic diagnostic);

// "NAME     : message" for a problem of the file `file_name`.
std::string diagnostic_line(const text::Style& style, const std::string& file_name,
                            pi::Diagnostic diagnostic);

// "path : message", a diagnostic told as a message about the file, where
// messages have a stream of their own.
std::string diagnostic_message(const text::Style& style, const std::string& file_name,
                               pi::Diagnostic diagnostic);

// The information block of a MAG header read from the file `name`.
std::string mag_info(const text::Style& style, const std::string& name,
                     const formats::MagHeader& mag);

}  // namespace kelvo::report
