#include "formats/png.h"

#include <png.h>

#include <algorithm>  // all_of, fill, min

#include "text/encoding.h"

namespace kelvo::formats {

namespace {

// Pixels are masked to 0 to 15, so none can pick this entry by chance.
constexpr std::uint8_t TRANSPARENT_INDEX = 16;  // behind a 16-colour palette

// How often each row and each column is written so that dots of the ratio
// v:h come out square; 1 and 1 for square dots and for ratios that are no
// whole multiple.
void square_repeats(const PictureFormat& format, unsigned& rows, unsigned& columns) {
    rows = columns = 1;
    const unsigned v = format.ratio_v, h = format.ratio_h;
    if (v == 0 || h == 0) return;
    // 2:1 writes each row twice, 1:2 each column twice; 3:2 divides neither way and leaves both at
    // 1.
    if (v % h == 0) rows = v / h;
    else if (h % v == 0) columns = h / v;
}

}  // namespace

PngOptions png_texts(std::string_view comment_sjis, std::string_view user_sjis,
                     std::string_view saver_sjis) {
    while (!saver_sjis.empty() && saver_sjis.back() == ' ') saver_sjis.remove_suffix(1);
    PngOptions options;
    options.comment_utf8 = text::header_text_utf8(comment_sjis);
    options.author_utf8 = text::header_text_utf8(user_sjis);
    options.software_utf8 = text::header_text_utf8(saver_sjis);
    return options;
}

bool square_by_repeats(const PictureFormat& format) {
    const unsigned v = format.ratio_v, h = format.ratio_h;
    return v == 0 || h == 0 || v % h == 0 || h % v == 0;
}

std::pair<std::uint64_t, std::uint64_t> png_size(const PictureFormat& format,
                                                 const PngOptions& options) {
    unsigned rows = 1, columns = 1;
    if (options.square_dots) square_repeats(format, rows, columns);
    return {std::uint64_t{format.width} * columns, std::uint64_t{format.height} * rows};
}

PngWriter::Layout PngWriter::layout_for(const PictureFormat& format, const PngOptions& options) {
    if (options.transparent_colour) {
        return {PNG_COLOR_TYPE_PALETTE, format.colors == 16 ? 4 : 8, format.colors, false};
    }
    if (format.colors == 16) {
        if (options.transparent_rest) return {PNG_COLOR_TYPE_PALETTE, 8, TRANSPARENT_INDEX + 1, false};
        return {PNG_COLOR_TYPE_PALETTE, 4, 16, false};
    }
    if (options.transparent_rest) return {PNG_COLOR_TYPE_RGB_ALPHA, 8, 0, true};
    return {PNG_COLOR_TYPE_PALETTE, 8, 256, false};
}

PngWriter::PngWriter(platform::File& out, const PictureFormat& format, const PngOptions& options)
    : out_(out), format_(format), options_(options), layout_(layout_for(format, options)) {
    if (options.square_dots) square_repeats(format, row_repeat_, column_repeat_);
    const std::size_t dots = std::size_t{format.width} * column_repeat_;
    row_.resize(layout_.rgba ? dots * 4 : layout_.bit_depth == 4 ? (dots + 1) / 2 : dots);
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, on_error, [](png_structp, png_const_charp) {});
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
    if (png_ == nullptr || info_ == nullptr) {
        error_ = PNG_REFUSED;
        return;
    }
    start();
}

// Frees libpng's structures and nothing more: a complete PNG needs finish() first.
PngWriter::~PngWriter() {
    if (png_ != nullptr) png_destroy_write_struct(&png_, info_ != nullptr ? &info_ : nullptr);
}

// The one place that calls setjmp: an error in libpng (on_error) longjmps
// back here, past the step's libpng calls. The steps are static functions
// with no object that has a destructor, so the jump skips no cleanup.
bool PngWriter::guarded(void (*step)(PngWriter&)) {
    if (setjmp(png_jmpbuf(png_))) {
        if (error_ == 0) error_ = PNG_REFUSED;
        return false;
    }
    step(*this);
    return true;
}

void PngWriter::start() {
    png_set_write_fn(png_, this, on_write, nullptr);
    guarded(write_header);
}

