#include "pi/reader.h"

#include <algorithm>  // min

#include "names/chars.h"

namespace kelvo::pi {

namespace {

class HeaderReader {
public:
    HeaderReader(Header& header, platform::HeaderBytes& input, ReadResult& result)
        : header_(header), in_(input), result_(result) {}

    // Reads the whole header, up to where the data end.
    void read();

private:
    // What the reader meets behind the end of the data is no problem of
    // the file's: the read ends early instead.
    void problem(Diagnostic diagnostic, bool forbids_edit) {
        if (in_.ended()) return;
        result_.diagnostics.push_back(diagnostic);
        if (forbids_edit) result_.end = ReadEnd::READ_FLAWED;
    }

    void read_comment();
    void split_user_line();
    void read_hidden_comment();
    void read_machine_info();
    void read_palette();

    Header& header_;
    platform::HeaderBytes& in_;
    ReadResult& result_;
};

void HeaderReader::read() {
    if (in_.word_be() != PI_SIGNATURE) {
        problem(Diagnostic::not_pi, false);
        result_.end = ReadEnd::READ_NOT_PI;
        return;
    }
    read_comment();
    if (in_.ended()) return;
    read_hidden_comment();
    header_.mode_byte = in_.byte();
    header_.ratio_v = in_.byte();
    header_.ratio_h = in_.byte();
    header_.planes = in_.byte();
    if (header_.planes != 4 && header_.planes != 8) problem(Diagnostic::odd_planes, true);
    for (std::size_t i = 0; i < 4; ++i) header_.saver[i] = static_cast<char>(in_.byte());
    header_.saver[4] = '\0';
    read_machine_info();
    if (in_.ended()) return;
    const std::uint16_t width = in_.word_be();
    const std::uint16_t height = in_.word_be();
    if (in_.ended()) return;
    header_.width = static_cast<std::int16_t>(width);
    header_.height = static_cast<std::int16_t>(height);
    read_palette();
    if (in_.ended()) return;
    header_.data_offset = static_cast<std::int64_t>(in_.offset());
}

void HeaderReader::read_comment() {
    std::string& whole = header_.comment;  // split into user line and comment proper below
    std::size_t count = 0;
    while (in_.text_until(names::END_OF_TEXT, 0x00, whole, COMMENT_CAPACITY, count) == 0x00) {
        if (in_.ended()) return;
        // Left out, so that a rewritten comment holds no zero bytes.
        problem(Diagnostic::zero_in_comment, false);
    }
    if (count >= COMMENT_CAPACITY) problem(Diagnostic::comment_too_long, true);
    split_user_line();
}

// A comment that begins with "User:" holds the user name up to the first CR
// or LF; the comment proper follows that line end (CR LF, CR or LF).
void HeaderReader::split_user_line() {
    std::string& comment = header_.comment;
    if (comment.compare(0, 5, "User:") != 0) return;
    const std::size_t end = comment.find_first_of("\r\n", 5);
    if (end == std::string::npos) {
        header_.user_name = comment.substr(5);
        comment.clear();
        return;
    }
    header_.user_name = comment.substr(5, end - 5);
    std::size_t proper = end + 1;
    if (comment[end] == '\r' && proper < comment.size() && comment[proper] == '\n') ++proper;
    comment.erase(0, proper);
}

void HeaderReader::read_hidden_comment() {
    std::size_t count = 0;
    in_.text_until(0x00, 0x00, header_.hidden_comment, HIDDEN_CAPACITY, count);
    if (count >= HIDDEN_CAPACITY) problem(Diagnostic::hidden_too_long, true);
}

void HeaderReader::read_machine_info() {
    const std::uint16_t length = in_.word_be();
    if (in_.ended()) return;
    header_.machine_info_length = length;
    if (length == 0) return;
    header_.machine_info_kind = MachineInfoKind::MACHINE_INFO_UNKNOWN;
    if (length >= MACHINE_INFO_CAPACITY) problem(Diagnostic::machine_info_too_long, true);
    const std::size_t kept = std::min<std::size_t>(length, MACHINE_INFO_CAPACITY);
    in_.bytes(std::span<std::uint8_t>(header_.machine_info.data(), kept));
    in_.skip(length - kept);
    if (in_.ended()) {
        // Only what the file holds is shown of an early end.
        header_.machine_info = {};
        return;
    }
    if (length == 5 && header_.machine_info[0] == 0x01) {
        header_.machine_info_kind = MachineInfoKind::MACHINE_INFO_START;
    }
}

void HeaderReader::read_palette() {
    if (!header_.has_palette()) return;
    if (header_.planes == 4) {
        header_.palette_length = 48;
    } else if (header_.planes == 8) {
        header_.palette_length = 768;
    } else {
        return;
    }
    const auto length = static_cast<std::size_t>(header_.palette_length);
    in_.bytes(std::span<std::uint8_t>(header_.palette.data(), length));
}

// Every field as a fresh Header has it, field by field: assigning a new
// Header would zero its machine information and palette twice and copy them
// once more, which a listing would pay for every file.
void clear(Header& header) {
    header.mode_byte = 0;
    header.planes = 0;
    header.ratio_v = 0;
    header.ratio_h = 0;
    header.width = 0;
    header.height = 0;
    header.machine_info_kind = MachineInfoKind::MACHINE_INFO_NONE;
    header.machine_info_length = 0;
    header.saver = {};
    header.comment.clear();
    header.hidden_comment.clear();
    header.user_name.reset();
    header.machine_info.fill(0);
    header.data_offset = 0;
    header.palette_length = 0;
    header.palette.fill(0);
}

}  // namespace

ReadResult read_pi_header(Header& header, const std::string& name, platform::ByteStream& input) {
    clear(header);
    header.file_name = name;
    ReadResult result;
    platform::HeaderBytes bytes(input);
    HeaderReader(header, bytes, result).read();
    if (bytes.ended()) result.end = ReadEnd::READ_EARLY_END;
    return result;
}

}  // namespace kelvo::pi
