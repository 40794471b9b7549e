#include "report/picture_report.h"

#include "report/texts.h"

namespace kelvo::report {

namespace {

using text::fixed;

// The name column of a check line in a plain run.
constexpr std::size_t CHECK_NAME_COLUMN = 12;

// A data end without a section is a Pi file's: its data are one stream.
const char* section_text(formats::MagSection section) {
    switch (section) {
        case formats::MagSection::none:
            return texts::SECTION_PI_DATA;
        case formats::MagSection::header:
            return texts::SECTION_HEADER;
        case formats::MagSection::flag_a:
            return texts::SECTION_FLAG_A;
        case formats::MagSection::flag_b:
            return texts::SECTION_FLAG_B;
        case formats::MagSection::pixels:
            return texts::SECTION_PIXELS;
    }
    return "";
}

}  // namespace

Row picture_row(const text::Style& style, const std::string& file_name, std::uint32_t height,
                const formats::PictureResult& result) {
    const long rows = result.rows;
    const long of = height;
    return named_row(style, file_name, CHECK_NAME_COLUMN, [&] {
        switch (result.damage) {
            case formats::Damage::none:
                return text::format(style, texts::PICTURE_WHOLE, {rows, of});
            case formats::Damage::data_end:
                return text::format(style, texts::PICTURE_DATA_END,
                                    {rows, of, fixed(section_text(result.section)),
                                     static_cast<long>(result.end_offset)});
            case formats::Damage::section_outside:
                return text::format(style, texts::PICTURE_SECTION_OUTSIDE,
                                    {rows, of, fixed(section_text(result.section))});
            case formats::Damage::copy_outside:
                return text::format(style, texts::PICTURE_COPY_OUTSIDE, {rows, of});
            case formats::Damage::bad_size:
                return text::format(style, texts::PICTURE_BAD_SIZE, {});
        }
        return std::string();
    }());
}

Row unreadable_picture_row(const text::Style& style, const std::string& file_name,
                           std::optional<pi::Diagnostic> diagnostic) {
    const char* reason = diagnostic ? diagnostic_text(*diagnostic) : texts::HEADER_ENDS_EARLY;
    return named_row(style, file_name, CHECK_NAME_COLUMN,
                     text::format(style, texts::PICTURE_UNREADABLE, {fixed(reason)}));
}

std::string picture_line(const text::Style& style, const std::string& file_name,
                         std::uint32_t height, const formats::PictureResult& result) {
    return joined(picture_row(style, file_name, height, result));
}

}  // namespace kelvo::report
