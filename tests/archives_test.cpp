// Pictures inside archives: LZH files of header levels 0, 1 and 2 built from
// bytes, ZIP files written with Python's zipfile, archives inside archives,
// and every kind of damaged or hostile archive. Every case runs the built
// binary in a scratch directory and looks at what it printed, its status
// and the files around it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/stat.h>  // mkdir

#include <algorithm>  // count
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/archives.h"
#include "support/fixtures.h"
#include "support/picture_encoder.h"

namespace kelvo::testing {
namespace {

using json = nlohmann::json;
using Args = std::vector<std::string>;

// DOS times in LZH headers of levels 0 and 1 are local: the runs keep to UTC.
const RunOptions IN_UTC{.env = {{"TZ", "UTC"}}};
const RunOptions UTF8{.env = {{"KELVO_ENCODING", "utf-8"}, {"TZ", "UTC"}}};

// A Pi file whose comment is its own tag.
Bytes tagged(const std::string& tag) {
    PiFields f;
    f.comment = tag;
    return pi_file(f);
}

HeaderFields tagged_fields(const std::string& tag) {
    HeaderFields h;
    h.comment = tag;
    return h;
}

LzhMember member(const Bytes& name, const Bytes& data, int level = 0) {
    LzhMember m;
    m.name = name;
    m.data = data;
    m.level = level;
    return m;
}

std::vector<json> json_lines(const Bytes& out) {
    std::vector<json> objects;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) objects.push_back(json::parse(line));
    return objects;
}

std::string hex(const Bytes& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out += digits[static_cast<unsigned char>(c) >> 4];
        out += digits[static_cast<unsigned char>(c) & 15];
    }
    return out;
}

// A ZIP member for make_zip(): the name's bytes, flagged UTF-8 or not, the
// data stored or deflated, and marked encrypted where asked.
struct ZipMember {
    Bytes name;
    Bytes data;
    bool utf8_flag = false;
    bool deflated = false;
    bool encrypted = false;
};

// Python's zipfile writes the archive; a name not flagged UTF-8 keeps its
// bytes as given, and an encrypted member has the flag set in both its
// headers (its data stay as they are, which no reader can take for plain).
constexpr const char* ZIP_WRITER = R"(
import sys, zipfile
class Raw(zipfile.ZipInfo):
    def _encodeFilenameFlags(self):
        return self.raw, self.flag_bits
out = sys.argv[1]
specs = [s.split(':') for s in sys.argv[2:]]
with zipfile.ZipFile(out, 'w') as z:
    for kind, name_hex, data_hex in specs:
        name = bytes.fromhex(name_hex)
        if 'u' in kind:
            info = zipfile.ZipInfo(name.decode('utf-8'))
        else:
            info = Raw(name.decode('latin-1'))
            info.raw = name
        info.compress_type = zipfile.ZIP_DEFLATED if 'd' in kind else zipfile.ZIP_STORED
        info.date_time = (1995, 5, 6, 7, 8, 10)
        z.writestr(info, bytes.fromhex(data_hex))
data = bytearray(open(out, 'rb').read())
central = [i for i in range(len(data) - 3) if data[i:i+4] == b'PK\x01\x02']
with zipfile.ZipFile(out) as z:
    for index, (kind, _, _) in enumerate(specs):
        if 'e' in kind:
            data[z.infolist()[index].header_offset + 6] |= 1
            data[central[index] + 8] |= 1
open(out, 'wb').write(data)
)";

void make_zip(const TempDir& dir, const std::string& name, const std::vector<ZipMember>& members) {
    Args args{"python3", "-c", ZIP_WRITER, dir / name};
    for (const ZipMember& m : members) {
        std::string kind = "s";
        if (m.utf8_flag) kind += 'u';
        if (m.deflated) kind += 'd';
        if (m.encrypted) kind += 'e';
        args.push_back(kind + ":" + hex(m.name) + ":" + hex(m.data));
    }
    const ProgramResult made = run_program(args, dir.path());
    ASSERT_EQ(made.status, 0) << made.output;
}

// ------------------------------------------------------------------ names

