#include "report/reports.h"

#include <algorithm>  // min
#include <cstdint>
#include <span>

#include "names/names.h"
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

// Four entries to a line, each "  n:RR GG BB" in hexadecimal. A MAG block
// starts a new line after its last entry as after every fourth, so that it
// ends with a line of twelve blanks; a Pi block does not.
enum class LastLine { ended, continued };

std::string palette_dump(std::span<const std::uint8_t> palette, int entries, LastLine last) {
    std::string dump = "    n:R G B ";
    for (int i = 0; i < entries; ++i) {
        const std::uint8_t* entry = &palette[static_cast<std::size_t>(i) * 3];
        dump += format("  %x:%02x %02x %02x", i, entry[0], entry[1], entry[2]);
        const bool line_full = i % 4 == 3;
        const bool is_last = i == entries - 1;
        if (line_full && (!is_last || last == LastLine::continued)) dump += "\n            ";
    }
    dump += '\n';
    return dump;
}

const char* machine_info_text(pi::MachineInfoKind kind) {
    switch (kind) {
        case pi::MachineInfoKind::MACHINE_INFO_NONE:
            return texts::MACHINE_INFO_NONE;
        case pi::MachineInfoKind::MACHINE_INFO_UNKNOWN:
            return texts::MACHINE_INFO_UNKNOWN;
        case pi::MachineInfoKind::MACHINE_INFO_START:
            return texts::MACHINE_INFO_START;
    }
    return "";
}

}  // namespace

const char* const FILE_LABEL = texts::FILE_LABEL;

std::string brief_heading() { return texts::BRIEF_HEADING; }

std::string comments_heading() { return texts::COMMENTS_HEADING; }

std::string header_line(const pi::Header& header) {
    return format("%-8s %3d %4d*%-4d %2d:%-2d %-4s %4d %s\n",
                  names::bare_name(header.file_name).c_str(), color_count(header), header.width,
                  header.height, header.ratio_v, header.ratio_h, header.saver.data(),
                  static_cast<std::int16_t>(header.machine_info_length), rectangle(header).c_str());
}

std::string comment_line(const pi::Header& header) {
    const std::string user = header.user_name.value_or("");
    return format("%-8s %-18s %s\n", names::bare_name(header.file_name).c_str(), user.c_str(),
                  first_line(header.comment).c_str());
}

std::string header_detail(const pi::Header& header, const char* label) {
    std::string block =
        format(texts::DETAIL_TITLE, label, header.file_name.c_str(), header.header_size);
    block += format(texts::DETAIL_SIZE, header.width, header.height, color_count(header),
                    header.ratio_v, header.ratio_h, header.saver.data());
    block += format(texts::DETAIL_MACHINE, rectangle(header).c_str(),
                    machine_info_text(header.machine_info_kind),
                    static_cast<std::int16_t>(header.machine_info_length));
    if (header.has_palette() && header.planes == 4) {
        block += palette_dump(header.palette, 16, LastLine::ended);
    } else {
        block += format("    %s\n",
                        header.has_palette() ? texts::PALETTE_PRESENT : texts::DEFAULT_PALETTE);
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

std::string diagnostic_line(const std::string& file_name, pi::Diagnostic diagnostic) {
    return format("%-8s : %s\n", names::bare_name(file_name).c_str(),
                  pi::diagnostic_text(diagnostic));
}

std::string mag_info(const std::string& name, const formats::MagHeader& mag) {
    std::string block = format("%s %s\n", texts::FILE_LABEL, name.c_str());
    block += format(texts::MAG_RATIO, mag.ratio_v, mag.ratio_h);
    block += format(texts::MAG_SIZE, mag.width, mag.height);
    block += format(texts::MAG_BASE, mag.start_x, mag.start_y);
    block += format("  %s\n", mag.colors == 16 ? texts::MAG_COLORS_16 : texts::MAG_COLORS_256);
    block += palette_dump(mag.palette, std::min<int>(mag.colors, 256), LastLine::continued);
    block += format("%s\n\n", mag.comment.c_str());
    return block;
}

}  // namespace kelvo::report
