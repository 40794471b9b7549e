// The reports of Kelvo: the brief table row, the comment table row and the
// detailed block of a Pi header, the information block of a MAG header, the
// diagnostic line of a header problem, and the table headings. Each returns
// its exact bytes for the user's side (text::Style).
#pragma once

#include <string>

#include "formats/mag.h"
#include "pi/header.h"
#include "pi/reader.h"
#include "text/format.h"

namespace kelvo::report {

// The headings printed once above the rows of the two tables.
std::string brief_heading(const text::Style& style);
std::string comments_heading(const text::Style& style);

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

// The information block of a MAG header read from the file `name`.
std::string mag_info(const text::Style& style, const std::string& name,
                     const formats::MagHeader& mag);

}  // namespace kelvo::report
