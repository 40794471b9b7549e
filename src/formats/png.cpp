#include "formats/png.h"

#include <png.h>

#include <algorithm>  // fill, min

namespace kelvo::formats {

namespace {

constexpr std::uint8_t TRANSPARENT_INDEX = 16;  // behind a 16-colour palette

// How often each row and each column is written so that dots of the ratio
// v:h come out square; 1 and 1 for square dots and for ratios that are no
// whole multiple.
void square_repeats(const PictureFormat& format, unsigned& rows, unsigned& columns) {
    rows = columns = 1;
    const unsigned v = format.ratio_v, h = format.ratio_h;
    if (v == 0 || h == 0) return;
    if (v % h == 0) rows = v / h;
    else if (h % v == 0) columns = h / v;
}

}  // namespace

PngWriter::PngWriter(platform::File& out, const PictureFormat& format, const PngOptions& options)
    : out_(out), format_(format), options_(options) {
    if (options.square_dots) square_repeats(format, row_repeat_, column_repeat_);
    const std::size_t bytes_per_dot = format.colors == 16 ? 1 : 4;
    row_.resize(std::size_t{format.width} * column_repeat_ * bytes_per_dot);
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, on_error, [](png_structp, png_const_charp) {});
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
    if (png_ == nullptr || info_ == nullptr) {
        error_ = PNG_REFUSED;
        return;
    }
    start();
}

PngWriter::~PngWriter() {
    if (png_ != nullptr) png_destroy_write_struct(&png_, info_ != nullptr ? &info_ : nullptr);
}

// Between setjmp() and the end of each function that calls libpng there is
// no object with a destructor: an error longjmps back past those calls.
void PngWriter::start() {
    if (setjmp(png_jmpbuf(png_))) {
        if (error_ == 0) error_ = PNG_REFUSED;
        return;
    }
    png_set_write_fn(png_, this, on_write, nullptr);
    const bool indexed = format_.colors == 16;
    png_set_IHDR(png_, info_, format_.width * column_repeat_, format_.height * row_repeat_, 8,
                 indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (indexed) {
        png_color colours[TRANSPARENT_INDEX + 1] = {};
        png_byte alpha[TRANSPARENT_INDEX + 1] = {};
        for (unsigned i = 0; i < TRANSPARENT_INDEX; ++i) {
            colours[i] = {format_.palette[i * 3], format_.palette[i * 3 + 1], format_.palette[i * 3 + 2]};
            alpha[i] = 0xFF;
        }
        png_set_PLTE(png_, info_, colours, TRANSPARENT_INDEX + 1);
        png_set_tRNS(png_, info_, alpha, TRANSPARENT_INDEX + 1, nullptr);
    }
    // Pixels per unit, so a dot v tall and h wide has x:y = v:h per unit.
    const bool shaped = format_.ratio_v != 0 && format_.ratio_h != 0 && row_repeat_ == 1 &&
                        column_repeat_ == 1;
    png_set_pHYs(png_, info_, shaped ? format_.ratio_v : 1, shaped ? format_.ratio_h : 1,
                 PNG_RESOLUTION_UNKNOWN);
    if (!options_.comment_utf8.empty()) {
        char key[] = "Comment";
        png_text text{};
        text.compression = PNG_ITXT_COMPRESSION_NONE;
        text.key = key;
        text.text = options_.comment_utf8.data();
        text.itxt_length = options_.comment_utf8.size();
        png_set_text(png_, info_, &text, 1);
    }
    png_write_info(png_, info_);
}

void PngWriter::write_row(std::span<const std::uint8_t> colours) {
    if (error_ != 0 || rows_written_ >= format_.height) return;
    const std::size_t width = std::min<std::size_t>(colours.size(), format_.width);
    std::uint8_t* to = row_.data();
    for (std::size_t x = 0; x < width; ++x) {
        for (unsigned c = 0; c < column_repeat_; ++c) {
            if (format_.colors == 16) {
                *to++ = colours[x] & 0x0F;
            } else {
                const std::uint8_t* rgb = &format_.palette[colours[x] * 3u];
                *to++ = rgb[0];
                *to++ = rgb[1];
                *to++ = rgb[2];
                *to++ = 0xFF;
            }
        }
    }
    put_row(row_.data());
}

void PngWriter::put_row(const std::uint8_t* row) {
    if (setjmp(png_jmpbuf(png_))) {
        if (error_ == 0) error_ = PNG_REFUSED;
        return;
    }
    for (unsigned r = 0; r < row_repeat_; ++r) png_write_row(png_, row);
    ++rows_written_;
}

platform::SystemResult<> PngWriter::finish() {
    if (!finished_ && error_ == 0) end_file();
    if (error_ == 0) return {};
    return platform::SystemError{error_ == PNG_REFUSED ? 0 : error_};
}

void PngWriter::end_file() {
    finished_ = true;
    std::fill(row_.begin(), row_.end(), format_.colors == 16 ? TRANSPARENT_INDEX : 0);
    while (error_ == 0 && rows_written_ < format_.height) put_row(row_.data());
    if (error_ != 0) return;
    if (setjmp(png_jmpbuf(png_))) {
        if (error_ == 0) error_ = PNG_REFUSED;
        return;
    }
    png_write_end(png_, nullptr);
}

void PngWriter::fail_write(int error) { error_ = error; }

void PngWriter::on_write(png_struct_def* png, unsigned char* data, std::size_t length) {
    auto* writer = static_cast<PngWriter*>(png_get_io_ptr(png));
    const platform::SystemResult<> written =
        writer->out_.write_all(std::span<const std::uint8_t>(data, length));
    if (!written) {
        writer->fail_write(written.fault().error);
        png_error(png, "write");
    }
}

void PngWriter::on_error(png_struct_def* png, const char*) { png_longjmp(png, 1); }

}  // namespace kelvo::formats
