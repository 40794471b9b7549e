#include "report/picture_report.h"

#include "report/codes.h"
#include "report/reports.h"
#include "report/texts.h"

namespace kelvo::report {

namespace {

// The name column of a check line in a plain run.
constexpr std::size_t CHECK_NAME_COLUMN = 12;

}  // namespace

Row picture_row(const text::Style& style, const std::string& file_name, std::uint32_t height,
                const formats::PictureResult& result) {
    // Every template takes a leading part of these, in this order.
    return named_row(style, file_name, CHECK_NAME_COLUMN,
                     text::format(style, row_of(result.damage).line,
                                  {static_cast<long>(result.rows), static_cast<long>(height),
                                   text::fixed(row_of(result.section).text),
                                   static_cast<long>(result.end_offset)}));
}

Row unreadable_picture_row(const text::Style& style, const std::string& file_name,
                           std::optional<pi::Diagnostic> diagnostic) {
    const char* reason = diagnostic ? diagnostic_text(*diagnostic) : texts::HEADER_ENDS_EARLY;
    return named_row(style, file_name, CHECK_NAME_COLUMN,
                     text::format(style, texts::PICTURE_UNREADABLE, {text::fixed(reason)}));
}

std::string picture_line(const text::Style& style, const std::string& file_name,
                         std::uint32_t height, const formats::PictureResult& result) {
    return joined(picture_row(style, file_name, height, result));
}

}  // namespace kelvo::report
