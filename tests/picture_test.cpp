// Decoding Pi and MAG picture data: pictures the test encoder writes come
// back dot for dot, every cut of their data is reported damaged, and odd
// headers neither crash nor ask for memory by their words alone.
#include <gtest/gtest.h>

#include "support/picture_decoding.h"
#include "support/picture_encoder.h"

namespace kelvo::testing {
namespace {

using formats::Damage;
using formats::MagSection;

// Dots that give every code something to do: flat areas, stripes, rows
// repeated from one and two rows up, rows shifted by one dot either way, and
// noise that only colour codes can write.
Dots varied_dots(std::uint32_t width, std::uint32_t height, std::uint16_t colors) {
    // The seed comes from the shape alone, so a picture that fails once fails again the same way.
    // Unsigned arithmetic wraps, so large products here and in the generator below are harmless.
    unsigned state = width * 7919u + height * 104729u + colors;
    // Bits from 16 upwards are used because the low bits of a generator of this kind repeat after
    // very few steps. The remainder keeps each value below the number of colours; with 256 it
    // still fits a byte.
    auto noise = [&state, colors]() {
        state = state * 1103515245u + 12345u;
        return static_cast<std::uint8_t>((state >> 16) % colors);
    };
    Dots dots = make_dots(width, height, colors, [](std::uint32_t, std::uint32_t) { return std::uint8_t{0}; });
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // One value is drawn for every dot, even where the row's pattern replaces it, so the
            // noise at a place does not depend on the patterns before it.
            std::uint8_t c = noise();
            // Rows come in groups of six, and each pattern leans on rows that are already
            // finished: row 1 copies row 0, row 2 also looks back to row 0, row 3 to row 2 and row
            // 4 to row 3. The dots at multiples of 5, 7, 9 or 11 stay noise, so copies break off
            // at many different lengths instead of running to the row's end.
            switch (y % 6) {
            // Eight dots of the stripe 2, 1, 2, 1 take turns with eight of noise: x = 0 to 7 are
            // striped, x = 8 to 15 are not.
            case 0: c = (x / 8 % 2) ? c : static_cast<std::uint8_t>(x % 2 ? 1 : 2); break;
            case 1: if (y >= 1 && x % 5 != 0) c = dots.at(x, y - 1); break;                      // from above
            case 2: if (y >= 2 && x % 7 != 0) c = dots.at(x, y - 2); break;                      // two up
            case 3: if (y >= 1 && x + 1 < width && x % 9 != 0) c = dots.at(x + 1, y - 1); break;  // up right
            case 4: if (y >= 1 && x >= 1 && x % 11 != 0) c = dots.at(x - 1, y - 1); break;      // up left
            default: break;                                                                      // noise
            }
            dots.at(x, y) = c;
        }
    }
    return dots;
}

// Width and height are compared beside the colours because a flat list of dots cannot tell shapes
// apart: 2x3 and 3x2 both hold six.
void expect_same_dots(const Decoded& decoded, const Dots& dots) {
    EXPECT_TRUE(decoded.rows_in_order);
    EXPECT_EQ(decoded.dots.width, dots.width);
    EXPECT_EQ(decoded.dots.height, dots.height);
    EXPECT_EQ(decoded.dots.colours, dots.colours);
}

struct Shape {
    std::uint32_t width, height;
    std::uint16_t colors;
};