// Members of every LZH header level, Shift-JIS names among them: --json
// names the archive as "path" and the member apart, with its exact bytes,
// its size and its time from the archive.
TEST(ArchiveMembers, LzhOfEveryLevelWithShiftJisNames) {
    for (const int level : {0, 1, 2}) {
        SCOPED_TRACE(level);
        TempDir dir;
        const Bytes flower = sjis("花.PI");
        dir.write("coll.lzh", lzh_archive({member(flower, tagged("one"), level),
                                           member("README.DOC", "text", level),
                                           member("TWO.PI", tagged("two"), level)}));
        const RunResult r = run_kelvo(dir.path(), {"--json", "--literal", "coll.lzh"}, IN_UTC);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        const std::vector<json> lines = json_lines(r.out);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0]["path"], "coll.lzh");
        EXPECT_TRUE(lines[0]["path_hex"].is_null());
        EXPECT_EQ(lines[0]["member"], "花.PI");
        EXPECT_EQ(lines[0]["member_hex"], hex(flower));
        EXPECT_EQ(lines[0]["size"], tagged("one").size());
        EXPECT_EQ(lines[0]["mtime"], "1993-10-01T00:00:00.000000000Z");
        EXPECT_EQ(lines[0]["comment"], "one");
        EXPECT_EQ(lines[1]["member"], "TWO.PI");
        EXPECT_TRUE(lines[1]["member_hex"].is_null());
        EXPECT_EQ(lines[1]["comment"], "two");

        // The detailed listing names each member ARCHIVE/MEMBER, in the
        // default Shift-JIS bytes and in UTF-8.
        const RunResult listed = run_kelvo(dir.path(), {"-l", "--literal", "coll.lzh"}, IN_UTC);
        EXPECT_EQ(listed.status, 0);
        EXPECT_EQ(listed.out, detail_block("[FILE]", "coll.lzh/" + flower, tagged_fields("one")) +
                                  detail_block("[FILE]", "coll.lzh/TWO.PI", tagged_fields("two")));
        const RunResult in_utf8 = run_kelvo(dir.path(), {"-l", "--literal", "coll.lzh"}, UTF8);
        EXPECT_EQ(in_utf8.out, utf8(listed.out));
    }
}

// ZIP names flagged UTF-8 are UTF-8; those of the old tools are Shift-JIS
// bytes. Both show as the run's encoding wants; stored and deflated members
// are checked alike.
TEST(ArchiveMembers, ZipNamesWithAndWithoutTheUtf8Flag) {
    TempDir dir;
    const Dots dots = make_dots(16, 4, 16, [](std::uint32_t x, std::uint32_t y) {
        return static_cast<std::uint8_t>((x + y * 3) % 16);
    });
    const Bytes picture = pi_picture_file({}, dots);
    make_zip(dir, "mixed.zip",
             {{"夏.pi", picture, true, true}, {sjis("花.PI"), picture, false, false}});
    const RunResult checked = run_kelvo(dir.path(), {"--check", "--literal", "mixed.zip"}, UTF8);
    EXPECT_EQ(checked.status, 0);
    EXPECT_EQ(checked.out, "mixed.zip/夏.pi : 完全です      4/4行\n"
                           "mixed.zip/花.PI : 完全です      4/4行\n");

    const RunResult sjis_side = run_kelvo(dir.path(), {"--check", "--literal", "mixed.zip"});
    EXPECT_EQ(sjis_side.out, sjis(checked.out));

    const RunResult listed = run_kelvo(dir.path(), {"--json", "--literal", "mixed.zip"});
    const std::vector<json> lines = json_lines(listed.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["member"], "夏.pi");
    EXPECT_TRUE(lines[0]["member_hex"].is_null());
    EXPECT_EQ(lines[1]["member"], "花.PI");
    EXPECT_EQ(lines[1]["member_hex"], hex(sjis("花.PI")));
    EXPECT_EQ(lines[1]["mtime"], "1995-05-06T07:08:10.000000000Z");
}