void PngWriter::write_header(PngWriter& w) {
    png_set_IHDR(w.png_, w.info_, w.format_.width * w.column_repeat_, w.format_.height * w.row_repeat_,
                 w.layout_.bit_depth, w.layout_.colour_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (w.layout_.palette_entries > 0) {
        png_color colours[256] = {};
        png_byte alpha[TRANSPARENT_INDEX + 1] = {};
        const unsigned entries = std::min(w.layout_.palette_entries, unsigned{w.format_.colors});
        for (unsigned i = 0; i < entries; ++i) {
            colours[i] = {w.format_.palette[i * 3], w.format_.palette[i * 3 + 1],
                          w.format_.palette[i * 3 + 2]};
            if (i < TRANSPARENT_INDEX) alpha[i] = 0xFF;
        }
        png_set_PLTE(w.png_, w.info_, colours, static_cast<int>(w.layout_.palette_entries));
        if (w.layout_.palette_entries == TRANSPARENT_INDEX + 1) {
            png_set_tRNS(w.png_, w.info_, alpha, TRANSPARENT_INDEX + 1, nullptr);
        }
        if (const std::optional<std::uint8_t> clear = w.options_.transparent_colour) {
            png_byte shown[256];
            std::fill(shown, shown + *clear, png_byte{0xFF});
            shown[*clear] = 0;
            png_set_tRNS(w.png_, w.info_, shown, *clear + 1, nullptr);
        }
    }
    // Pixels per unit, so a dot v tall and h wide has x:y = v:h per unit.
    const bool shaped = w.format_.ratio_v != 0 && w.format_.ratio_h != 0 && w.row_repeat_ == 1 &&
                        w.column_repeat_ == 1;
    png_set_pHYs(w.png_, w.info_, shaped ? w.format_.ratio_v : 1, shaped ? w.format_.ratio_h : 1,
                 PNG_RESOLUTION_UNKNOWN);
    w.set_texts();
    // The smallest files: a filter chosen for each row of an RGBA image at
    // the highest deflate level; palette indexes stored as asked (a choice
    // per row by the sum of differences, libpng's, takes the wrong one for
    // colour numbers more often than not). Rows as differences from the
    // row above start with the first row by itself, as differences from
    // the dot to its left where those sum smaller; libpng allows the row
    // above only where it was among the filters from the start.
    png_set_filter(w.png_, PNG_FILTER_TYPE_BASE,
                   w.layout_.rgba        ? PNG_ALL_FILTERS
                   : w.rows_from_above() ? (PNG_FILTER_SUB | PNG_FILTER_UP)
                                         : PNG_FILTER_NONE);
    png_set_compression_level(w.png_, w.layout_.rgba ? 9 : w.options_.palette_rows.level);
    png_write_info(w.png_, w.info_);
}

// The comment, the author and the software, each where it is not empty; a
// text that is ASCII alone goes in tEXt, any other in iTXt (UTF-8).
void PngWriter::set_texts() {
    static char comment_key[] = "Comment";
    static char author_key[] = "Author";
    static char software_key[] = "Software";
    const std::pair<char*, std::string*> texts[] = {{comment_key, &options_.comment_utf8},
                                                    {author_key, &options_.author_utf8},
                                                    {software_key, &options_.software_utf8}};
    png_text chunks[3] = {};
    int count = 0;
    for (const auto& [key, text] : texts) {
        if (text->empty()) continue;
        const bool ascii = std::all_of(text->begin(), text->end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        png_text& chunk = chunks[count++];
        chunk.compression = ascii ? PNG_TEXT_COMPRESSION_NONE : PNG_ITXT_COMPRESSION_NONE;
        chunk.key = key;
        chunk.text = text->data();
        if (ascii) {
            chunk.text_length = text->size();
        } else {
            chunk.itxt_length = text->size();
        }
    }
    if (count > 0) png_set_text(png_, info_, chunks, count);
}

void PngWriter::write_row(std::span<const std::uint8_t> colours) {
    if (error_ != 0 || rows_written_ >= format_.height) return;
    const std::size_t width = std::min<std::size_t>(colours.size(), format_.width);
    std::uint8_t* to = row_.data();
    if (layout_.rgba) {
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint8_t* rgb = &format_.palette[colours[x] * 3u];
            for (unsigned c = 0; c < column_repeat_; ++c) {
                *to++ = rgb[0];
                *to++ = rgb[1];
                *to++ = rgb[2];
                *to++ = 0xFF;
            }
        }
    } else if (layout_.bit_depth == 4) {
        // Two dots a byte, the first in the high four bits.
        std::fill(row_.begin(), row_.end(), 0);
        std::size_t dot = 0;
        for (std::size_t x = 0; x < width; ++x) {
            for (unsigned c = 0; c < column_repeat_; ++c, ++dot) {
                const auto colour = static_cast<std::uint8_t>(colours[x] & 0x0F);
                to[dot / 2] = static_cast<std::uint8_t>(to[dot / 2] | (dot % 2 == 0 ? colour << 4 : colour));
            }
        }
    } else {
        const std::uint8_t mask = format_.colors == 16 ? 0x0F : 0xFF;
        for (std::size_t x = 0; x < width; ++x) {
            for (unsigned c = 0; c < column_repeat_; ++c) *to++ = colours[x] & mask;
        }
    }
    put_row(row_.data());
}

bool PngWriter::rows_from_above() const {
    return !layout_.rgba && options_.palette_rows.filter == PaletteFilter::up;
}

void PngWriter::write_pending_row(PngWriter& w) {
    for (unsigned r = 0; r < w.row_repeat_; ++r) {
        png_write_row(w.png_, w.pending_row_);
        if (w.first_row_ && w.rows_from_above()) {
            png_set_filter(w.png_, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
        }
        w.first_row_ = false;
    }
}

void PngWriter::put_row(const std::uint8_t* row) {
    pending_row_ = row;
    if (guarded(write_pending_row)) ++rows_written_;
}

platform::SystemResult<> PngWriter::finish() {
    if (!finished_ && error_ == 0) end_file();
    if (error_ == 0) return {};
    return platform::SystemError{error_ == PNG_REFUSED ? 0 : error_};
}

void PngWriter::write_end(PngWriter& w) { png_write_end(w.png_, nullptr); }

// The rows not given are transparent: the 17th entry, or an alpha of 0.
// (A picture checked whole has given them all.)
void PngWriter::end_file() {
    finished_ = true;
    std::fill(row_.begin(), row_.end(), layout_.palette_entries == TRANSPARENT_INDEX + 1 ? TRANSPARENT_INDEX : 0);
    while (error_ == 0 && rows_written_ < format_.height) put_row(row_.data());
    if (error_ != 0) return;
    guarded(write_end);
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
