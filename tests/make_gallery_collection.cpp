// Writes a collection of pictures for the gallery's browser test and bench:
// `kelvo_make_gallery_collection DIR [COUNT [WIDTH HEIGHT]]`. Without COUNT: a dozen
// pictures in three folders, of 16 and 256 colours and of 1:1 and 2:1 dots,
// two of them damaged (their data cut), one with a comment that is markup,
// one under a Shift-JIS name, and a file that is no picture. With COUNT:
// that many small pictures spread over folders of 100, one in ten damaged;
// with WIDTH and HEIGHT too, that many whole 16-colour pictures of that size.
#include <sys/stat.h>  // mkdir

#include <cstdio>
#include <string>

#include "support/fixtures.h"
#include "support/picture_encoder.h"

namespace {

using namespace kelvo::testing;

// The indices come from the product x * y with 8-dot diagonal bands laid over it; the last modulo
// keeps each below `colors`, so even 256 colours fit the 8-bit cast. With 16 colours and seed 1,
// the dot (16, 8) has band 2 + 1 + 1 = 4 and index 2 + 4 + 1 = 7. The seed counts twice, so seeds
// 8 apart give the same 16-colour pattern.
Dots pattern(std::uint32_t width, std::uint32_t height, std::uint16_t colors, unsigned seed) {
    return make_dots(width, height, colors, [=](std::uint32_t x, std::uint32_t y) {
        const unsigned band = (x / 8 + y / 8 + seed) % colors;
        return static_cast<std::uint8_t>((x * y / 64 + band + seed) % colors);
    });
}

// `name` is a path below the root with its leading slash; many() leaves it empty and builds the
// path itself, as picture_file() never reads it.
struct Picture {
    std::string name;
    std::uint32_t width, height;
    std::uint16_t colors;
    std::uint8_t ratio_v, ratio_h;
    std::string comment;
    bool cut;
};

Bytes picture_file(const Picture& picture, unsigned seed) {
    const Dots dots = pattern(picture.width, picture.height, picture.colors, seed);
    PiFields fields = pi_fields_for(dots);
    fields.ratio_v = picture.ratio_v;
    fields.ratio_h = picture.ratio_h;
    fields.comment = picture.comment;
    // 256 colours decide before the ratio does; each name is four bytes, hence the space after
    // MSX.
    fields.saver = picture.colors == 256 ? "X68K" : (picture.ratio_v == 2 ? "MSX " : "PC98");
    fields.data = encode_pi(dots, 2).data;
    // Only the encoded data shrinks, 900 bytes to 300 for instance, while the header fields still
    // describe the full picture.
    if (picture.cut) fields.data.resize(fields.data.size() / 3);
    return pi_file(fields);
}

bool write(const std::string& path, const Bytes& bytes) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    // stdio may hold bytes back until the close, so a full disk can show up only in the result of
    // fclose.
    if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
        std::fclose(out) != 0) {
        std::perror(path.c_str());
        return false;
    }
    return true;
}

int small_collection(const std::string& root) {
    // A parent comes before its child. The results go unchecked, so folders left from an earlier
    // run do no harm, and a folder that is really lacking makes write() fail. The root itself must
    // exist already.
    for (const char* folder : {"/garden", "/sky", "/sky/night"})
        mkdir((root + folder).c_str(), 0777);
    const Picture pictures[] = {
        {"/ROSE.PI", 640, 400, 16, 1, 1, "User:HANAKO\r\nA red rose\r\nfrom the garden", false},
        {"/garden/TULIP.PI", 320, 200, 16, 2, 1, "User:TARO\r\nTulips in spring", false},
        {"/garden/FENCE.PI", 640, 400, 16, 1, 1, "User:TARO\r\nThe old fence", true},
        {"/garden/" + sjis("花.PI"), 256, 212, 16, 2, 1,
         "User:" + sjis("花子") + "\r\n" + sjis("花の絵です"), false},
        {"/sky/SUNSET.PI", 512, 512, 256, 0, 0, "User:JIRO\r\nSunset over the sea", false},
        {"/sky/CLOUD.PI", 320, 400, 256, 1, 1, "Clouds", false},
        {"/sky/night/MOON.PI", 640, 400, 16, 1, 1, "User:HANAKO\r\nFull moon", true},
        {"/sky/night/STARS.PI", 200, 120, 16, 1, 1, "<img src=x onerror=alert(1)>", false},
        {"/sky/night/COMET.PI", 96, 60, 16, 1, 1, "A comet", false},
    };
    // The seed follows the order of the table, so a row put in the middle changes the patterns of
    // those after it.
    unsigned seed = 0;
    for (const Picture& picture : pictures) {
        if (!write(root + picture.name, picture_file(picture, seed++))) return 1;
    }
    return write(root + "/garden/NOTES.PI", "not a picture at all\n") ? 0 : 1;
}

int many(const std::string& root, unsigned count, std::uint32_t width, std::uint32_t height) {
    for (unsigned i = 0; i < count; ++i) {
        const std::string folder = root + "/f" + std::to_string(i / 100);
        // The first picture of each hundred makes the folder: 200 makes f2, which then takes 200
        // to 299.
        if (i % 100 == 0) mkdir(folder.c_str(), 0777);
        const Picture sized{"",   width, height, 16, 1, 1, "User:U\r\nPicture " + std::to_string(i),
                            false};
        // A width of 0 selects the varied pictures, whose properties cycle with different periods.
        // Picture 9 is 96 by 72 in 16 colours, with ratio 2:1 and its data cut.
        const Picture picture = width != 0
                                    ? sized
                                    : Picture{"",
                                              64 + i % 7 * 16,
                                              40 + i % 5 * 8,
                                              static_cast<std::uint16_t>(i % 4 == 0 ? 256 : 16),
                                              static_cast<std::uint8_t>(i % 3 == 0 ? 2 : 1),
                                              1,
                                              "User:U" + std::to_string(i % 13) +
                                                  "\r\nPicture number " + std::to_string(i),
                                              i % 10 == 9};
        if (!write(folder + "/P" + std::to_string(i) + ".PI", picture_file(picture, i))) return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Four arguments would be a WIDTH without its HEIGHT, so that count is refused.
    if (argc != 2 && argc != 3 && argc != 5) {
        std::fprintf(stderr, "use: %s DIRECTORY [COUNT [WIDTH HEIGHT]]\n", argv[0]);
        return 2;
    }
    // An absent argument reads as 0, which many() takes as no fixed size.
    const auto number = [&](int i) {
        return argc > i ? static_cast<unsigned>(std::stoul(argv[i])) : 0u;
    };
    if (argc >= 3) return many(argv[1], number(2), number(3), number(4));
    return small_collection(argv[1]);
}