TEST(PiPicture, EncodedPicturesDecodeToTheSameDots) {
    // Widths of 1 and 2 put the row above, and the one above that, only a dot or two back in the
    // stream. Odd totals such as 3x5 = 15 dots matter because copies take dots in pairs, so the
    // last pair reaches one dot past the picture.
    const Shape shapes[] = {{1, 1, 16},  {1, 9, 16},   {2, 7, 16},  {3, 1, 16},  {3, 5, 16},
                            {5, 3, 16},  {17, 13, 16}, {64, 20, 16}, {1, 6, 256}, {2, 4, 256},
                            {3, 3, 256}, {31, 11, 256}, {640, 12, 16}, {8, 1, 256}};
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(std::to_string(shape.width) + "x" + std::to_string(shape.height) + " " +
                     std::to_string(shape.colors));
        const Dots dots = varied_dots(shape.width, shape.height, shape.colors);
        PiFields fields = pi_fields_for(dots);
        // Three extra bytes follow the codes. The decoder has to stop at the last dot and count
        // them as trailing, which is why 3 is taken off the data size below.
        const PiStream stream = encode_pi(dots, 3);
        fields.data = stream.data;
        const Decoded decoded = decode_pi_bytes(pi_file(fields));
        // Without a header there is nothing to compare, so this ends the whole test and not just
        // the current shape.
        ASSERT_TRUE(decoded.format);
        EXPECT_TRUE(decoded.result.whole());
        EXPECT_EQ(decoded.result.rows, shape.height);
        EXPECT_EQ(decoded.result.data_bytes, stream.data.size() - 3);
        EXPECT_EQ(decoded.result.trailing_bytes, 3u);
        expect_same_dots(decoded, dots);
    }
}

TEST(PiPicture, EveryPositionCodeAndColourCodeLength) {
    for (const std::uint16_t colors : {std::uint16_t{16}, std::uint16_t{256}}) {
        SCOPED_TRACE(colors);
        // Sixty rows go through the six row patterns of varied_dots ten times, which gives every
        // kind of copy several chances to be chosen.
        const Dots dots = varied_dots(97, 60, colors);
        const PiStream stream = encode_pi(dots);
        // These counts check the test picture rather than the decoder: if the encoder never chose
        // one of the five position codes, the comparison at the end would pass without having
        // tried it.
        for (unsigned code = 0; code < 5; ++code) EXPECT_GT(stream.codes.positions[code], 0u) << code;
        // Colour codes fall into 4 length classes for 16 colours and 8 for 256, so the larger
        // palette is needed to reach the long ones.
        const unsigned classes = colors == 16 ? 4 : 8;
        for (unsigned c = 0; c < classes; ++c) EXPECT_GT(stream.codes.index_classes[c], 0u) << c;
        EXPECT_GT(stream.codes.runs, 0u);
        PiFields fields = pi_fields_for(dots);
        fields.data = stream.data;
        expect_same_dots(decode_pi_bytes(pi_file(fields)), dots);
    }
}

TEST(PiPicture, LongCopiesOfAFlatPicture) {
    const Dots dots = make_dots(640, 400, 16, [](std::uint32_t, std::uint32_t) { return std::uint8_t{9}; });
    const PiStream stream = encode_pi(dots);
    // The picture has 640 x 400 = 256000 dots, or 128000 pairs. That lies between 2^16 = 65536 and
    // 2^17 = 131072, so one copy over nearly all of it needs a k of 16.
    EXPECT_GE(stream.codes.longest_length_k, 16u);
    PiFields fields = pi_fields_for(dots);
    fields.data = stream.data;
    expect_same_dots(decode_pi_bytes(pi_file(fields)), dots);
}

// The two colours before the picture are copied into its first row.
TEST(PiPicture, CopyFromAboveTheFirstRow) {
    // An odd width makes the row above start on the second colour, so a decoder that mixed up the
    // two would show it.
    const std::uint32_t width = 7;
    // Pixel -k holds the first colour when k is even: the row above dot x is
    // pixel x - width.
    const Dots dots = make_dots(width, 3, 16, [](std::uint32_t x, std::uint32_t y) {
        // These rows never agree with the row straight above on two neighbouring dots, so the
        // copies from above counted below can come only from the first row.
        if (y > 0) return static_cast<std::uint8_t>((x + y) % 16);
        // For x = 0 the distance back is 7, which is odd and gives 5; for x = 1 it is 6 and gives
        // 3. The first row is therefore 5, 3, 5, 3, 5, 3, 5.
        return static_cast<std::uint8_t>((width - x) % 2 == 0 ? 3 : 5);
    });
    // The pair given here must be the 3 and 5 used in the first row above, or the copy would not
    // match.
    const PiStream stream = encode_pi(dots, 2, BeforePicture{3, 5});
    EXPECT_GT(stream.codes.positions[1], 0u);
    PiFields fields = pi_fields_for(dots);
    fields.data = stream.data;
    expect_same_dots(decode_pi_bytes(pi_file(fields)), dots);
}

