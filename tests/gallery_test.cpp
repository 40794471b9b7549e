// --gallery=DIR through the built binary: what the folder holds (the page's
// files as Kelvo carries them, a full PNG as --png writes it and a thumbnail
// of the picture's true shape for every picture, the catalogue as --json
// lines with their cards), the exit status, what a second run redoes and
// drops, and that nothing is written outside DIR. The page itself is tried
// in a browser by gallery_browser.py.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/stat.h>  // stat, mkdir
#include <unistd.h>    // symlink, truncate

#include <algorithm>  // sort
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/archives.h"
#include "support/fixtures.h"
#include "support/picture_decoding.h"
#include "support/picture_encoder.h"
#include "support/png_reading.h"

namespace kelvo::testing {
namespace {

using json = nlohmann::json;
using Args = std::vector<std::string>;

Dots noise(std::uint32_t width, std::uint32_t height, std::uint16_t colors) {
    return make_dots(width, height, colors, [colors](std::uint32_t x, std::uint32_t y) {
        return static_cast<std::uint8_t>((x * 7 + y * y * 3 + (x ^ y) * 5) % colors);
    });
}

Bytes pi_of(const Dots& dots, std::uint8_t ratio_v = 0, std::uint8_t ratio_h = 0) {
    PiFields fields = pi_fields_for(dots);
    fields.ratio_v = ratio_v;
    fields.ratio_h = ratio_h;
    fields.comment = "User:HANAKO\r\nA garden\r\nsecond line";
    return pi_picture_file(fields, dots);
}

Bytes cut_pi(const Dots& dots) {
    PiFields fields = pi_fields_for(dots);
    const Bytes data = encode_pi(dots, 0).data;
    fields.data = data.substr(0, data.size() / 2);
    return pi_file(fields);
}

std::vector<json> lines_of(const Bytes& text) {
    std::vector<json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
    return lines;
}

std::string source_file(const std::string& name) {
    std::ifstream in(std::string(KELVO_SOURCE_DIR) + "/gallery/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

ino_t inode_of(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

std::set<std::string> names_in(const TempDir& dir, const std::string& prefix) {
    std::set<std::string> names;
    for (const auto& [name, content] : dir.snapshot()) {
        if (name.starts_with(prefix)) names.insert(name.substr(prefix.size()));
    }
    return names;
}

struct Collection {
    TempDir dir;
    Collection() {
        mkdir((dir / "coll").c_str(), 0777);
        mkdir((dir / "coll/sub").c_str(), 0777);
        dir.write("coll/WIDE.PI", pi_of(noise(640, 400, 16)));
        dir.write("coll/sub/TALL.PI", pi_of(noise(320, 200, 16), 2, 1));
        dir.write("coll/sub/CUT.PI", cut_pi(noise(64, 40, 16)));
        dir.write("coll/RICH.PI", pi_of(noise(300, 100, 256)));
        MagFields mag;
        mag.mode = 0x01;  // 2:1 dots
        dir.write("coll/sub/FLOWER.MAG", mag_picture_file(mag, noise(80, 50, 16)).file);
    }
};

const Args COLLECTION = {"--gallery=gal", "--recursive", "coll"};

TEST(Gallery, WritesThePageTheCatalogueAndBothPicturesOfEveryFile) {
    Collection c;
    const RunResult run = run_kelvo(c.dir.path(), COLLECTION);
    EXPECT_EQ(run.status, 1) << run.err;  // one picture is damaged
    EXPECT_EQ(run.out, "");
    const std::set<std::string> pictures = {"coll/RICH.PI.png", "coll/WIDE.PI.png",
                                            "coll/sub/CUT.PI.png", "coll/sub/FLOWER.MAG.png",
                                            "coll/sub/TALL.PI.png"};
    std::set<std::string> expected = {"catalogue.js",    "catalogue.jsonl",    "gallery.css",
                                      "gallery.js",      "index.html",         "pictures",
                                      "thumbnails",      "pictures/coll",      "pictures/coll/sub",
                                      "thumbnails/coll", "thumbnails/coll/sub"};
    for (const std::string& picture : pictures) {
        expected.insert("pictures/" + picture);
        expected.insert("thumbnails/" + picture);
    }
    EXPECT_EQ(names_in(c.dir, "gal/"), expected);
    for (const std::string asset : {"index.html", "gallery.css", "gallery.js"}) {
        EXPECT_EQ(c.dir.read("gal/" + asset), source_file(asset)) << asset;
    }
}

// The catalogue's lines are --check --json's lines, each with its card.
TEST(Gallery, CatalogueLinesAreTheCheckedJsonLinesWithTheirCards) {
    Collection c;
    run_kelvo(c.dir.path(), COLLECTION);
    const RunResult check = run_kelvo(c.dir.path(), {"--check", "--json", "--recursive", "coll"});
    const std::vector<json> checked = lines_of(check.out);
    std::vector<json> cards = lines_of(c.dir.read("gal/catalogue.jsonl"));
    ASSERT_EQ(cards.size(), checked.size());
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const json card = cards[i]["gallery"];
        cards[i].erase("gallery");
        EXPECT_EQ(cards[i], checked[i]);
        const std::string path = checked[i]["path"];
        EXPECT_EQ(card["png"], path + ".png");
        EXPECT_EQ(card["thumbnail"], path + ".png");
        EXPECT_EQ(card["original"], "../" + path);
        // The line's own size and time say what the card was made from.
        EXPECT_FALSE(card.contains("size"));
        EXPECT_FALSE(card.contains("mtime"));
    }
    // catalogue.js sets the same lines for the page.
    const std::string script = c.dir.read("gal/catalogue.js");
    const std::string prefix = "\"use strict\";\nwindow.kelvoCatalogue = [\n";
    ASSERT_TRUE(script.starts_with(prefix));
    std::string array = "[" + script.substr(prefix.size());
    array.resize(array.rfind(']') + 1);
    EXPECT_EQ(json::parse(array), json::parse("[" + [&] {
                  std::string joined;
                  for (const json& line : lines_of(c.dir.read("gal/catalogue.jsonl")))
                      joined += line.dump() + ",";
                  joined.pop_back();
                  return joined;
              }() + "]"));
}

// The full picture is the PNG file --png writes.
TEST(Gallery, FullPicturesAreThePngFilesOfPng) {
    Collection c;
    run_kelvo(c.dir.path(), COLLECTION);
    mkdir((c.dir / "png").c_str(), 0777);
    run_kelvo(c.dir.path(),
              {"--png=png", "--literal", "coll/WIDE.PI", "coll/sub/FLOWER.MAG", "coll/sub/CUT.PI"});
    EXPECT_EQ(c.dir.read("gal/pictures/coll/WIDE.PI.png"), c.dir.read("png/WIDE.png"));
    EXPECT_EQ(c.dir.read("gal/pictures/coll/sub/FLOWER.MAG.png"), c.dir.read("png/FLOWER.png"));
    EXPECT_EQ(c.dir.read("gal/pictures/coll/sub/CUT.PI.png"), c.dir.read("png/CUT.png"));
}

// At most 256 dots on the longer side, the dots' shape applied, each dot
// the colour of the picture's dot under its centre.
TEST(Gallery, ThumbnailsHaveTheTrueShapeOfThePicture) {
    struct Case {
        std::string name;
        std::uint32_t width, height;
    };
    const Case cases[] = {
        {"coll/WIDE.PI", 256, 160},        // 640x400, square dots
        {"coll/sub/TALL.PI", 205, 256},    // 320x200 of 2:1 dots shows 320x400
        {"coll/RICH.PI", 256, 85},         // 300x100
        {"coll/sub/FLOWER.MAG", 80, 100},  // small: kept, its 2:1 dots made square
        {"coll/sub/CUT.PI", 64, 40},
    };
    Collection c;
    run_kelvo(c.dir.path(), COLLECTION);
    for (const Case& one : cases) {
        const ReadPng png = read_png(c.dir / ("gal/thumbnails/" + one.name + ".png"));
        ASSERT_TRUE(png.ok) << one.name;
        EXPECT_EQ(png.width, one.width) << one.name;
        EXPECT_EQ(png.height, one.height) << one.name;
        EXPECT_EQ(png.ppu_x, png.ppu_y) << one.name;  // square dots
    }
    const Decoded wide = decode_pi_bytes(c.dir.read("coll/WIDE.PI"));
    const ReadPng small = read_png(c.dir / "gal/thumbnails/coll/WIDE.PI.png");
    for (const auto& [x, y] : {std::pair{0u, 0u}, {100u, 50u}, {255u, 159u}, {17u, 133u}}) {
        const std::uint32_t sx = (2 * x + 1) * 640 / 512, sy = (2 * y + 1) * 400 / 320;
        const std::uint8_t colour = wide.dots.colours[std::size_t{sy} * 640 + sx];
        const std::uint8_t* rgba = &small.rgba[(std::size_t{y} * small.width + x) * 4];
        EXPECT_EQ(rgba[0], wide.format->palette[colour * 3u]) << x << "," << y;
        EXPECT_EQ(rgba[1], wide.format->palette[colour * 3u + 1]) << x << "," << y;
        EXPECT_EQ(rgba[2], wide.format->palette[colour * 3u + 2]) << x << "," << y;
        EXPECT_EQ(rgba[3], 0xFF);
    }
    // A damaged picture's thumbnail is transparent where its rows stop.
    const ReadPng cut = read_png(c.dir / "gal/thumbnails/coll/sub/CUT.PI.png");
    EXPECT_EQ(cut.rgba[3], 0xFF);
    EXPECT_EQ(cut.rgba.back(), 0x00);
}

// The PNG file's colour type (3: palette) and its tRNS chunk, read from
// its chunks.
struct PngLayout {
    int colour_type = -1;
    bool transparency = false;
};

PngLayout layout_of(const Bytes& png) {
    PngLayout layout;
    for (std::size_t at = 8; at + 8 <= png.size();) {
        const std::uint32_t length = (std::uint32_t{std::uint8_t(png[at])} << 24) |
                                     (std::uint32_t{std::uint8_t(png[at + 1])} << 16) |
                                     (std::uint32_t{std::uint8_t(png[at + 2])} << 8) |
                                     std::uint8_t(png[at + 3]);
        const std::string type = png.substr(at + 4, 4);
        if (type == "IHDR" && at + 8 + 10 <= png.size()) layout.colour_type = std::uint8_t(png[at + 17]);
        if (type == "tRNS") layout.transparency = true;
        at += 12 + std::size_t{length};
    }
    return layout;
}

// Every thumbnail is a palette PNG, at the picture's true shape: 16 and 256
// colours, dots of either ratio, damaged pictures (the rows below the break
// drawn in a transparent colour of the palette), and a damaged 256-colour
// picture whose thumbnail holds every colour, two of them alike.
TEST(Gallery, EveryThumbnailIsAPalettePng) {
    Collection c;
    c.dir.write("coll/CUT256.PI", cut_pi(noise(300, 100, 256)));
    c.dir.write("coll/sub/WIDEDOTS.PI", pi_of(noise(200, 300, 256), 1, 2));
    Bytes palette = sample_palette256();
    palette.replace(255 * 3, 3, palette.substr(7 * 3, 3));
    // Each row holds every colour once, in an order of its own.
    const Dots every = make_dots(256, 32, 256, [](std::uint32_t x, std::uint32_t y) {
        return static_cast<std::uint8_t>(7 * x + y * y * 3 + y);
    });
    PiFields fields = pi_fields_for(every);
    fields.palette = palette;
    const Bytes data = encode_pi(every, 0).data;
    fields.data = data.substr(0, data.size() / 2);
    c.dir.write("coll/EVERY.PI", pi_file(fields));
    const RunResult run = run_kelvo(c.dir.path(), COLLECTION);
    EXPECT_EQ(run.status, 1) << run.err;

    struct Case {
        std::string name;
        std::uint32_t width, height;
        bool damaged;
    };
    const Case cases[] = {
        {"coll/WIDE.PI", 256, 160, false},          // 16 colours
        {"coll/sub/TALL.PI", 205, 256, false},      // 2:1 dots
        {"coll/RICH.PI", 256, 85, false},           // 256 colours
        {"coll/sub/WIDEDOTS.PI", 256, 192, false},  // 256 colours, 1:2 dots: 400x300
        {"coll/sub/FLOWER.MAG", 80, 100, false},    // MAG, 2:1 dots
        {"coll/sub/CUT.PI", 64, 40, true},
        {"coll/CUT256.PI", 256, 85, true},
        {"coll/EVERY.PI", 256, 32, true},
    };
    for (const Case& one : cases) {
        const std::string path = "gal/thumbnails/" + one.name + ".png";
        const PngLayout layout = layout_of(c.dir.read(path));
        EXPECT_EQ(layout.colour_type, 3) << one.name;
        EXPECT_EQ(layout.transparency, one.damaged) << one.name;
        const ReadPng png = read_png(c.dir / path);
        ASSERT_TRUE(png.ok) << one.name;
        EXPECT_EQ(png.width, one.width) << one.name;
        EXPECT_EQ(png.height, one.height) << one.name;
        EXPECT_EQ(png.rgba[3], 0xFF) << one.name;  // the first dot is drawn
        EXPECT_EQ(png.rgba.back(), one.damaged ? 0x00 : 0xFF) << one.name;
    }
    // Of its own size: each decoded dot in its colour, the rest transparent.
    expect_dots_in_colours(decode_pi_bytes(c.dir.read("coll/EVERY.PI")),
                           read_png(c.dir / "gal/thumbnails/coll/EVERY.PI.png"));
    // The full picture is left as --png writes it.
    EXPECT_EQ(layout_of(c.dir.read("gal/pictures/coll/EVERY.PI.png")).colour_type, 6);
}

TEST(Gallery, ASecondRunRedoesOnlyChangedFilesAndDropsTheGoneOnes) {
    Collection c;
    run_kelvo(c.dir.path(), COLLECTION);
    const std::string wide = c.dir / "gal/pictures/coll/WIDE.PI.png";
    const std::string tall = c.dir / "gal/thumbnails/coll/sub/TALL.PI.png";
    const ino_t wide_before = inode_of(wide), tall_before = inode_of(tall);
    const Bytes catalogue = c.dir.read("gal/catalogue.jsonl");

    const RunResult again = run_kelvo(c.dir.path(), COLLECTION);
    EXPECT_EQ(again.status, 1);  // the damaged picture stays damaged
    EXPECT_EQ(inode_of(wide), wide_before);
    EXPECT_EQ(inode_of(tall), tall_before);
    EXPECT_EQ(c.dir.read("gal/catalogue.jsonl"), catalogue);

    // TALL changes, CUT and FLOWER go.
    c.dir.write("coll/sub/TALL.PI", pi_of(noise(320, 100, 16), 2, 1));  // 205x256 before
    ASSERT_EQ(unlink((c.dir / "coll/sub/CUT.PI").c_str()), 0);
    ASSERT_EQ(unlink((c.dir / "coll/sub/FLOWER.MAG").c_str()), 0);
    const RunResult third = run_kelvo(c.dir.path(), COLLECTION);
    EXPECT_EQ(third.status, 0) << third.err;
    EXPECT_EQ(inode_of(wide), wide_before);
    EXPECT_NE(inode_of(tall), tall_before);
    EXPECT_EQ(read_png(tall).height, 160u);  // 320x100 of 2:1 dots shows 320x200
    const std::set<std::string> left = {"coll", "coll/RICH.PI.png", "coll/WIDE.PI.png", "coll/sub",
                                        "coll/sub/TALL.PI.png"};
    EXPECT_EQ(names_in(c.dir, "gal/pictures/"), left);
    EXPECT_EQ(names_in(c.dir, "gal/thumbnails/"), left);
    std::vector<std::string> paths;
    for (const json& line : lines_of(c.dir.read("gal/catalogue.jsonl")))
        paths.push_back(line["path"]);
    EXPECT_EQ(paths,
              (std::vector<std::string>{"coll/RICH.PI", "coll/WIDE.PI", "coll/sub/TALL.PI"}));

    // The last picture of a folder gone: the folder goes with it.
    ASSERT_EQ(unlink((c.dir / "coll/sub/TALL.PI").c_str()), 0);
    EXPECT_EQ(run_kelvo(c.dir.path(), COLLECTION).status, 0);
    EXPECT_EQ(names_in(c.dir, "gal/pictures/"),
              (std::set<std::string>{"coll", "coll/RICH.PI.png", "coll/WIDE.PI.png"}));
}

// A card whose line is not whole JSON, or whose picture is gone, is made
// again from its file; catalogue.js never carries a line as it was damaged.
TEST(Gallery, ADamagedCardOrAMissingPictureIsMadeAgain) {
    struct Case {
        std::string what;
        std::function<void(TempDir&, std::string& line)> damage;
    };
    const Case cases[] = {
        {"cut short", [](TempDir&, std::string& line) { line.resize(line.size() / 2); }},
        {"script behind the object",
         [](TempDir&, std::string& line) { line.insert(line.size() - 1, "];alert(1);["); }},
        {"a byte that is no UTF-8",
         [](TempDir&, std::string& line) { line.replace(line.find("A garden"), 1, "\xFF"); }},
        {"no card member",
         [](TempDir&, std::string& line) {
             line.replace(line.find("\"gallery\""), 9, "\"galery\"");
         }},
        {"no line feed", [](TempDir&, std::string& line) { line.pop_back(); }},
        // The card's time is "YYYY-MM-DDTHH:MM:SS.NNNNNNNNNZ".
        {"its time a nanosecond off",
         [](TempDir&, std::string& line) {
             char& last = line.at(line.find("\"mtime\":\"") + 9 + 28);
             last = last == '9' ? '8' : static_cast<char>(last + 1);
         }},
        {"its time the same instant written otherwise",
         [](TempDir&, std::string& line) {
             line.replace(line.find("\"mtime\":\"") + 9 + 29, 1, "+00:00");
         }},
        {"its thumbnail gone",
         [](TempDir& dir, std::string&) { unlink((dir / "gal/thumbnails/A.PI.png").c_str()); }},
        {"its picture gone",
         [](TempDir& dir, std::string&) { unlink((dir / "gal/pictures/A.PI.png").c_str()); }},
    };
    for (const Case& one : cases) {
        TempDir dir;
        dir.write("A.PI", pi_of(noise(32, 20, 16)));
        const Args args = {"--gallery=gal", "A.PI"};
        ASSERT_EQ(run_kelvo(dir.path(), args).status, 0) << one.what;
        const Bytes catalogue = dir.read("gal/catalogue.jsonl");
        const Bytes script = dir.read("gal/catalogue.js");
        std::string line = catalogue;
        one.damage(dir, line);
        // 0 where the picture is gone: an inode of a new file may be the old one's.
        const ino_t before = inode_of(dir / "gal/pictures/A.PI.png");
        dir.write("gal/catalogue.jsonl", line);
        const RunResult again = run_kelvo(dir.path(), args);
        EXPECT_EQ(again.status, 0) << one.what << again.err;
        EXPECT_NE(inode_of(dir / "gal/pictures/A.PI.png"), before) << one.what;
        EXPECT_TRUE(dir.exists("gal/thumbnails/A.PI.png")) << one.what;
        EXPECT_EQ(dir.read("gal/catalogue.jsonl"), catalogue) << one.what;
        EXPECT_EQ(dir.read("gal/catalogue.js"), script) << one.what;
    }
}

// A walk that finds no picture still leaves a page with an empty catalogue,
// the first time and the next.
TEST(Gallery, NoPictureFoundGivesAnEmptyCatalogue) {
    TempDir dir;
    mkdir((dir / "coll").c_str(), 0777);
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(run_kelvo(dir.path(), COLLECTION).status, 0) << run;
        EXPECT_TRUE(dir.exists("gal/catalogue.jsonl")) << run;
        EXPECT_EQ(dir.read("gal/catalogue.jsonl"), "") << run;
        EXPECT_EQ(dir.read("gal/catalogue.js"),
                  "\"use strict\";\nwindow.kelvoCatalogue = [\n];\n")
            << run;
    }
}

// The pictures inside an archive get cards of their own, their PNG files
// under the archive's name as a folder, and a link to the archive.
TEST(Gallery, ShowsThePicturesInsideAnArchiveUnderItsName) {
    TempDir dir;
    mkdir((dir / "coll").c_str(), 0777);
    const Bytes pi = pi_of(noise(64, 40, 16));
    const Bytes mag = mag_picture_file(MagFields{}, noise(32, 20, 16)).file;
    dir.write("coll/C.PI", pi);
    dir.write("coll/PICS.LZH", lzh_archive({{"A.PI", pi}, {"B.MAG", mag, 2}}));
    const RunResult run = run_kelvo(dir.path(), COLLECTION);
    EXPECT_EQ(run.status, 0) << run.err;

    const std::vector<json> checked =
        lines_of(run_kelvo(dir.path(), {"--check", "--json", "--recursive", "coll"}).out);
    std::vector<json> cards = lines_of(dir.read("gal/catalogue.jsonl"));
    ASSERT_EQ(cards.size(), 3u);
    std::map<std::string, json> by_name;
    for (json& card : cards) {
        const json gallery = card["gallery"];
        card.erase("gallery");
        EXPECT_NE(std::find(checked.begin(), checked.end(), card), checked.end()) << card.dump();
        const std::string name = std::string(card["path"]) +
                                 (card.contains("member") ? "/" + std::string(card["member"]) : "");
        by_name[name] = gallery;
    }
    for (const std::string member : {"A.PI", "B.MAG"}) {
        const json& card = by_name.at("coll/PICS.LZH/" + member);
        EXPECT_EQ(card["png"], "coll/PICS.LZH/" + member + ".png");
        EXPECT_EQ(card["thumbnail"], "coll/PICS.LZH/" + member + ".png");
        EXPECT_EQ(card["original"], "../coll/PICS.LZH");
        EXPECT_TRUE(dir.exists("gal/thumbnails/coll/PICS.LZH/" + member + ".png")) << member;
    }
    // The member's picture is the file's, byte for byte.
    EXPECT_EQ(dir.read("gal/pictures/coll/PICS.LZH/A.PI.png"),
              dir.read("gal/pictures/coll/C.PI.png"));

    // Kept while the archive holds them as they were; gone with their member.
    const std::string kept = dir / "gal/pictures/coll/PICS.LZH/A.PI.png";
    const ino_t before = inode_of(kept);
    const Bytes catalogue = dir.read("gal/catalogue.jsonl");
    EXPECT_EQ(run_kelvo(dir.path(), COLLECTION).status, 0);
    EXPECT_EQ(inode_of(kept), before);
    EXPECT_EQ(dir.read("gal/catalogue.jsonl"), catalogue);
    dir.write("coll/PICS.LZH", lzh_archive({{"A.PI", pi}}));
    EXPECT_EQ(run_kelvo(dir.path(), COLLECTION).status, 0);
    EXPECT_EQ(inode_of(kept), before);
    EXPECT_EQ(names_in(dir, "gal/thumbnails/coll/"),
              (std::set<std::string>{"C.PI.png", "PICS.LZH", "PICS.LZH/A.PI.png"}));
    EXPECT_EQ(lines_of(dir.read("gal/catalogue.jsonl")).size(), 2u);
}

// Names that lead upward stay inside DIR; a link inside DIR is not followed
// out of it; a catalogue that names files outside DIR removes none of them.
TEST(Gallery, WritesNothingOutsideItsFolder) {
    TempDir dir;
    mkdir((dir / "work").c_str(), 0777);
    dir.write("A.PI", pi_of(noise(32, 20, 16)));
    const RunResult up = run_kelvo(dir / "work", {"--gallery=gal", "--literal", "../A.PI"});
    EXPECT_EQ(up.status, 0) << up.err;
    EXPECT_TRUE(dir.exists("work/gal/pictures/%2E%2E/A.PI.png"));
    EXPECT_TRUE(dir.exists("work/gal/thumbnails/%2E%2E/A.PI.png"));
    const json card = lines_of(dir.read("work/gal/catalogue.jsonl")).at(0)["gallery"];
    EXPECT_EQ(card["original"], "../../A.PI");

    mkdir((dir / "outside").c_str(), 0777);
    mkdir((dir / "work/coll").c_str(), 0777);
    dir.write("work/coll/B.PI", pi_of(noise(32, 20, 16)));
    ASSERT_EQ(symlink("../../outside", (dir / "work/gal/pictures/coll").c_str()), 0);
    const RunResult linked = run_kelvo(dir / "work", {"--gallery=gal", "--literal", "coll/B.PI"});
    EXPECT_NE(linked.status, 0);
    EXPECT_EQ(names_in(dir, "outside/"), std::set<std::string>{});

    dir.write("outside/KEEP.png", "precious");
    unlink((dir / "work/gal/pictures/coll").c_str());
    const std::string outside = R"("../../../outside/KEEP.png")";
    dir.write("work/gal/catalogue.jsonl",
              R"({"path":"GONE.PI","path_hex":null,"size":1,"mtime":"x","picture":null,)"
              R"("gallery":{"png":)" +
                  outside + R"(,"thumbnail":)" + outside + "}}\n");
    EXPECT_EQ(run_kelvo(dir / "work", {"--gallery=gal", "--literal", "coll/B.PI"}).status, 0);
    EXPECT_EQ(dir.read("outside/KEEP.png"), "precious");
}

// Every way of finding files gives the same cards for the same files.
TEST(Gallery, TakesFilesEveryWayTheyAreFound) {
    struct Case {
        Args args;
        std::vector<std::string> paths;
    };
    const Case cases[] = {
        {{"--gallery=gal", "*"}, {"A.PI", "B.PI"}},
        {{"--gallery=gal", "--literal", "B.PI", "PIC.MAG"}, {"B.PI", "PIC.MAG"}},
        {{"--gallery=gal", "--files0-from=list"}, {"PIC.MAG", "A.PI"}},
        {{"--gallery=gal", "--recursive", "."}, {"A.PI", "B.PI", "PIC.MAG"}},
        {{"--gallery=gal", "-lmpic"}, {"PIC.MAG"}},
    };
    for (const Case& one : cases) {
        TempDir dir;
        dir.write("A.PI", pi_of(noise(16, 8, 16)));
        dir.write("B.PI", pi_of(noise(24, 8, 16)));
        dir.write("PIC.MAG", mag_picture_file(MagFields{}, noise(16, 8, 16)).file);
        dir.write("list", Bytes("PIC.MAG\0A.PI\0", 13));
        const RunResult run = run_kelvo(dir.path(), one.args);
        EXPECT_EQ(run.status, 0) << one.args[1] << run.err;
        std::vector<std::string> paths;
        for (const json& line : lines_of(dir.read("gal/catalogue.jsonl"))) {
            std::string path = line["path"];
            if (path.starts_with("./")) path.erase(0, 2);
            paths.push_back(path);
            EXPECT_TRUE(dir.exists("gal/thumbnails/" + std::string(line["gallery"]["thumbnail"])));
        }
        std::sort(paths.begin(), paths.end());
        std::vector<std::string> expected = one.paths;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(paths, expected) << one.args[1];
    }
}

// With --json the run prints each card's line as the catalogue keeps it.
TEST(Gallery, JsonPrintsTheCatalogueLines) {
    Collection c;
    const RunResult first =
        run_kelvo(c.dir.path(), {"--gallery=gal", "--json", "--recursive", "coll"});
    EXPECT_EQ(first.status, 1);
    EXPECT_EQ(first.out, c.dir.read("gal/catalogue.jsonl"));
    EXPECT_EQ(lines_of(first.out).size(), 5u);
    // The same lines when the cards are kept.
    const RunResult again =
        run_kelvo(c.dir.path(), {"--gallery=gal", "--json", "--recursive", "coll"});
    EXPECT_EQ(again.out, first.out);
}

// --gallery is not an edit, and a DIR that cannot be made is said once.
TEST(Gallery, RefusesEditsAndAFolderThatCannotBeMade) {
    TempDir dir;
    dir.write("A.PI", pi_of(noise(16, 8, 16)));
    const Bytes before = dir.read("A.PI");
    const RunResult edit = run_kelvo(dir.path(), {"--gallery=gal", "-n2,1", "A.PI"});
    EXPECT_EQ(edit.status, 1);
    EXPECT_FALSE(dir.exists("gal"));
    EXPECT_EQ(dir.read("A.PI"), before);
    const RunResult missing = run_kelvo(dir.path(), {"--gallery=no/such/gal", "A.PI"},
                                        RunOptions{.env = {{"KELVO_ENCODING", "utf-8"}}});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE((missing.out + missing.err).find("no/such/gal"), Bytes::npos)
        << missing.out << missing.err;
    EXPECT_FALSE(dir.exists("no"));
}

// A Shift-JIS name has its pictures under its UTF-8 name, which the page
// asks for.
TEST(Gallery, AShiftJisNameIsWrittenAsItsCharacters) {
    TempDir dir;
    const std::string name = sjis("花.PI");
    dir.write(name, pi_of(noise(32, 20, 16)));
    const RunResult run = run_kelvo(dir.path(), {"--gallery=gal", "--literal", name});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(dir.exists("gal/pictures/花.PI.png"));
    const json line = lines_of(dir.read("gal/catalogue.jsonl")).at(0);
    EXPECT_EQ(line["path"], "花.PI");
    EXPECT_EQ(line["gallery"]["png"], "花.PI.png");
    EXPECT_EQ(line["gallery"]["original"], "../%89%D4.PI");
}

}  // namespace
}  // namespace kelvo::testing
