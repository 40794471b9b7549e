#include "formats/mag.h"

#include <array>
#include <cstdint>

#include "cli/names.h"
#include "formats/texts.h"
#include "pi/byte_stream.h"
#include "pi/texts.h"
#include "platform/console.h"

namespace kelvo::formats {

namespace {

constexpr std::array<std::uint8_t, 8> SIGNATURE = {0x4D, 0x41, 0x4B, 0x49, 0x30, 0x32, 0x20, 0x20};
constexpr std::size_t USER_FIELD = 18;

class MagReader {
public:
    explicit MagReader(pi::ByteStream& input) : input_(input) {}

    std::uint8_t byte() {
        const std::optional<std::uint8_t> b = input_.next();
        if (!b) platform::fatal(pi::texts::UNEXPECTED_EOF, 1);
        return *b;
    }
    std::uint16_t word() {
        const unsigned low = byte();
        return static_cast<std::uint16_t>(low + byte() * 256u);
    }
    void skip(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) byte();
    }

private:
    pi::ByteStream& input_;
};

// The user-name field: up to 18 bytes, 0x1A ending it early; trailing blanks
// go, a zero byte ends the text. Returns whether the field ended with 0x1A.
bool read_user_name(MagReader& in, cli::EditRequest& request) {
    std::string field;
    bool ended_by_eof_mark = false;
    while (field.size() < USER_FIELD) {
        const std::uint8_t b = in.byte();
        if (b == 0x1A) {
            ended_by_eof_mark = true;
            break;
        }
        field += static_cast<char>(b);
    }
    while (!field.empty() && field.back() == ' ') field.pop_back();
    if (const std::size_t zero = field.find('\0'); zero != std::string::npos) field.resize(zero);
    if (field.empty() || field == texts::MAG_NO_USER) {
        request.user_name.reset();
    } else {
        request.user_name = field;
    }
    return ended_by_eof_mark;
}

std::string read_comment(MagReader& in) {
    std::string comment;
    std::uint8_t b = in.byte();
    if (b == ' ' || b == '\t') b = in.byte();  // one separator only
    while (b != 0x1A && b != 0x00) {
        if (comment.size() < MAG_COMMENT_ROOM) comment += static_cast<char>(b);
        b = in.byte();
    }
    return comment;
}

void read_picture_values(MagReader& in, cli::EditRequest& request) {
    in.skip(3);
    const std::uint8_t mode = in.byte();
    request.ratio_v = (mode & 0x01) ? 2 : 0;
    request.ratio_h = (mode & 0x01) ? 1 : 0;
    request.start_x = static_cast<std::int16_t>(in.word());
    request.start_y = static_cast<std::int16_t>(in.word());
    request.start_action =
        (request.start_x != 0 || request.start_y != 0) ? cli::START_SET : cli::START_DELETE;
    const auto end_x = static_cast<std::int16_t>(in.word());
    request.mag_width = static_cast<std::int16_t>(end_x + 1 - request.start_x);
    const auto end_y = static_cast<std::int16_t>(in.word());
    request.mag_height = static_cast<std::int16_t>(end_y + 1 - request.start_y);
    in.skip(20);
    request.mag_colors = (mode & 0x80) ? 256 : 16;
    for (std::size_t i = 0; i < static_cast<std::size_t>(request.mag_colors); ++i) {
        const std::uint8_t green = in.byte();
        const std::uint8_t red = in.byte();
        const std::uint8_t blue = in.byte();
        request.mag_palette[i * 3] = red;
        request.mag_palette[i * 3 + 1] = green;
        request.mag_palette[i * 3 + 2] = blue;
    }
}

}  // namespace

std::string read_mag_header(const std::string& name, cli::EditRequest& request) {
    const std::string built = cli::name_to_open(name, "MAG");
    std::string opened;
    platform::File file = cli::open_existing_or_exit(built, &opened);
    pi::ByteStream input(file);
    MagReader in(input);
    for (const std::uint8_t expected : SIGNATURE) {
        if (in.byte() != expected) {
            platform::fatal(platform::format(texts::NOT_MAG, name.c_str()), 1);
        }
    }
    for (std::size_t i = 0; i < 4; ++i) request.saver[i] = static_cast<char>(in.byte());
    request.saver[4] = '\0';
    in.skip(1);
    const bool comment_ended = read_user_name(in, request);
    request.comment = comment_ended ? std::string() : read_comment(in);
    read_picture_values(in, request);
    return opened;
}

std::string mag_info(const std::string& name, const cli::EditRequest& request) {
    using platform::format;
    std::string block = format("[FILE] %s\n", name.c_str());
    block += format(texts::MAG_RATIO, request.ratio_v, request.ratio_h);
    block += format(texts::MAG_SIZE, request.mag_width, request.mag_height);
    block += format(texts::MAG_BASE, request.start_x, request.start_y);
    block += format("  %s\n", request.mag_colors == 16 ? texts::MAG_COLORS_16 : texts::MAG_COLORS_256);
    block += "    n:R G B ";
    const int entries = request.mag_colors;
    for (int i = 0; i < entries && i < 256; ++i) {
        const std::uint8_t* entry = &request.mag_palette[static_cast<std::size_t>(i) * 3];
        block += format("  %x:%02x %02x %02x", i, entry[0], entry[1], entry[2]);
        if (i % 4 == 3) block += "\n            ";
    }
    block += '\n';
    block += format("%s\n\n", request.comment.value_or("").c_str());
    return block;
}

}  // namespace kelvo::formats
