// How a second --gallery run reads the catalogue of the first, through the
// built binary: a card line is kept, with its pictures, exactly when it is
// whole JSON that still describes the file (however it is spaced or
// escaped); any other line costs its picture being made again, and the
// damaged line never reaches the page.
#include <gtest/gtest.h>

#include <sys/stat.h>  // stat

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/picture_encoder.h"

namespace kelvo::testing {
namespace {

using Args = std::vector<std::string>;

Bytes small_picture() {
    const Dots dots = make_dots(32, 20, 16, [](std::uint32_t x, std::uint32_t y) {
        return static_cast<std::uint8_t>((x * 3 + y * 5) % 16);
    });
    PiFields fields = pi_fields_for(dots);
    fields.comment = "A garden";
    return pi_picture_file(fields, dots);
}

// Every file under the gallery's picture folders by its inode: a picture
// made again is a new file.
std::map<std::string, ino_t> pictures_of(const TempDir& dir) {
    std::map<std::string, ino_t> inodes;
    for (const char* folder : {"gal/pictures", "gal/thumbnails"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / folder)) {
            struct stat status {};
            if (entry.is_regular_file() && stat(entry.path().c_str(), &status) == 0) {
                inodes[entry.path().string()] = status.st_ino;
            }
        }
    }
    return inodes;
}

void replace_first(std::string& text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " in " << text;
    text.replace(at, from.size(), to);
}

// The card's own members lie between "gallery":{ and the line's end.
void add_member(std::string& line, const std::string& member) {
    replace_first(line, "\"gallery\":{", member + ",\"gallery\":{");
}

std::string nested(std::size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
}

TEST(GalleryCatalogue, ALineIsKeptExactlyWhenItIsWholeJsonOfTheSameCard) {
    struct Case {
        std::string what;
        bool kept;
        void (*edit)(std::string& line);
    };
    const Case cases[] = {
        {"white space between the tokens", true,
         [](std::string& line) {
             replace_first(line, "{\"format\":", "{ \t\r\"format\" \t:\r");
             replace_first(line, "}}\n", "} \t} \r\n");
         }},
        {"keys and names written with escapes", true,
         [](std::string& line) {
             replace_first(line, "\"path\":\"A.PI\"", "\"p\\u0061th\":\"\\u0041.PI\"");
             replace_first(line, "\"size\":", "\"\\u0073ize\":");
             replace_first(line, "\"png\":\"A.PI.png\"", "\"png\":\"A\\u002ePI.png\"");
             replace_first(line, "\"thumbnail\":\"A.PI.png\"", "\"thumbnail\":\"A\\u002EPI.png\"");
         }},
        {"characters of every length, as bytes and as escapes", true,
         [](std::string& line) {
             replace_first(line, "A garden",
                           "\xC3\xA4 \xE8\x8A\xB1 \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF "
                           "\\ud83d\\ude00 \\\"\\\\\\/\\b\\f\\n\\r\\t\\u0000");
         }},
        {"members of every kind besides", true,
         [](std::string& line) {
             add_member(line,
                        "\"extra\":[0,-1,12.5e+3,1E-2,-0.0,true,false,null,{},[],\"\","
                        "{\"png\":\"B.png\",\"size\":{}}]");
         }},
        {"1,024 levels deep", true,
         [](std::string& line) { add_member(line, "\"deep\":" + nested(1023)); }},

        {"1,025 levels deep", false,
         [](std::string& line) { add_member(line, "\"deep\":" + nested(1024)); }},
        {"a surrogate escape without its pair", false,
         [](std::string& line) { replace_first(line, "A garden", "\\ud83d garden"); }},
        {"the second half of a pair alone", false,
         [](std::string& line) { replace_first(line, "A garden", "\\ude00 garden"); }},
        {"a long form of a character", false,
         [](std::string& line) { replace_first(line, "A garden", "\xC0\xAF garden"); }},
        {"a surrogate as bytes", false,
         [](std::string& line) { replace_first(line, "A garden", "\xED\xA0\x80 garden"); }},
        {"a character past U+10FFFF", false,
         [](std::string& line) { replace_first(line, "A garden", "\xF4\x90\x80\x80 garden"); }},
        {"a character cut short", false,
         [](std::string& line) { replace_first(line, "A garden", "\xE8\x8A garden"); }},
        {"a control character as it is", false,
         [](std::string& line) { replace_first(line, "A garden", "A\tgarden"); }},
        {"an escape that is none", false,
         [](std::string& line) { replace_first(line, "A garden", "A\\qgarden"); }},
        {"a comma before an end", false,
         [](std::string& line) { replace_first(line, "}}\n", ",}}\n"); }},
        {"a number with a leading zero", false,
         [](std::string& line) { add_member(line, "\"n\":01"); }},
        {"a number with no digit behind its point", false,
         [](std::string& line) { add_member(line, "\"n\":1."); }},
        {"a misspelt null", false,
         [](std::string& line) { replace_first(line, "\"path_hex\":null", "\"path_hex\":nul"); }},
        {"a second value behind the object", false,
         [](std::string& line) { replace_first(line, "}}\n", "}}{}\n"); }},
        {"a size that is no whole number", false,
         [](std::string& line) { replace_first(line, ",\"mtime\"", ".0,\"mtime\""); }},
        {"a card that is no object", false,
         [](std::string& line) {
             replace_first(line, "\"gallery\":{", "\"gallery\":[{");
             replace_first(line, "}}\n", "}]}\n");
         }},
    };
    for (const Case& one : cases) {
        TempDir dir;
        dir.write("A.PI", small_picture());
        const Args args = {"--gallery=gal", "A.PI"};
        ASSERT_EQ(run_kelvo(dir.path(), args).status, 0) << one.what;
        const Bytes catalogue = dir.read("gal/catalogue.jsonl");
        const Bytes script = dir.read("gal/catalogue.js");
        const std::map<std::string, ino_t> pictures = pictures_of(dir);
        ASSERT_EQ(pictures.size(), 2u) << one.what;
        std::string line = catalogue;
        one.edit(line);
        ASSERT_NE(line, catalogue) << one.what;
        dir.write("gal/catalogue.jsonl", line);

        const RunResult again = run_kelvo(dir.path(), args);
        EXPECT_EQ(again.status, 0) << one.what << again.err;
        EXPECT_EQ(again.err, "") << one.what;
        const std::map<std::string, ino_t> now = pictures_of(dir);
        EXPECT_EQ(now.size(), 2u) << one.what;
        if (one.kept) {
            EXPECT_EQ(now, pictures) << one.what;
            EXPECT_EQ(dir.read("gal/catalogue.jsonl"), line) << one.what;
            // The page gets the line as it stands, as an element of its array.
            EXPECT_NE(dir.read("gal/catalogue.js").find(line.substr(0, line.size() - 1) + "\n];"),
                      std::string::npos)
                << one.what;
        } else {
            for (const auto& [name, inode] : now) {
                EXPECT_NE(inode, pictures.at(name)) << one.what << ": " << name;
            }
            EXPECT_EQ(dir.read("gal/catalogue.jsonl"), catalogue) << one.what;
            EXPECT_EQ(dir.read("gal/catalogue.js"), script) << one.what;
        }
    }
}

// Names that a JSON line must escape, or give in hex as they are no UTF-8,
// find their cards again: nothing is made twice.
TEST(GalleryCatalogue, NamesWrittenWithEscapesOrInHexKeepTheirCards) {
    TempDir dir;
    const Args names = {"say \"hi\"\\.PI", "tab\t.PI", "花.PI", sjis("火.PI")};
    Args args = {"--gallery=gal", "--literal"};
    for (const std::string& name : names) {
        dir.write(name, small_picture());
        args.push_back(name);
    }
    const RunResult first = run_kelvo(dir.path(), args);
    ASSERT_EQ(first.status, 0) << first.err;
    const Bytes catalogue = dir.read("gal/catalogue.jsonl");
    for (const std::string written : {"say \\\"hi\\\"\\\\.PI", "tab\\t.PI", "花.PI", "89ce2e5049"}) {
        EXPECT_NE(catalogue.find(written), std::string::npos) << written << " in " << catalogue;
    }
    const std::map<std::string, ino_t> pictures = pictures_of(dir);
    ASSERT_EQ(pictures.size(), 2 * names.size());

    const RunResult again = run_kelvo(dir.path(), args);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(pictures_of(dir), pictures);
    EXPECT_EQ(dir.read("gal/catalogue.jsonl"), catalogue);
}


std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end + 1 - at));
        at = end + 1;
    }
    return lines;
}

