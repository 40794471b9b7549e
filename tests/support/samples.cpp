#include "support/samples.h"

namespace kelvo::testing {

namespace {

// Bytes that look like picture data; Kelvo never decodes them.
Bytes picture_bytes(std::size_t count, unsigned seed) {
    Bytes data;
    unsigned state = seed;
    for (std::size_t i = 0; i < count; ++i) {
        state = state * 1103515245u + 12345u;
        data += static_cast<char>((state >> 16) & 0xFF);
    }
    return data;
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
    flower.data = picture_bytes(2000, 1);
    files["FLOWER.PI"] = pi_file(flower);

    PiFields sky;  // 256 colours
    sky.comment = sjis("256色の空");
    sky.planes = 8;
    sky.saver = "X68K";
    sky.width = 512;
    sky.height = 512;
    sky.data = picture_bytes(3000, 2);
    files["SKY256.PI"] = pi_file(sky);

    PiFields plain;  // the default palette
    plain.mode = 0x80;
    plain.saver = "MSX ";
    plain.width = 256;
    plain.height = 212;
    plain.ratio_v = 2;
    plain.ratio_h = 1;
    plain.data = picture_bytes(1500, 3);
    files["DEFPAL.PI"] = pi_file(plain);

    PiFields hidden;  // a hidden comment
    hidden.comment = "Secret garden";
    hidden.hidden = sjis("隠れたメモ");
    hidden.saver = "FM-R";
    hidden.data = picture_bytes(1000, 4);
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
    files["FLOWER.MAG"] = mag_file(mag);
    return files;
}

}  // namespace kelvo::testing
