#include "report/reports.h"

#include <cstdint>

#include "cli/names.h"
#include "platform/console.h"
#include "report/texts.h"

namespace kelvo::report {

namespace {

using platform::format;

int color_count(const pi::Header& header) { return header.planes == 8 ? 256 : 16; }

// Sums of the rectangle are 16-bit, as the header's numbers are.
int end_of(std::int16_t start, std::int16_t size) {
    return static_cast<std::int16_t>(start + size - 1);
}

std::string rectangle(const pi::Header& header) {
    return format("(%d,%d)-(%d,%d)", header.start_x, header.start_y,
                  end_of(header.start_x, header.width), end_of(header.start_y, header.height));
}

// A comment table shows the comment's first line: up to a line feed, at most
// 50 bytes; a CR before the line feed stays.
std::string first_line(const std::string& comment) {
    const std::size_t end = comment.find('\n');
    return comment.substr(0, std::min<std::size_t>(end, 50));
}

std::string palette_dump(const pi::Header& header) {
    std::string dump = "    n:R G B ";
    for (int i = 0; i < 16; ++i) {
        const std::uint8_t* entry = &header.palette[static_cast<std::size_t>(i) * 3];
        dump += format("  %x:%02x %02x %02x", i, entry[0], entry[1], entry[2]);
        if (i % 4 == 3 && i != 15) dump += "\n            ";
    }
    dump += '\n';
    return dump;
}

}  // namespace

std::string header_line(const pi::Header& header) {
    return format("%-8s %3d %4d*%-4d %2d:%-2d %-4s %4d %s\n",
                  cli::bare_name(header.file_name).c_str(), color_count(header), header.width,
                  header.height, header.ratio_v, header.ratio_h, header.saver.data(),
                  static_cast<std::int16_t>(header.machine_info_length), rectangle(header).c_str());
}

std::string comment_line(const pi::Header& header) {
    const std::string user = header.user_name.value_or("");
    return format("%-8s %-18s %s\n", cli::bare_name(header.file_name).c_str(), user.c_str(),
                  first_line(header.comment).c_str());
}

std::string header_detail(const pi::Header& header, const char* label) {
    std::string block =
        format(texts::DETAIL_TITLE, label, header.file_name.c_str(), header.header_size);
    block += format(texts::DETAIL_SIZE, header.width, header.height, color_count(header),
                    header.ratio_v, header.ratio_h, header.saver.data());
    block += format(texts::DETAIL_MACHINE, rectangle(header).c_str(),
                    texts::MACHINE_INFO_TEXTS[static_cast<std::size_t>(header.machine_info_kind)],
                    static_cast<std::int16_t>(header.machine_info_length));
    if (header.has_palette() && header.planes == 4) {
        block += palette_dump(header);
    } else {
        block += format("    %s\n", texts::PALETTE_INFO_TEXTS[header.has_palette() ? 0 : 1]);
    }
    if (header.user_name) block += format(texts::DETAIL_USER, header.user_name->c_str());
    if (!header.comment.empty() || header.user_name) {
        block += format(texts::DETAIL_COMMENT, header.comment.c_str());
    } else {
        block += texts::DETAIL_NO_COMMENT;
    }
    if (!header.hidden_comment.empty()) {
        block += format(texts::DETAIL_HIDDEN, header.hidden_comment.c_str());
    }
    block += '\n';
    return block;
}

}  // namespace kelvo::report