// Written by hand from the code tables, so that the encoder and the decoder
// cannot share a mistake: colours 15 and 10 before the picture, a copy of
// one pair from a row up, then the same position code for a run of two
// colour codes.
TEST(PiPicture, HandWrittenStream) {
    PiFields fields;
    fields.width = 4;
    fields.height = 1;
    // 11 | 01001 | 01 0 | 01 | 10 001  (then padding zero bits)
    fields.data = Bytes("\xD2\x98\x80", 3);
    // The codes come to 17 bits, so the third byte carries a single code bit and seven of padding.
    // It still counts as data, hence 3 data bytes and none trailing.
    const Decoded decoded = decode_pi_bytes(pi_file(fields));
    EXPECT_TRUE(decoded.result.whole());
    // The row above dot 0 is pixel -4, which holds 15, and pixel -3 holds 10; the copy yields 15,
    // 10. The two colour codes then give 10 and 7.
    EXPECT_EQ(decoded.dots.colours, (std::vector<std::uint8_t>{15, 10, 10, 7}));
    EXPECT_EQ(decoded.result.data_bytes, 3u);
    EXPECT_EQ(decoded.result.trailing_bytes, 0u);
}

TEST(PiPicture, EveryCutOfTheDataIsDamaged) {
    for (const Shape& shape : {Shape{9, 5, 16}, Shape{2, 6, 16}, Shape{7, 4, 256}}) {
        SCOPED_TRACE(shape.width);
        const Dots dots = varied_dots(shape.width, shape.height, shape.colors);
        PiFields fields = pi_fields_for(dots);
        // No extra bytes here: cutting only those would leave a whole picture, and the loop
        // expects damage at every length.
        const Bytes data = encode_pi(dots, 0).data;
        const std::size_t header = pi_header_bytes(fields).size();
        // Zero is included, a header with no data behind it; the full length is left out because
        // it decodes whole.
        for (std::size_t keep = 0; keep < data.size(); ++keep) {
            SCOPED_TRACE(keep);
            fields.data = data.substr(0, keep);
            const Decoded decoded = decode_pi_bytes(pi_file(fields));
            EXPECT_EQ(decoded.result.damage, Damage::data_end);
            // A row that was begun but not finished is neither counted nor handed over, so even a
            // cut in the last code leaves fewer rows than the header names.
            EXPECT_LT(decoded.result.rows, shape.height);
            EXPECT_EQ(decoded.dots.height, decoded.result.rows);
            EXPECT_EQ(decoded.result.data_bytes, keep);
            // The end offset counts from the start of the file and the data bytes from the end of
            // the header, so the two differ by the header's size.
            EXPECT_EQ(decoded.result.end_offset, header + keep);
            // What was decoded is the picture's beginning.
            EXPECT_TRUE(std::equal(decoded.dots.colours.begin(), decoded.dots.colours.end(),
                                   dots.colours.begin()));
        }
    }
}

