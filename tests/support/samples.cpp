#include "support/samples.h"

#include "support/picture_encoder.h"

namespace kelvo::testing {

namespace {

// Small drawings, so that every sample is a whole picture a viewer shows.
bool in_circle(int x, int y, int cx, int cy, int r) {
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// Five petals round a yellow middle on a green stem, over sky and grass.
Dots flower_dots() {
    return make_dots(640, 400, 16, [](std::uint32_t ux, std::uint32_t uy) {
        const int x = static_cast<int>(ux), y = static_cast<int>(uy);
        const int cx = 320, cy = 150;
        if (in_circle(x, y, cx, cy, 30)) return std::uint8_t{14};
        for (int petal = 0; petal < 5; ++petal) {
            static const int dx[5] = {0, 67, 41, -41, -67}, dy[5] = {-70, -22, 57, 57, -22};
            if (in_circle(x, y, cx + dx[petal], cy + dy[petal], 42)) return std::uint8_t{11};
        }
        if (x >= cx - 6 && x <= cx + 6 && y > cy) return std::uint8_t{4};
        if (y >= 330) return static_cast<std::uint8_t>((x / 16 + y / 8) % 2 ? 12 : 4);
        return std::uint8_t{9};
    });
}

// Hedges of a garden in rows, with a path through them.
Dots garden_dots() {
    return make_dots(640, 400, 16, [](std::uint32_t x, std::uint32_t y) {
        if (x >= 300 && x < 340) return std::uint8_t{7};
        if (y % 80 < 50) return static_cast<std::uint8_t>((x / 4 + y / 4) % 3 == 0 ? 12 : 4);
        return std::uint8_t{6};
    });
}

// A sky from deep blue at the top to pale at the horizon, and a sun.
Dots sky_dots() {
    return make_dots(512, 512, 256, [](std::uint32_t x, std::uint32_t y) {
        if (in_circle(static_cast<int>(x), static_cast<int>(y), 380, 140, 50)) return std::uint8_t{255};
        return static_cast<std::uint8_t>(y / 2);
    });
}

// The eight colours of the fixed palette as bars, dark above, bright below.
Dots bar_dots() {
    return make_dots(256, 212, 16, [](std::uint32_t x, std::uint32_t y) {
        return static_cast<std::uint8_t>(x / 32 + (y >= 106 ? 8 : 0));
    });
}

}  // namespace

std::map<std::string, Bytes> sample_files() {
    std::map<std::string, Bytes> files;

    PiFields flower;  // 16 colours, user name, comment, start point
    flower.comment = "User:TARO\r\n" + sjis("花の絵です\r\n二行目のコメント");
    flower.ratio_v = 1;
    flower.ratio_h = 1;
    flower.saver = "PC98";
    flower.machine_info = start_point(32, 16);
    flower.data = encode_pi(flower_dots()).data;
    files["FLOWER.PI"] = pi_file(flower);

    PiFields sky;  // 256 colours
    sky.comment = sjis("256色の空");
    sky.planes = 8;
    sky.saver = "X68K";
    sky.width = 512;
    sky.height = 512;
    sky.data = encode_pi(sky_dots()).data;
    files["SKY256.PI"] = pi_file(sky);

    PiFields plain;  // the default palette
    plain.mode = 0x80;
    plain.saver = "MSX ";
    plain.width = 256;
    plain.height = 212;
    plain.ratio_v = 2;
    plain.ratio_h = 1;
    plain.data = encode_pi(bar_dots()).data;
    files["DEFPAL.PI"] = pi_file(plain);

    PiFields hidden;  // a hidden comment
    hidden.comment = "Secret garden";
    hidden.hidden = sjis("隠れたメモ");
    hidden.saver = "FM-R";
    hidden.data = encode_pi(garden_dots()).data;
    files["HIDDEN.PI"] = pi_file(hidden);

    MagFields mag;  // values to take into FLOWER.PI with -m
    mag.machine = "MPS ";
    mag.user = "HANAKO";
    mag.comment = sjis("MAGから取ったコメント");
    mag.mode = 0x01;
    mag.start_x = 8;
    mag.start_y = 4;
    mag.end_x = 647;
    mag.end_y = 403;
    files["FLOWER.MAG"] = mag_picture_file(mag, flower_dots()).file;
    return files;
}

}  // namespace kelvo::testing