// What else libarchive reads is walked alike: tar, compressed or not,
// whatever the file is called.
TEST(ArchiveMembers, TarArchivesCompressedOrNot) {
    constexpr const char* TAR_WRITER = R"(
import io, sys, tarfile
out, mode, name, data = sys.argv[1], sys.argv[2], sys.argv[3], bytes.fromhex(sys.argv[4])
with tarfile.open(out, mode) as t:
    info = tarfile.TarInfo(name)
    info.size = len(data)
    info.mtime = 800000000
    t.addfile(info, io.BytesIO(data))
)";
    for (const std::string mode : {"w", "w:gz", "w:bz2", "w:xz"}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        const ProgramResult made = run_program(
            {"python3", "-c", TAR_WRITER, dir / "pics.dat", mode, "IN/A.PI", hex(tagged("a"))}, dir.path());
        ASSERT_EQ(made.status, 0) << made.output;
        const RunResult r = run_kelvo(dir.path(), {"--json", "--literal", "pics.dat"});
        EXPECT_EQ(r.status, 0);
        const std::vector<json> lines = json_lines(r.out);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0]["path"], "pics.dat");
        EXPECT_EQ(lines[0]["member"], "IN/A.PI");
        EXPECT_EQ(lines[0]["mtime"], "1995-05-09T06:13:20.000000000Z");
        EXPECT_EQ(lines[0]["comment"], "a");
    }
}

// The other formats, as libarchive's own bsdtar writes them: each member is
// checked as a file would be.
TEST(ArchiveMembers, SevenZipIsoAndCpioAsBsdtarWritesThem) {
    const Dots dots = make_dots(8, 2, 16, [](std::uint32_t x, std::uint32_t) {
        return static_cast<std::uint8_t>(x);
    });
    for (const std::string format : {"7zip", "iso9660", "cpio", "pax", "zip"}) {
        SCOPED_TRACE(format);
        TempDir dir;
        dir.write("A.PI", pi_picture_file({}, dots));
        const ProgramResult made =
            run_program({"bsdtar", "--format", format, "-cf", "pics.bin", "A.PI"}, dir.path());
        ASSERT_EQ(made.status, 0) << made.output;
        const RunResult r = run_kelvo(dir.path(), {"--check", "--literal", "pics.bin"}, UTF8);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "pics.bin/A.PI : 完全です      2/2行\n");
    }
}

// A folder walked with --recursive takes archives by their content, whatever
// their names, among its Pi files and in their place; the name of a
// self-extracting file or a transfer header before the first LZH header does
// not hide it. --no-archives takes none.
TEST(ArchiveMembers, RecursiveWalksArchivesByTheirContent) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "coll").c_str(), 0755), 0);
    const Bytes inner = lzh_archive({member("IN.PI", tagged("in"))});
    dir.write("coll/A.PI", tagged("a"));
    dir.write("coll/B.LZH", inner);
    dir.write("coll/C.DAT", Bytes(128, '\x1a') + inner);  // a 128-byte transfer header
    dir.write("coll/D.TXT", "no archive\n");
    dir.write("coll/E.BIN", Bytes(70 * 1024, '\0') + inner);  // beyond where LHA tools look
    const RunResult r = run_kelvo(dir.path(), {"--json", "--recursive", "coll"});
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> found;
    for (const json& line : json_lines(r.out)) {
        found.push_back(line["path"].get<std::string>() +
                        (line.contains("member") ? "|" + line["member"].get<std::string>() : ""));
    }
    EXPECT_EQ(found, (std::vector<std::string>{"coll/A.PI", "coll/B.LZH|IN.PI", "coll/C.DAT|IN.PI"}));

    const RunResult plain = run_kelvo(dir.path(), {"--json", "--recursive", "--no-archives", "coll"});
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(json_lines(plain.out).size(), 1u);

    // An archive named beside the folder is walked too; with --no-archives
    // it is a file like any other.
    const RunResult named = run_kelvo(dir.path(), {"--json", "--recursive", "coll/B.LZH", "coll/C.DAT"});
    EXPECT_EQ(named.status, 0);
    const std::vector<json> lines = json_lines(named.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["path"], "coll/B.LZH");
    EXPECT_EQ(lines[1]["path"], "coll/C.DAT");
    EXPECT_EQ(lines[1]["member"], "IN.PI");
    const RunResult as_file = run_kelvo(dir.path(), {"--json", "--literal", "--no-archives", "coll/B.LZH"});
    EXPECT_EQ(json_lines(as_file.out).at(0)["read_end"], "not_pi");
    EXPECT_FALSE(json_lines(as_file.out).at(0).contains("member"));
}

