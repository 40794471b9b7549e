#include "pi/reader.h"

#include "cli/names.h"
#include "pi/texts.h"
#include "platform/console.h"

namespace kelvo::pi {

namespace {

class HeaderReader {
public:
    HeaderReader(Header& header, ByteStream& input) : header_(header), input_(input) {}

    int read();

private:
    std::uint8_t read_byte() {
        const std::optional<std::uint8_t> byte = input_.next();
        if (!byte) platform::fatal(texts::UNEXPECTED_EOF, 1);
        return *byte;
    }
    std::uint16_t read_word_be() {
        const unsigned high = read_byte();
        return static_cast<std::uint16_t>(high * 256 + read_byte());
    }
    void problem(const char* message, bool forbids_edit) {
        report_problem(header_.file_name, message);
        if (forbids_edit) result_ = READ_FLAWED;
    }

    void read_comment();
    void split_user_line(const std::string& whole);
    void read_hidden_comment();
    void read_machine_info();
    void read_palette();

    Header& header_;
    ByteStream& input_;
    int result_ = READ_OK;
};

int HeaderReader::read() {
    if (read_word_be() != 0x5069) {
        problem(texts::NOT_PI, false);
        return READ_NOT_PI;
    }
    read_comment();
    read_hidden_comment();
    header_.mode_byte = read_byte();
    header_.ratio_v = read_byte();
    header_.ratio_h = read_byte();
    header_.planes = read_byte();
    if (header_.planes != 4 && header_.planes != 8) problem(texts::ODD_PLANES, true);
    for (std::size_t i = 0; i < 4; ++i) header_.saver[i] = static_cast<char>(read_byte());
    header_.saver[4] = '\0';
    read_machine_info();
    header_.width = static_cast<std::int16_t>(read_word_be());
    header_.height = static_cast<std::int16_t>(read_word_be());
    read_palette();
    header_.data_offset = static_cast<std::int64_t>(input_.offset());
    header_.header_size = static_cast<std::int16_t>(header_.data_offset & 0xFFFF);
    return result_;
}

void HeaderReader::read_comment() {
    std::string whole;
    std::size_t count = 0;
    for (std::uint8_t byte = read_byte(); byte != 0x1A; byte = read_byte()) {
        if (byte == 0x00) {
            // Left out, so that a rewritten comment holds no zero bytes.
            problem(texts::ZERO_IN_COMMENT, false);
            continue;
        }
        if (count < COMMENT_CAPACITY) whole += static_cast<char>(byte);
        ++count;
    }
    if (count >= COMMENT_CAPACITY) problem(texts::COMMENT_TOO_LONG, true);
    split_user_line(whole);
}

// A comment that begins with "User:" holds the user name up to the first CR
// or LF; the comment proper follows that line end (CR LF, CR or LF).
void HeaderReader::split_user_line(const std::string& whole) {
    if (whole.compare(0, 5, "User:") != 0) {
        header_.comment = whole;
        return;
    }
    const std::size_t end = whole.find_first_of("\r\n", 5);
    if (end == std::string::npos) {
        header_.user_name = whole.substr(5);
        return;
    }
    header_.user_name = whole.substr(5, end - 5);
    std::size_t proper = end + 1;
    if (whole[end] == '\r' && proper < whole.size() && whole[proper] == '\n') ++proper;
    header_.comment = whole.substr(proper);
}

void HeaderReader::read_hidden_comment() {
    std::size_t count = 0;
    for (std::uint8_t byte = read_byte(); byte != 0x00; byte = read_byte()) {
        if (count < HIDDEN_CAPACITY) header_.hidden_comment += static_cast<char>(byte);
        ++count;
    }
    if (count >= HIDDEN_CAPACITY) problem(texts::HIDDEN_TOO_LONG, true);
}

void HeaderReader::read_machine_info() {
    const std::uint16_t length = read_word_be();
    header_.machine_info_length = length;
    if (length == 0) return;
    header_.machine_info_kind = MACHINE_INFO_UNKNOWN;
    if (length >= MACHINE_INFO_CAPACITY) problem(texts::MACHINE_INFO_TOO_LONG, true);
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t byte = read_byte();
        if (i < MACHINE_INFO_CAPACITY) header_.machine_info[i] = byte;
    }
    // The start point is taken from any information of five bytes or more.
    if (length < 5) return;
    const auto& info = header_.machine_info;
    header_.start_x = static_cast<std::int16_t>(info[1] * 256 + info[2]);
    header_.start_y = static_cast<std::int16_t>(info[3] * 256 + info[4]);
    if (length == 5 && info[0] == 0x01) header_.machine_info_kind = MACHINE_INFO_START;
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
    for (std::size_t i = 0; i < length; ++i) header_.palette[i] = read_byte();
}

}  // namespace

void report_problem(const std::string& file_name, const char* message) {
    platform::print("%-8s : %s\n", cli::bare_name(file_name).c_str(), message);
}

int read_pi_header(Header& header, const std::string& name, ByteStream& input) {
    header = Header{};
    header.file_name = name;
    return HeaderReader(header, input).read();
}

}  // namespace kelvo::pi
