// Writing a decoded picture as PNG (through libpng), one row at a time, into
// a file the caller has created, so that the caller decides its name and
// whether it may replace anything.
//
// A picture known to be whole becomes a palette image of the smallest depth
// its colours need: 4 bits for 16 colours, 8 for 256. One whose rest may be
// missing keeps room for transparency: a 16-colour picture an 8-bit palette
// of its 16 colours and a 17th, fully transparent entry; a 256-colour one,
// whose palette has no entry to spare, an RGBA image. Rows a damaged
// picture never reached are written transparent (not black: a viewer then
// shows where the picture ends, and black is an ordinary colour of most
// pictures). libpng picks a filter for each row of an RGBA image, deflated
// at the highest level; the rows of palette indexes are stored all one way,
// the caller's (formats/png_filter_trial.h finds which for 256 colours).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>  // pair
#include <vector>

#include "formats/picture.h"
#include "platform/file.h"

// libpng's own types, kept out of every file that includes this one.
struct png_struct_def;
struct png_info_def;

namespace kelvo::formats {

// How rows of palette indexes are stored: all as they are, or (but for the
// first) all as differences from the row above; and the deflate level.
enum class PaletteFilter { none, up };
struct PaletteRows {
    PaletteFilter filter = PaletteFilter::none;
    int level = 9;
};

struct PngOptions {
    std::string comment_utf8;  // written as "Comment" unless empty (tEXt or iTXt)
    // Dots of an integral ratio (2:1, 1:2, ...) made square by repeating rows
    // (or columns); other ratios stay in pHYs alone.
    bool square_dots = false;
    // The picture's user name and its saver (machine) name, as "Author" and
    // "Software" (tEXt where ASCII, iTXt otherwise) unless empty.
    std::string author_utf8;
    std::string software_utf8;
    // Rows may be missing (the picture was not checked whole first): the
    // image keeps room for transparency.
    bool transparent_rest = true;
    // A colour number drawn fully transparent in a palette image of the
    // picture's own colours (a thumbnail that keeps one free for the rows
    // its picture never reached); the image stays a palette image.
    std::optional<std::uint8_t> transparent_colour;
    // How the rows of palette indexes are stored: smaller as differences
    // from the row above for gradients, as they are for dithering.
    PaletteRows palette_rows;
};

// The texts of a picture's PNG from its header's Shift-JIS bytes: the
// comment, the user name (Author) and the saver's or machine's name, less
// the blanks that pad it (Software).
PngOptions png_texts(std::string_view comment_sjis, std::string_view user_sjis,
                     std::string_view saver_sjis);

// True when --square-dots can make the picture's dots square by repeating
// rows or columns: square dots, or a ratio that is a whole multiple (2:1).
bool square_by_repeats(const PictureFormat& format);

// The width and height of the PNG image a picture gives with these options.
std::pair<std::uint64_t, std::uint64_t> png_size(const PictureFormat& format,
                                                 const PngOptions& options);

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
    // How the image is stored: its colour type and depth, and how many
    // palette entries it has (a 17th transparent one included).
    struct Layout {
        int colour_type = 0;
        int bit_depth = 8;
        unsigned palette_entries = 0;
        bool rgba = false;
    };
    static Layout layout_for(const PictureFormat& format, const PngOptions& options);

    // Runs one step of libpng's; false where libpng gave up on the file.
    bool guarded(void (*step)(PngWriter&));
    static void write_header(PngWriter& writer);
    static void write_pending_row(PngWriter& writer);
    static void write_end(PngWriter& writer);
    void start();
    bool rows_from_above() const;  // palette indexes as differences from the row above
    void end_file();
    void put_row(const std::uint8_t* row);
    void set_texts();
    void fail_write(int error);
    static void on_write(png_struct_def* png, unsigned char* data, std::size_t length);
    static void on_error(png_struct_def* png, const char* message);

    platform::File& out_;
    PictureFormat format_;
    PngOptions options_;
    png_struct_def* png_ = nullptr;
    png_info_def* info_ = nullptr;
    Layout layout_;
    const std::uint8_t* pending_row_ = nullptr;  // the row write_pending_row writes
    unsigned row_repeat_ = 1;
    unsigned column_repeat_ = 1;
    std::vector<std::uint8_t> row_;  // one row as written
    std::uint32_t rows_written_ = 0;
    int error_ = 0;
    bool finished_ = false;
    bool first_row_ = true;  // the next row written is the image's first
};

}  // namespace kelvo::formats
