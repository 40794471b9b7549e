// Writing a decoded picture as PNG (through libpng), one row at a time, into
// a file the caller has created, so that the caller decides its name and
// whether it may replace anything.
//
// A 16-colour picture becomes an 8-bit palette image of its 16 colours and a
// 17th, fully transparent entry; a 256-colour one, whose palette has no entry
// to spare, an RGBA image. Rows a damaged picture never reached are written
// transparent (not black: a viewer then shows where the picture ends, and
// black is an ordinary colour of most pictures).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "formats/picture.h"
#include "platform/file.h"

// libpng's own types, kept out of every file that includes this one.
struct png_struct_def;
struct png_info_def;

namespace kelvo::formats {

struct PngOptions {
    std::string comment_utf8;  // written in an iTXt chunk "Comment" unless empty
    // Dots of an integral ratio (2:1, 1:2, ...) made square by repeating rows
    // (or columns); other ratios stay in pHYs alone.
    bool square_dots = false;
};

// What the writer holds as its error when libpng itself refused (a width or
// height of 0), which has no errno.
inline constexpr int PNG_REFUSED = -1;

class PngWriter {
public:
    PngWriter(platform::File& out, const PictureFormat& format, const PngOptions& options);
    ~PngWriter();
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    // The next row, `width` colour numbers. Rows past the height are ignored.
    void write_row(std::span<const std::uint8_t> colours);
    // A sink for the decoders that writes each row it receives.
    RowSink sink() {
        return [this](std::uint32_t, std::span<const std::uint8_t> colours) { write_row(colours); };
    }
    // Writes the rows not given as transparent and ends the file. A failed
    // write gives its errno; libpng's own refusal, errno 0.
    platform::SystemResult<> finish();

private:
    void start();
    void end_file();
    void put_row(const std::uint8_t* row);
    void fail_write(int error);
    static void on_write(png_struct_def* png, unsigned char* data, std::size_t length);
    static void on_error(png_struct_def* png, const char* message);

    platform::File& out_;
    PictureFormat format_;
    PngOptions options_;
    png_struct_def* png_ = nullptr;
    png_info_def* info_ = nullptr;
    unsigned row_repeat_ = 1;
    unsigned column_repeat_ = 1;
    std::vector<std::uint8_t> row_;  // one row as written
    std::uint32_t rows_written_ = 0;
    int error_ = 0;
    bool finished_ = false;
};

}  // namespace kelvo::formats