TEST(PiPicture, ColoursOfTheHeader) {
    // An empty palette leaves the choice to the helper, and `entry` picks the one colour that is
    // compared.
    struct Case {
        std::uint8_t mode;
        std::uint8_t planes;
        std::optional<Bytes> palette;
        unsigned entry;
        std::array<std::uint8_t, 3> rgb;
    };
    // The first two rows rely on every palette byte having its low four bits clear; then the high
    // four are repeated, 0xF0 to 0xFF. In the third, 47 bytes and one more fill 16 x 3 = 48, so
    // entry 15 is the last three, 12 12 34, and they stay unwidened. For fixed entry 0x25 the bits
    // 001 001 01 mean one step of 0x20 in each three-bit part and one of 0x40 in the two-bit part.
    const Case cases[] = {
        {0x00, 4, std::nullopt, 9, {0x00, 0x00, 0xFF}},         // 0xF0 widened
        {0x00, 4, std::nullopt, 1, {0x00, 0x00, 0x77}},         // 0x70 widened
        {0x00, 4, Bytes(47, '\x12') + "\x34", 15, {0x12, 0x12, 0x34}},  // low bits: as they are
        {0x80, 4, std::nullopt, 3, {0x77, 0x00, 0x77}},         // fixed: red and blue
        {0x80, 4, std::nullopt, 12, {0x00, 0xFF, 0x00}},        // fixed: bright green
        {0x80, 8, std::nullopt, 0xFF, {0xE0, 0xE0, 0xC0}},      // fixed 256
        {0x80, 8, std::nullopt, 0x25, {0x20, 0x20, 0x40}},
        {0x00, 8, std::nullopt, 2, {6, 7, 8}},                  // the test palette counts up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        PiFields fields;
        fields.mode = c.mode;
        fields.planes = c.planes;
        fields.palette = c.palette;
        // A picture of no dots needs no data, so the header can be tested alone.
        fields.width = 0;
        fields.height = 0;
        const Decoded decoded = decode_pi_bytes(pi_file(fields));
        ASSERT_TRUE(decoded.format);
        // The palette is one flat run of three bytes per entry: entry 12 starts at byte 36.
        const std::uint8_t* rgb = &decoded.format->palette[c.entry * 3];
        EXPECT_EQ(std::vector<std::uint8_t>(rgb, rgb + 3), std::vector<std::uint8_t>(c.rgb.begin(), c.rgb.end()));
    }
}

// A header's words alone ask for nothing: a 65535 x 65535 picture in a few
// bytes decodes as far as the bytes go.
TEST(PiPicture, HugeHeaderInATinyFile) {
    PiFields fields;
    // These sizes promise 65535 x 65535 dots, more than four thousand million. The four bytes run
    // out inside the first row, so no row is reported.
    fields.width = 65535;
    fields.height = 65535;
    fields.data = Bytes("\xD2\x98\x80\x00", 4);
    const Decoded decoded = decode_pi_bytes(pi_file(fields));
    EXPECT_EQ(decoded.result.damage, Damage::data_end);
    EXPECT_EQ(decoded.result.rows, 0u);
    // Three planes are neither 16 nor 256 colours, so the header is refused and no format comes
    // back.
    fields.planes = 3;
    EXPECT_FALSE(decode_pi_bytes(pi_file(fields)).format);
}

// The right and bottom edges are not set here; tests that need particular ones set them
// afterwards.
MagFields mag_fields(std::uint16_t x, std::uint16_t y, std::uint8_t mode = 0) {
    MagFields fields;
    fields.start_x = x;
    fields.start_y = y;
    fields.mode = mode;
    return fields;
}

// Noise, but for one unit that repeats at each of the 15 distances a flag
// names.
Dots flagged_dots(std::uint16_t colors) {
    const std::uint32_t width = colors == 16 ? 64 : 32;  // 16 units either way
    unsigned state = 12345;
    Dots dots = make_dots(width, 40, colors, [&state, colors](std::uint32_t, std::uint32_t) {
        state = state * 1103515245u + 12345u;
        return static_cast<std::uint8_t>((state >> 16) % colors);
    });
    // A unit is two bytes of pixels: four dots of 4 bits or two dots of 8.
    const unsigned per_unit = colors == 16 ? 4 : 2;
    // Each entry is units to the left, then rows up: flag 7 means one unit left and two rows up.
    // Flag 0 copies nothing, its unit is stored as pixels, so the loop starts at 1.
    const unsigned steps[16][2] = {{0, 0}, {1, 0}, {2, 0}, {4, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2},
                                   {2, 2}, {0, 4}, {1, 4}, {2, 4}, {0, 8}, {1, 8}, {2, 8}, {0, 16}};
    for (unsigned f = 1; f < 16; ++f) {
        // Rows 18 to 32 leave room for the longest reach: flag 15 goes from row 32 up to row 16.
        // Units 5 to 11 leave room for four units to the left. Each flag has its own row, and rows
        // are filled downwards, so no later copy changes a source already used.
        const std::uint32_t y = 17 + f, unit = 5 + f % 7;
        for (unsigned d = 0; d < per_unit; ++d) {
            dots.at(unit * per_unit + d, y) =
                dots.at((unit - steps[f][0]) * per_unit + d, y - steps[f][1]);
        }
    }
    return dots;
}

