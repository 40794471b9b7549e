// Makes the Pi files the benchmark scripts run Kelvo over. It uses nothing
// but the standard library, so the files it writes do not depend on the code
// being measured.
//
//   kelvo_make_files many DIR COUNT [NAME_BYTES]
//       COUNT small Pi files in DIR (created if missing). Names are
//       "f0000001.pi" and so on; with NAME_BYTES they are padded with 'a'
//       in front of the number to exactly that many bytes, ".pi" included.
//   kelvo_make_files tree DIR FOLDERS COUNT
//       COUNT small Pi files spread over FOLDERS folders two levels deep
//       under DIR ("t0001/s0001/f0000001.pi" and so on), in equal shares.
//   kelvo_make_files big FILE BYTES
//       One Pi file of BYTES bytes whose picture data are pseudo-random, so
//       that nothing about it is sparse or compresses. Prints the header
//       size in bytes.
#include <cstdint>
#include <cstdio>   // fopen, fwrite, fclose, snprintf
#include <cstdlib>  // strtoull
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

// xorshift64*: fast, and the same bytes on every run.
class Noise {
public:
    explicit Noise(std::uint64_t seed) : state_(seed | 1) {}
    std::uint64_t next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1DULL;
    }
    void fill(std::vector<std::uint8_t>& bytes) {
        std::size_t i = 0;
        for (; i + 8 <= bytes.size(); i += 8) {
            std::uint64_t v = next();
            for (int k = 0; k < 8; ++k) bytes[i + static_cast<std::size_t>(k)] =
                static_cast<std::uint8_t>(v >> (8 * k));
        }
        for (; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(next());
    }

private:
    std::uint64_t state_;
};

void word_be(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

// A plain 16-colour header: user line, comment, hidden comment, 1:1 ratio,
// a start point as 5-byte machine information, 640x400, a grey palette.
std::vector<std::uint8_t> pi_header(const std::string& comment) {
    std::vector<std::uint8_t> out = {'P', 'i'};
    const std::string text = "User:bench\r\n" + comment;
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0x1A);
    const std::string hidden = "made for timing";
    out.insert(out.end(), hidden.begin(), hidden.end());
    out.push_back(0x00);
    out.push_back(0x00);  // mode
    out.push_back(1);     // ratio vertical
    out.push_back(1);     // ratio horizontal
    out.push_back(4);     // planes
    for (char c : std::string("BNCH")) out.push_back(static_cast<std::uint8_t>(c));
    word_be(out, 5);
    out.insert(out.end(), {0x01, 0x00, 0x10, 0x00, 0x20});
    word_be(out, 640);
    word_be(out, 400);
    for (unsigned i = 0; i < 16; ++i) {
        for (int c = 0; c < 3; ++c) out.push_back(static_cast<std::uint8_t>(i << 4));
    }
    return out;
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& head,
                const std::vector<std::uint8_t>& tail) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size() &&
              std::fwrite(tail.data(), 1, tail.size(), f) == tail.size();
    return std::fclose(f) == 0 && ok;
}

int make_many(const std::string& dir, std::uint64_t count, std::uint64_t name_bytes) {
    std::filesystem::create_directories(dir);
    Noise noise(count);
    std::vector<std::uint8_t> data(256);
    for (std::uint64_t i = 1; i <= count; ++i) {
        char number[32];
        std::snprintf(number, sizeof number, "%07llu", static_cast<unsigned long long>(i));
        std::string stem = std::string("f") + number;
        if (name_bytes > stem.size() + 3) stem.insert(0, name_bytes - stem.size() - 3, 'a');
        noise.fill(data);
        const std::string path = dir + "/" + stem + ".pi";
        if (!write_file(path, pi_header("bench file " + std::string(number)), data)) {
            std::cerr << "cannot write " << path << "\n";
            return 1;
        }
    }
    return 0;
}

int make_big(const std::string& path, std::uint64_t bytes) {
    const std::vector<std::uint8_t> head = pi_header("one large picture");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::cerr << "cannot write " << path << "\n";
        return 1;
    }
    bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
    Noise noise(bytes);
    std::vector<std::uint8_t> block(1 << 20);
    std::uint64_t left = bytes > head.size() ? bytes - head.size() : 0;
    while (ok && left > 0) {
        const std::size_t n = left < block.size() ? static_cast<std::size_t>(left) : block.size();
        block.resize(n);
        noise.fill(block);
        ok = std::fwrite(block.data(), 1, n, f) == n;
        left -= n;
    }
    if (std::fclose(f) != 0 || !ok) {
        std::cerr << "cannot write " << path << "\n";
        return 1;
    }
    std::cout << head.size() << "\n";
    return 0;
}

std::uint64_t number(const char* text) { return std::strtoull(text, nullptr, 0); }

}  // namespace

int make_tree(const std::string& dir, std::uint64_t folders, std::uint64_t count) {
    if (folders == 0) return 1;
    const std::uint64_t per_top = 100;
    char name[32];
    std::uint64_t made = 0;
    for (std::uint64_t f = 0; f < folders; ++f) {
        std::snprintf(name, sizeof name, "t%04llu/s%04llu", static_cast<unsigned long long>(f / per_top),
                      static_cast<unsigned long long>(f % per_top));
        const std::uint64_t share = count / folders + (f < count % folders ? 1 : 0);
        if (make_many(dir + "/" + name, share, 0) != 0) return 1;
        made += share;
    }
    return made == count ? 0 : 1;
}

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "many" && (argc == 4 || argc == 5)) {
        return make_many(argv[2], number(argv[3]), argc == 5 ? number(argv[4]) : 0);
    }
    if (what == "big" && argc == 4) return make_big(argv[2], number(argv[3]));
    if (what == "tree" && argc == 5) return make_tree(argv[2], number(argv[3]), number(argv[4]));
    std::cerr << "usage: kelvo_make_files many DIR COUNT [NAME_BYTES]\n"
                 "       kelvo_make_files tree DIR FOLDERS COUNT\n"
                 "       kelvo_make_files big FILE BYTES\n";
    return 2;
}
