/*
 * Reads the header of a MAG image into a MagHeader and tells MAG files from others by their first
 * eight bytes. The reader that takes a name opens the file and passes its stream to the one that
 * takes a stream, which wraps it in HeaderBytes for read_fields. The helpers share that one
 * forward-moving reader, so they must run in file order: signature, machine name, user name,
 * comment, picture values.
 */
#include "formats/mag.h"

#include <algorithm>  // equal

#include "formats/texts.h"
#include "names/chars.h"
#include "names/names.h"
#include "names/open.h"
#include "platform/byte_stream.h"

namespace kelvo::formats {

namespace {

constexpr std::size_t USER_FIELD = 18;
constexpr std::uint8_t END_MARK = names::END_OF_TEXT;

// The user-name field: up to 18 bytes, 0x1A ending it early; trailing blanks
// go, a zero byte ends the text. Returns whether the field ended with 0x1A.
bool read_user_name(platform::HeaderBytes& in, MagHeader& mag) {
    std::string field;
    bool ended_by_mark = false;
    while (field.size() < USER_FIELD && !in.ended()) {
        const std::uint8_t b = in.byte();
        if (b == END_MARK) {
            ended_by_mark = true;
            break;
        }
        field += static_cast<char>(b);
    }
    while (!field.empty() && field.back() == ' ') field.pop_back();
    // Blanks were trimmed before this cut, so a blank standing in front of the zero stays in the
    // name.
    if (const std::size_t zero = field.find('\0'); zero != std::string::npos) field.resize(zero);
    if (!field.empty() && field != texts::MAG_NO_USER) mag.user_name = field;
    return ended_by_mark;
}

void read_comment(platform::HeaderBytes& in, MagHeader& mag) {
    std::uint8_t b = in.byte();
    if (b == ' ' || b == '\t') b = in.byte();  // one separator only
    // Bytes beyond both rooms are still read and dropped, because the picture values start right
    // behind the byte that ends the comment.
    while (b != END_MARK && b != 0x00) {
        if (mag.comment.size() < MAG_COMMENT_ROOM) {
            mag.comment += static_cast<char>(b);
        } else if (mag.comment_beyond.size() < MAG_COMMENT_BEYOND_ROOM) {
            mag.comment_beyond += static_cast<char>(b);
        }
        b = in.byte();
    }
}

void read_picture_values(platform::HeaderBytes& in, MagHeader& mag) {
    in.skip(3);
    const std::uint8_t mode = in.byte();
    mag.ratio_v = (mode & 0x01) ? 2 : 0;
    mag.ratio_h = (mode & 0x01) ? 1 : 0;
    mag.start_x = static_cast<std::int16_t>(in.word_le());
    mag.start_y = static_cast<std::int16_t>(in.word_le());
    const auto end_x = static_cast<std::int16_t>(in.word_le());
    // Worked out in int, then cut to 16 bits: 0 to 639 gives 640, while 0 to 32767 gives -32768.
    mag.width = static_cast<std::int16_t>(end_x + 1 - mag.start_x);
    const auto end_y = static_cast<std::int16_t>(in.word_le());
    mag.height = static_cast<std::int16_t>(end_y + 1 - mag.start_y);
    // Offsets 12 to 31 of the block, where mag_picture.cpp finds the section offsets and sizes;
    // the palette follows at 32.
    in.skip(20);
    mag.colors = (mode & 0x80) ? 256 : 16;
    for (std::size_t i = 0; i < static_cast<std::size_t>(mag.colors); ++i) {
        const std::uint8_t green = in.byte();
        const std::uint8_t red = in.byte();
        const std::uint8_t blue = in.byte();
        mag.palette[i * 3] = red;
        mag.palette[i * 3 + 1] = green;
        mag.palette[i * 3 + 2] = blue;
    }
}

fault::Result<MagHeader> read_fields(platform::HeaderBytes& in, const std::string& name) {
    MagHeader mag;
    for (const std::uint8_t expected : MAG_SIGNATURE) {
        const std::uint8_t b = in.byte();
        // Tested before the comparison, so a file that matches but stops inside the signature is
        // early_end, not not_mag.
        if (in.ended()) return fault::early_end(name);
        if (b != expected) return fault::not_mag(name);
    }
    for (std::size_t i = 0; i < 4; ++i) mag.saver[i] = static_cast<char>(in.byte());
    in.skip(1);
    const bool comment_ended = read_user_name(in, mag);
    if (!comment_ended) read_comment(in, mag);
    read_picture_values(in, mag);
    // One test for all fields behind the signature, so a header cut short there is not returned
    // half filled.
    if (in.ended()) return fault::early_end(name);
    return mag;
}

}  // namespace

bool is_mag_file(platform::File& file) {
    std::array<std::uint8_t, MAG_SIGNATURE.size()> first{};
    const platform::SystemResult<std::size_t> got = file.read_at(first, 0);
    // Only the bytes really read are compared: a file of under eight bytes, or a failed read,
    // gives false.
    return got && has_mag_signature(std::span(first.data(), *got));
}

bool has_mag_signature(std::span<const std::uint8_t> first_bytes) {
    return first_bytes.size() >= MAG_SIGNATURE.size() &&
           std::equal(MAG_SIGNATURE.begin(), MAG_SIGNATURE.end(), first_bytes.begin());
}

fault::Result<MagHeader> read_mag_header(platform::ByteStream& input, const std::string& name) {
    platform::HeaderBytes in(input);
    return read_fields(in, name);
}

fault::Result<MagRead> read_mag_header(const std::string& name) {
    fault::Result<names::OpenedFile> opened = names::open_existing(names::name_to_open(name, "MAG"));
    if (!opened) return opened.fault();
    platform::ByteStream stream(opened->file);
    fault::Result<MagHeader> header = read_mag_header(stream, name);
    if (!header) return header.fault();
    return MagRead{std::move(*header), std::move(opened->name), opened->file.status()};
}

}  // namespace kelvo::formats