TEST(MagPicture, EveryFlagValue) {
    for (const std::uint16_t colors : {std::uint16_t{16}, std::uint16_t{256}}) {
        SCOPED_TRACE(colors);
        const Dots dots = flagged_dots(colors);
        const MagPicture picture = mag_picture_file(mag_fields(8, 4), dots);
        // If the encoder passed over one of the 16 values, the decoder's handling of it would go
        // untested while the dots still matched.
        for (unsigned f = 0; f < 16; ++f) EXPECT_GT(picture.codes.flags[f], 0u) << f;
        const Decoded decoded = decode_mag_bytes(picture.file);
        EXPECT_TRUE(decoded.result.whole());
        EXPECT_EQ(decoded.result.trailing_bytes, 0u);
        expect_same_dots(decoded, dots);
        EXPECT_EQ(decoded.format->colors, colors);
    }
}

// Edges between multiples of 8: the stored rows carry padding on both sides.
TEST(MagPicture, PaddingDotsAreNotPartOfThePicture) {
    const Shape shapes[] = {{1, 1, 16}, {13, 5, 16}, {3, 9, 256}, {21, 4, 256}};
    // With left = 5 and a width of 13, the dots are 5 to 17 and the stored row runs from 0 to 23:
    // five dots of padding before and six after. A left edge of 0 is the case with none in front.
    for (const std::uint16_t left : {std::uint16_t{0}, std::uint16_t{5}, std::uint16_t{11}}) {
        for (const Shape& shape : shapes) {
            SCOPED_TRACE(std::to_string(left) + " " + std::to_string(shape.width));
            const Dots dots = varied_dots(shape.width, shape.height, shape.colors);
            // Mode 0x01 is what gives the 2 to 1 dot ratio checked below.
            const Decoded decoded = decode_mag_bytes(mag_picture_file(mag_fields(left, 3, 0x01), dots).file);
            EXPECT_TRUE(decoded.result.whole());
            expect_same_dots(decoded, dots);
            EXPECT_EQ(decoded.format->ratio_v, 2);
            EXPECT_EQ(decoded.format->ratio_h, 1);
        }
    }
}

TEST(MagPicture, EveryCutOfTheFileIsDamaged) {
    const Dots dots = flagged_dots(16);
    const Bytes file = mag_picture_file(mag_fields(8, 0), dots).file;
    // Cuts run through the header as well as the sections, so the kind of damage varies and only
    // the lack of a whole picture is checked.
    for (std::size_t keep = 0; keep < file.size(); ++keep) {
        SCOPED_TRACE(keep);
        const Decoded decoded = decode_mag_bytes(file.substr(0, keep));
        EXPECT_FALSE(decoded.result.whole());
        EXPECT_EQ(decoded.dots.height, decoded.result.rows);
        // This form of std::equal needs the original to be at least as long as what was decoded.
        EXPECT_TRUE(std::equal(decoded.dots.colours.begin(), decoded.dots.colours.end(),
                               dots.colours.begin()));
    }
    // The uncut file shows that the damage above came from the cuts; bytes after the last section
    // are counted and do no harm.
    EXPECT_TRUE(decode_mag_bytes(file).result.whole());
    EXPECT_EQ(decode_mag_bytes(file + "xyz").result.trailing_bytes, 3u);
}