// Archives inside archives are walked to four deep; the next one is
// reported, the pictures beside it are still listed, and so is the file
// named behind the archive.
TEST(ArchiveMembers, NestedArchivesToFourDeep) {
    TempDir dir;
    Bytes archive = lzh_archive({member("D6.PI", tagged("6"))});
    for (int depth = 5; depth >= 1; --depth) {
        const std::string d = std::to_string(depth);
        archive = lzh_archive({member("D" + d + ".PI", tagged(d)), member("N" + d + ".LZH", archive)});
    }
    make_zip(dir, "outer.zip", {{"nest.lzh", archive}});
    dir.write("after.pi", tagged("after"));
    const RunResult r =
        run_kelvo(dir.path(), {"--check", "--literal", "outer.zip", "after.pi"}, UTF8);
    EXPECT_EQ(r.status, 1);
    // Plain test files hold no picture data, and are listed as damaged.
    const std::string cut = "壊れています  0/400行  データがオフセット " +
                            std::to_string(tagged("1").size()) + " で終わる\n";
    // The name column as wide as the longest path; the message apart.
    const auto line = [](const std::string& path) {
        return path + std::string(std::string("outer.zip/nest.lzh/N1.LZH/N2.LZH/D3.PI").size() -
                                      path.size(), ' ') + " : ";
    };
    EXPECT_EQ(r.out, line("outer.zip/nest.lzh/D1.PI") + cut +
                         line("outer.zip/nest.lzh/N1.LZH/D2.PI") + cut +
                         line("outer.zip/nest.lzh/N1.LZH/N2.LZH/D3.PI") + cut + line("after.pi") +
                         "壊れています  0/400行  データがオフセット " +
                         std::to_string(tagged("after").size()) + " で終わる\n");
    EXPECT_EQ(r.err, "outer.zip/nest.lzh/N1.LZH/N2.LZH/N3.LZH : 書庫の入れ子が深すぎるので飛ばします\n");
}

// A member whose picture ends early is damaged, as a file would be.
TEST(ArchiveMembers, ATruncatedPiMemberIsDamaged) {
    TempDir dir;
    const Dots dots = make_dots(32, 20, 16, [](std::uint32_t x, std::uint32_t y) {
        return static_cast<std::uint8_t>((x * 7 + y * y * 3 + (x ^ y) * 5) % 16);
    });
    const Bytes whole = pi_picture_file({}, dots);
    const Bytes cut = whole.substr(0, whole.size() - 40);
    dir.write("pics.lzh", lzh_archive({member("CUT.PI", cut, 2), member("WHOLE.PI", whole, 1)}));
    const RunResult r = run_kelvo(dir.path(), {"--check", "--literal", "pics.lzh"}, UTF8);
    EXPECT_EQ(r.status, 1);
    // The name column as wide as the longer path.
    const std::string first = "pics.lzh/CUT.PI   : 壊れています  ";
    ASSERT_EQ(r.out.substr(0, first.size()), first) << r.out;
    EXPECT_NE(r.out.find("\npics.lzh/WHOLE.PI : 完全です      20/20行\n"), std::string::npos) << r.out;
}