// A catalogue of hundreds of cards is read in shares, on as many threads as
// the run has jobs: the cards kept and redone are those of one job, with the
// last line of a name standing over an earlier one wherever the shares end.
TEST(GalleryCatalogue, ALargeCatalogueKeepsTheSameCardsOnAnyNumberOfJobs) {
    for (const std::string jobs : {"--jobs=1", "--jobs=8"}) {
        TempDir dir;
        mkdir((dir / "coll").c_str(), 0777);
        for (int i = 0; i < 400; ++i) {
            dir.write("coll/P" + std::to_string(1000 + i) + ".PI", small_picture());
        }
        const Args args = {"--gallery=gal", jobs, "--recursive", "coll"};
        ASSERT_EQ(run_kelvo(dir.path(), args).status, 0) << jobs;
        const Bytes catalogue = dir.read("gal/catalogue.jsonl");
        const std::vector<std::string> lines = lines_of(catalogue);
        ASSERT_EQ(lines.size(), 400u) << jobs;
        ASSERT_GT(catalogue.size(), 400'000u) << "a catalogue of several shares";
        const std::map<std::string, ino_t> pictures = pictures_of(dir);

        // A stale line of the last picture ahead of everything, and a
        // damaged line amid the rest.
        std::string stale = lines.back();
        replace_first(stale, "\"size\":", "\"size\":1");
        std::string damaged = stale + catalogue;
        const std::size_t middle = damaged.find(lines[200]);
        damaged.erase(middle + lines[200].size() - 2, 1);  // its last brace
        dir.write("gal/catalogue.jsonl", damaged);

        const RunResult again = run_kelvo(dir.path(), args);
        EXPECT_EQ(again.status, 0) << jobs << again.err;
        EXPECT_EQ(dir.read("gal/catalogue.jsonl"), catalogue) << jobs;
        const std::string redone = "/P1200.PI.png";
        std::size_t changed = 0;
        for (const auto& [name, inode] : pictures_of(dir)) {
            const bool is_redone = name.ends_with(redone);
            EXPECT_EQ(inode != pictures.at(name), is_redone) << jobs << ": " << name;
            changed += is_redone ? 1 : 0;
        }
        EXPECT_EQ(changed, 2u) << jobs;  // its picture and its thumbnail
    }
}

}  // namespace
}  // namespace kelvo::testing