// The header block and sections as bytes, for files the encoder would never
// write: 8 dots (two units, one flag byte) per row.
Bytes mag_by_hand(std::uint16_t rows, const Bytes& flag_a, const Bytes& flag_b, const Bytes& pixels,
                  std::uint32_t pixel_size_extra = 0) {
    MagFields fields = mag_fields(0, 0);
    // The dots only serve to get a valid header and palette; their sections are dropped at the
    // end.
    Dots dots = make_dots(8, rows, 16, [](std::uint32_t, std::uint32_t) { return std::uint8_t{1}; });
    Bytes file = mag_picture_file(fields, dots).file;
    // The search starts behind the signature and machine name, 12 bytes. The offsets in the block
    // count from the byte after 0x1A, not from the start of the file.
    const std::size_t block = file.find('\x1A', 12) + 1;
    // Writes 32 bits with the lowest byte first, so 80 becomes 50 00 00 00 in hex.
    auto put = [&file, block](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) file[block + at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
    };
    // Flag A starts behind the 32-byte block and 16 x 3 = 48 palette bytes, at 80. With one byte
    // of flag A, no flag B and four pixel bytes, the five numbers are 80, 81, 0, 81 and 4.
    const auto a = static_cast<std::uint32_t>(32 + 48);
    put(12, a);
    put(16, a + static_cast<std::uint32_t>(flag_a.size()));
    put(20, static_cast<std::uint32_t>(flag_b.size()));
    put(24, a + static_cast<std::uint32_t>(flag_a.size() + flag_b.size()));
    put(28, static_cast<std::uint32_t>(pixels.size()) + pixel_size_extra);
    // The encoder's sections give way to these.
    return file.substr(0, block + 32 + 48) + flag_a + flag_b + pixels;
}

TEST(MagPicture, Damage) {
    struct Case {
        const char* what;
        Bytes file;
        Damage damage;
        MagSection section;
        std::uint32_t rows;
    };
    const Bytes units(Bytes("\x11\x11\x11\x11", 4));
    // Each row takes one bit of flag A, highest first; a set bit fetches a flag B byte, whose
    // halves belong to the two units. 0x40 in flag B asks the first unit for a row up, 0x10 for a
    // unit to the left. One flag A byte lasts eight rows, so a ninth finds none. With 0x40 in flag
    // A, row 0 needs no flag B and row 1 does. When only the claimed pixel size is too large, the
    // row itself still decodes.
    const Case cases[] = {
        {"whole", mag_by_hand(1, Bytes(1, '\0'), "", units), Damage::none, MagSection::none, 1},
        {"a copy from a row above the first", mag_by_hand(1, "\x80", "\x40", ""), Damage::copy_outside,
         MagSection::none, 0},
        {"a copy from left of the first unit", mag_by_hand(1, "\x80", "\x10", ""),
         Damage::copy_outside, MagSection::none, 0},
        {"flag A ends", mag_by_hand(9, Bytes(1, '\0'), "", Bytes(32, '\x11')), Damage::data_end, MagSection::flag_a, 8},
        {"flag B ends", mag_by_hand(2, "\x40", "", units), Damage::data_end, MagSection::flag_b, 1},
        {"pixels end", mag_by_hand(2, Bytes(1, '\0'), "", units), Damage::data_end, MagSection::pixels, 1},
        {"pixels beyond the file", mag_by_hand(1, Bytes(1, '\0'), "", units, 10), Damage::section_outside,
         MagSection::pixels, 1},
        {"no comment end", Bytes("MAKI02  PC98"), Damage::section_outside, MagSection::header, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded decoded = decode_mag_bytes(c.file);
        EXPECT_EQ(decoded.result.damage, c.damage);
        EXPECT_EQ(decoded.result.section, c.section);
        EXPECT_EQ(decoded.result.rows, c.rows);
    }
}

TEST(MagPicture, HugeHeaderInATinyFile) {
    MagFields fields = mag_fields(0, 0);
    fields.end_x = 65535;
    fields.end_y = 65535;
    Bytes file = mag_file(fields);
    const Decoded decoded = decode_mag_bytes(file);
    EXPECT_FALSE(decoded.result.whole());
    EXPECT_EQ(decoded.result.rows, 0u);
    // Both edges belong to the picture, so 10 to 9 is a width of 0, which is refused as a size
    // before any section matters.
    fields.start_x = 10;
    fields.end_x = 9;
    EXPECT_EQ(decode_mag_bytes(mag_file(fields)).result.damage, Damage::bad_size);
}

}  // namespace
}  // namespace kelvo::testing