// --png puts a member under a folder named for its archive (its path below
// the folder argument of a walk), the member's own folders kept, so that
// members of one name in two archives get a PNG each, the same bytes as
// the picture's PNG as a file.
TEST(ArchiveMembers, APngOfAMemberLiesInAFolderNamedForItsArchive) {
    TempDir dir;
    const Dots dots = make_dots(32, 20, 16, [](std::uint32_t x, std::uint32_t y) {
        return static_cast<std::uint8_t>((x * 3 + y * 5) % 16);
    });
    const Bytes picture = pi_picture_file({}, dots);
    ASSERT_EQ(::mkdir((dir / "old").c_str(), 0755), 0);
    dir.write("old/one.lzh", lzh_archive({member("A.PI", picture, 2)}));
    make_zip(dir, "old/two.zip", {{"in/A.PI", picture}});
    dir.write("A.PI", picture);
    ASSERT_EQ(run_kelvo(dir.path(), {"--png=plain", "--literal", "A.PI"}).status, 0);
    const Bytes png = dir.read("plain/A.png");

    const struct {
        Args args;
        std::vector<std::string> pngs;
    } cases[] = {
        {{"--png=out", "--literal", "old/one.lzh", "old/two.zip"},
         {"out/one.lzh/A.png", "out/two.zip/in/A.png"}},
        {{"--png=out", "--recursive", "old"}, {"out/one.lzh/A.png", "out/two.zip/in/A.png"}},
        {{"--png=out", "--recursive", "."},
         {"out/A.png", "out/old/one.lzh/A.png", "out/old/two.zip/in/A.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const RunResult r = run_kelvo(dir.path(), c.args, UTF8);
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::string> written;
        for (const auto& [name, bytes] : dir.snapshot()) {
            if (!name.starts_with("out/") || bytes == "<dir>") continue;
            written.push_back(name);
            EXPECT_EQ(bytes, png) << name;
        }
        EXPECT_EQ(written, c.pngs);
        ASSERT_EQ(run_program({"rm", "-rf", "out"}, dir.path()).status, 0);
    }
}

// A check reads no member beyond 4 MiB, whatever it claims: one larger is
// reported and passed over, and a listing still reads its header.
TEST(ArchiveMembers, AMemberLargerThanACheckReads) {
    TempDir dir;
    PiFields big;
    big.comment = "big";
    big.data = Bytes(4 * 1024 * 1024, '\0');
    dir.write("big.lzh", lzh_archive({member("BIG.PI", pi_file(big), 2), member("OK.PI", tagged("ok"))}));
    const RunResult checked = run_kelvo(dir.path(), {"--check", "--literal", "big.lzh"}, UTF8);
    EXPECT_EQ(checked.status, 1);
    EXPECT_EQ(checked.err, "big.lzh/BIG.PI : 書庫の中のファイルが大きすぎるので読みません\n");
    EXPECT_EQ(checked.out.substr(0, std::string("big.lzh/OK.PI : ").size()), "big.lzh/OK.PI : ")
        << checked.out;
    const RunResult listed = run_kelvo(dir.path(), {"--json", "--literal", "big.lzh"}, UTF8);
    EXPECT_EQ(listed.status, 0);
    const std::vector<json> lines = json_lines(listed.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["comment"], "big");
    EXPECT_EQ(lines[0]["size"], pi_file(big).size());
}

// ---------------------------------------------------------------- hostile

struct HostileCase {
    std::string label;
    std::function<void(const TempDir&)> make;  // writes "bad.lzh" or "bad.zip"
    std::string archive;
    std::string messages;  // standard error of a listing of it and of "after.pi"
    std::vector<std::string> rows;  // the paths its table lists, "after.pi" last
    int status = 1;
};

// The comment table of a collection: the name column as wide as its
// longest path; every test file's comment is its tag.
std::string comment_table(const std::vector<std::string>& paths) {
    std::size_t column = 8;
    for (const std::string& path : paths) column = std::max(column, path.size());
    std::string table = "FileName" + std::string(column - 8, ' ') + " UserName           Comment\n" +
                        std::string(column, '-') + " ------------------ " + std::string(49, '-') +
                        "\n";
    for (const std::string& path : paths) {
        const std::string tag = path == "after.pi" ? "after" : "ok";
        table += path + std::string(column - path.size(), ' ') + " " + std::string(18, ' ') + " " +
                 tag + "\n";
    }
    return table;
}

// Every damaged or hostile archive is reported, naming the archive and the
// member and saying why (libarchive's words where it is the one that
// found it); the run goes on to the next member where the archive allows
// and always to the next file.
TEST(ArchiveMembers, HostileArchivesAreReportedAndTheRunGoesOn) {
    const Bytes ok = tagged("ok");
    const LzhMember good = member("OK.PI", ok);
    const auto lzh = [](std::vector<LzhMember> members, std::function<void(Bytes&)> change = {}) {
        return [members, change](const TempDir& dir) {
            Bytes bytes = lzh_archive(members);
            if (change) change(bytes);
            dir.write("bad.lzh", bytes);
        };
    };
    LzhMember unknown = member("ODD.PI", ok);
    unknown.method = "-lh9-";
    LzhMember huge = member("HUGE.PI", ok, 2);
    huge.claimed_size = 0xFFFFFFFFu;
    const std::string after = "after.pi";
    const std::vector<std::string> ok_rows = {"bad.lzh/OK.PI", after};
    const std::vector<HostileCase> cases = {
        {"header sum", lzh({member("A.PI", ok), good}, [](Bytes& b) { b[1] ^= 0x55; }), "bad.lzh",
         "bad.lzh : 書庫を読めません (LHa header sum error)\n", {after}},
        {"data CRC", lzh({member("A.PI", ok), good}, [](Bytes& b) { b[40] ^= 1; }), "bad.lzh",
         "bad.lzh/A.PI : 書庫を読めません (LHa data CRC error)\n", ok_rows},
        {"truncated", lzh({member("A.PI", ok), good}, [](Bytes& b) { b.resize(b.size() - 40); }),
         "bad.lzh", "bad.lzh/OK.PI : 書庫を読めません (Truncated LHa file data)\n",
         {"bad.lzh/A.PI", after}},
        {"unknown method", lzh({good, unknown}), "bad.lzh",
         "bad.lzh : 書庫を読めません (Bad LHa file)\n", ok_rows},
        {"dot-dot", lzh({member("../UP.PI", ok), good}), "bad.lzh",
         "bad.lzh/../UP.PI : 書庫の中の名前が使えないので飛ばします\n", ok_rows},
        {"absolute", lzh({member("/ROOT.PI", ok, 2), good}), "bad.lzh",
         "bad.lzh//ROOT.PI : 書庫の中の名前が使えないので飛ばします\n", ok_rows},
        {"control", lzh({member("A\x1b[2J.PI", ok, 1), good}), "bad.lzh",
         "bad.lzh/A\\x1B[2J.PI : 書庫の中の名前が使えないので飛ばします\n", ok_rows},
        {"encoding", lzh({member("A\x81\x7f.PI", ok), good}), "bad.lzh",
         "bad.lzh/A\\x81\\x7F.PI : 書庫の中の名前が使えないので飛ばします\n", ok_rows},
        {"claims 4 GiB", lzh({huge, good}), "bad.lzh", "", {"bad.lzh/HUGE.PI", "bad.lzh/OK.PI", after},
         0},
        {"encrypted",
         [ok](const TempDir& dir) {
             make_zip(dir, "bad.zip", {{"SECRET.PI", ok, false, false, true}, {"OK.PI", ok}});
         },
         "bad.zip", "bad.zip/SECRET.PI : 書庫を読めません (Passphrase required for this entry)\n",
         {"bad.zip/OK.PI", after}},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        c.make(dir);
        dir.write("after.pi", tagged("after"));
        const RunResult r = run_kelvo(dir.path(), {"-d", "--literal", c.archive, "after.pi"}, UTF8);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, comment_table(c.rows));
        EXPECT_EQ(r.err, c.messages);
    }
}

// A bomb of archives inside archives costs a walk of their members to four
// deep, not of what they would unpack to: each archive at the fourth level
// says once that the ones inside it are too deep. One that holds more
// archives than a walk opens says so once, and the rest is passed over.
TEST(ArchiveMembers, ArchiveBombsAreWalkedOnlyAsFarAsTheLimits) {
    TempDir dir;
    Bytes archive = lzh_archive({member("LEAF.PI", tagged("leaf"))});
    for (int depth = 0; depth < 6; ++depth) {
        std::vector<LzhMember> copies;
        for (int i = 0; i < 4; ++i) copies.push_back(member("C" + std::to_string(i) + ".LZH", archive));
        archive = lzh_archive(copies);
    }
    dir.write("bomb.lzh", archive);
    const RunResult deep = run_kelvo(dir.path(), {"--json", "--literal", "bomb.lzh"}, UTF8);
    EXPECT_EQ(deep.status, 1);
    EXPECT_EQ(deep.out, "");
    EXPECT_EQ(std::count(deep.err.begin(), deep.err.end(), '\n'), 4 * 4 * 4);
    EXPECT_EQ(deep.err.substr(0, deep.err.find('\n') + 1),
              "bomb.lzh/C0.LZH/C0.LZH/C0.LZH/C0.LZH : 書庫の入れ子が深すぎるので飛ばします\n");

    std::vector<LzhMember> many;
    const Bytes one = lzh_archive({member("P.PI", tagged("p"))});
    for (std::size_t i = 0; i < 1030; ++i) many.push_back(member("M" + std::to_string(i) + ".LZH", one));
    dir.write("many.lzh", lzh_archive(many));
    const RunResult wide = run_kelvo(dir.path(), {"--json", "--literal", "many.lzh"}, UTF8);
    EXPECT_EQ(wide.status, 1);
    EXPECT_EQ(json_lines(wide.out).size(), 1024u);
    EXPECT_EQ(wide.err, "many.lzh : 書庫の中の書庫が多すぎるので、残りを飛ばします\n");
}

// ------------------------------------------------------------- read only

// An edit, "-r" or "-p" of a member is refused before anything is written,
// naming the member; the file beside the archive is still edited, and the
// folder holds nothing new.
TEST(ArchiveMembers, EditsOfAMemberAreRefused) {
    const std::vector<Args> edits = {{"-z0", "-uX"}, {"-r"}, {"-z0", "-p-"}};
    for (const Args& edit : edits) {
        SCOPED_TRACE(edit.front());
        TempDir dir;
        dir.write("pics.lzh", lzh_archive({member("A.PI", tagged("a"))}));
        dir.write("B.PI", tagged("b"));
        const auto before = dir.snapshot();
        Args args = edit;
        for (const std::string a : {"--literal", "pics.lzh"}) args.push_back(a);
        const RunResult r = run_kelvo(dir.path(), args, UTF8);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "pics.lzh/A.PI : 書庫は読み出し専用なので変更しません\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(dir.snapshot(), before);
    }
    TempDir dir;
    dir.write("pics.lzh", lzh_archive({member("A.PI", tagged("a"))}));
    dir.write("B.PI", tagged("b"));
    const RunResult r = run_kelvo(dir.path(), {"-z0", "-b", "-uX", "--literal", "pics.lzh", "B.PI"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(dir.read("pics.lzh"), lzh_archive({member("A.PI", tagged("a"))}));
    EXPECT_NE(dir.read("B.PI").find("User:X\r\n"), Bytes::npos);
}

// A catalogue made from the --json lines of members names them, and is
// refused line by line before anything is written.
TEST(ArchiveMembers, ACatalogueOfMembersIsRefused) {
    TempDir dir;
    const Bytes archive = lzh_archive({member(sjis("花.PI"), tagged("a")), member("B.PI", tagged("b"))});
    dir.write("pics.lzh", archive);
    const RunResult listed = run_kelvo(dir.path(), {"--json", "--literal", "pics.lzh"});
    ASSERT_EQ(listed.status, 0);
    Bytes catalogue;
    for (json line : json_lines(listed.out)) {
        line["comment"] = "changed";
        catalogue += line.dump() + "\n";
    }
    dir.write("c.jsonl", catalogue);
    const auto before = dir.snapshot();
    for (const Args& args : {Args{"--apply=c.jsonl"}, Args{"--apply=c.jsonl", "--dry-run"}}) {
        const RunResult r = run_kelvo(dir.path(), args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  "kelvo: c.jsonl, line 1: member_hex: pics.lzh/花.PI is inside an archive, and "
                  "archives are read only\n"
                  "kelvo: c.jsonl, line 2: member: pics.lzh/B.PI is inside an archive, and "
                  "archives are read only\n");
        EXPECT_EQ(dir.snapshot(), before);
    }
}

// Nothing of an archive is ever unpacked: a check of its pictures opens the
// archive alone, writes nothing beside it and no temporary file.
TEST(ArchiveMembers, NothingIsWrittenToDisk) {
    TempDir dir;
    TempDir temporary;
    ASSERT_EQ(::mkdir((dir / "coll").c_str(), 0755), 0);
    const Bytes inner = lzh_archive({member("IN.PI", tagged("in"))});
    dir.write("coll/pics.lzh", lzh_archive({member("A.PI", tagged("a")), member("I.LZH", inner)}));
    const auto before = dir.snapshot();
    RunOptions options = UTF8;
    options.env.push_back({"TMPDIR", temporary.path()});
    options.open_log = temporary / "opened";
    const RunResult r = run_kelvo(dir.path(), {"--check", "--recursive", "coll"}, options);
    EXPECT_EQ(r.status, 1);  // the test files hold no picture data
    EXPECT_NE(r.out.find("coll/pics.lzh/I.LZH/IN.PI : "), std::string::npos) << r.out;
    EXPECT_EQ(dir.snapshot(), before);
    auto left = temporary.snapshot();
    EXPECT_EQ(left.size(), 1u);  // the open log alone
    std::string opened = left["opened"];
    EXPECT_NE(opened.find("coll/pics.lzh\n"), std::string::npos) << opened;
    EXPECT_EQ(opened.find("IN.PI"), std::string::npos) << opened;
    EXPECT_EQ(opened.find("A.PI"), std::string::npos) << opened;
}

// ---------------------------------------------------------------- loading

// The test files' comments are "ok" (and "after"), as comment_table() has them.
// The run with the dynamic loader telling which libraries it loads (on
// standard error, beside Kelvo's messages).
RunOptions loader_told(RunOptions options = UTF8) {
    options.env.push_back({"LD_DEBUG", "files"});
    return options;
}

bool loaded(const RunResult& r, const std::string& library) {
    return r.err.find("file=" + library) != std::string::npos;
}

// libarchive is loaded when a file may be an archive and not before: not for
// the version, nor for a listing of Pi files, by pattern, by name or in a
// tree. A file that may be an archive loads it, and its members are listed.
TEST(ArchiveMembers, LibarchiveIsLoadedOnlyWhenAFileMayBeAnArchive) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "tree").c_str(), 0755), 0);
    dir.write("a.pi", tagged("ok"));
    dir.write("tree/b.pi", tagged("ok"));
    const std::vector<Args> without = {
        {"--version"}, {"-d", "a"}, {"-d", "--literal", "a.pi"}, {"-d", "--recursive", "tree"}};
    for (const Args& args : without) {
        SCOPED_TRACE(args.back());
        const RunResult r = run_kelvo(dir.path(), args, loader_told());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(loaded(r, "libc.so.6")) << r.err;  // the loader did tell
        EXPECT_FALSE(loaded(r, "libarchive.so.13")) << r.err;
    }
    dir.write("tree/pics.lzh", lzh_archive({member("C.PI", tagged("ok"))}));
    const RunResult r = run_kelvo(dir.path(), {"-d", "--recursive", "tree"}, loader_told());
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(loaded(r, "libarchive.so.13")) << r.err;
    EXPECT_EQ(r.out, comment_table({"tree/b.pi", "tree/pics.lzh/C.PI"}));
}

