#include "report/picture_report.h"

#include "report/codes.h"

namespace kelvo::report {

std::string picture_line(const text::Style& style, const std::string& file_name,
                         std::uint32_t height, const formats::PictureResult& result) {
    // Every template takes a leading part of these, in this order.
    return text::format(style, row_of(result.damage).line,
                        {text::name(file_name), static_cast<long>(result.rows),
                         static_cast<long>(height), text::fixed(row_of(result.section).text),
                         static_cast<long>(result.end_offset)});
}

}  // namespace kelvo::report