// Where libarchive cannot be had (KELVO_LIBARCHIVE names the file loaded
// instead of it), each file taken for an archive is reported once with the
// loader's reason, and the run goes on with the next file.
TEST(ArchiveMembers, AMissingLibarchiveIsReportedForEachArchive) {
    TempDir dir;
    dir.write("one.lzh", lzh_archive({member("A.PI", tagged("ok"))}));
    dir.write("two.lzh", lzh_archive({member("B.PI", tagged("ok"))}));
    dir.write("after.pi", tagged("after"));
    const Args args = {"-d", "--literal", "one.lzh", "after.pi", "two.lzh"};

    RunOptions missing = IN_UTC;
    missing.env.push_back({"KELVO_LIBARCHIVE", dir / "no-such-libarchive.so"});
    const RunResult gone = run_kelvo(dir.path(), args, missing);
    EXPECT_EQ(gone.status, 1);
    EXPECT_EQ(gone.out, comment_table({"after.pi"}));
    const std::string reason = dir / "no-such-libarchive.so" +
                               ": cannot open shared object file: No such file or directory";
    EXPECT_EQ(gone.err, sjis("one.lzh : 書庫を読めません (") + reason + ")\n" +
                            sjis("two.lzh : 書庫を読めません (") + reason + ")\n");

    // A library that is no libarchive: the first function it lacks is named.
    RunOptions other = IN_UTC;
    other.env.push_back({"KELVO_LIBARCHIVE", "libz.so.1"});
    const RunResult wrong = run_kelvo(dir.path(), args, other);
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.out, comment_table({"after.pi"}));
    EXPECT_EQ(wrong.err.rfind(sjis("one.lzh : 書庫を読めません ("), 0), 0u) << wrong.err;
    EXPECT_NE(wrong.err.find("undefined symbol: archive_read_new)\ntwo.lzh : "), std::string::npos)
        << wrong.err;

    // Named as the library it is, it reads both archives.
    RunOptions named = IN_UTC;
    named.env.push_back({"KELVO_LIBARCHIVE", "libarchive.so.13"});
    const RunResult found = run_kelvo(dir.path(), args, named);
    EXPECT_EQ(found.status, 0);
    EXPECT_EQ(found.err, "");
    EXPECT_EQ(found.out, comment_table({"one.lzh/A.PI", "after.pi", "two.lzh/B.PI"}));
}

}  // namespace
}  // namespace kelvo::testing
