// Arbitrary bytes as what a gallery reads and scales. The first six bytes
// give a picture's width, height (1 to 256 each) and dot ratio, the bytes
// behind them its dots and, after the dots, the rows decoded: its thumbnail
// must fit in 256 dots a side, hold only dots of the picture and stop where
// its rows stop. All of the bytes are also read as the catalogue of an
// earlier run: every card kept ends its line, and the kept lines read again
// give the same cards. Each line is also read by nlohmann/json as a check of
// the catalogue's reader: both find it whole JSON with an object at its top
// (nlohmann/json's reading held to the same 1,024 levels), or neither, and
// both read the same first value of each member sought.
#include <algorithm>  // copy_n, min
#include <array>
#include <cstdint>
#include <cstdio>   // fprintf
#include <cstdlib>  // abort
#include <span>
#include <string>
#include <string_view>
#include <utility>  // exchange
#include <vector>

#include <nlohmann/json.hpp>

#include "gallery/catalogue.h"
#include "gallery/json_members.h"
#include "gallery/thumbnail.h"

namespace {

using namespace kelvo;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "gallery_fuzz: %s\n", what);
    std::abort();
}

void scale(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 6) return;
    formats::PictureFormat format;
    format.width = bytes[0] + 1u;
    format.height = bytes[1] + 1u;
    format.ratio_v = bytes[2];
    format.ratio_h = bytes[3];
    format.colors = (bytes[4] & 1) != 0 ? 256 : 16;
    gallery::DotImage image = gallery::blank_image(format);
    const std::span<const std::uint8_t> dots = bytes.subspan(6);
    std::copy_n(dots.begin(), std::min(dots.size(), image.dots.size()), image.dots.begin());
    image.rows = std::min<std::uint32_t>(bytes[5], format.height);
    const gallery::DotImage small = gallery::thumbnail_of(image);
    const gallery::Size size = gallery::thumbnail_size(format);
    if (small.format.width != size.width || small.format.height != size.height) fail("size");
    if (size.width == 0 || size.height == 0 || size.width > 256 || size.height > 256)
        fail("bounds");
    if (small.dots.size() != std::size_t{size.width} * size.height) fail("dots");
    if (small.rows > size.height || (image.rows == format.height && small.rows != size.height)) {
        fail("rows");
    }
    std::array<bool, 256> present{};
    for (const std::uint8_t dot : image.dots) present[dot] = true;
    // A damaged 256-colour picture's thumbnail draws its missing rows in a
    // colour of their own, which stands for no dot.
    if (small.transparent && (format.colors != 256 || image.rows == format.height)) {
        fail("a colour for no dot where every colour is a dot's");
    }
    for (std::size_t i = 0; i < std::size_t{small.rows} * size.width; ++i) {
        if (small.transparent && small.dots[i] == *small.transparent) continue;
        if (!present[small.dots[i]]) fail("a dot the picture does not have");
    }
}

void read_catalogue(std::string_view text) {
    const auto cards = gallery::read_cards(text);
    std::string again;
    for (const auto& [name, card] : cards) {
        if (!card.line.ends_with('\n')) fail("a card line without its end");
        again += card.line;
    }
    const auto reread = gallery::read_cards(again);
    if (reread.size() != cards.size()) fail("the kept lines give other cards");
    for (const auto& [name, card] : cards) {
        const auto found = reread.find(name);
        if (found == reread.end() || found->second.line != card.line ||
            found->second.size != card.size || found->second.picture != card.picture) {
            fail("a kept line read again differs");
        }
    }
}

// Members sought at the top, in an object member and in an array member.
enum Sought : int { PATH, SIZE, GALLERY, PNG, EXTRA, SOUGHT_COUNT };
constexpr std::array<gallery::SoughtMember, SOUGHT_COUNT> SOUGHT = {{
    {"path"},
    {"size", gallery::MemberKind::count},
    {"gallery", gallery::MemberKind::object},
    {"png", gallery::MemberKind::text, GALLERY},
    {"extra", gallery::MemberKind::object},
}};
constexpr int NOBODY = -2;

// nlohmann/json's events, kept as the catalogue's reader keeps them.
class Oracle : public nlohmann::json_sax<nlohmann::json> {
public:
    std::array<gallery::FoundMember, SOUGHT_COUNT> found;
    bool top_is_object = false;

    bool null() override { return take() || true; }
    bool boolean(bool) override { return take() || true; }
    bool number_integer(number_integer_t) override { return take() || true; }
    bool number_unsigned(number_unsigned_t value) override {
        if (const int member = take(); is(member, gallery::MemberKind::count)) {
            at(member).found = true;
            at(member).count = value;
        }
        return true;
    }
    bool number_float(number_float_t, const string_t&) override { return take() || true; }
    bool string(string_t& value) override {
        if (const int member = take(); is(member, gallery::MemberKind::text)) {
            at(member).found = true;
            at(member).text = value;
        }
        return true;
    }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override {
        if (open_.empty()) top_is_object = true;
        const int member = take();
        open_.push_back({open_.empty()
                             ? gallery::TOP_OBJECT
                             : (is(member, gallery::MemberKind::object) ? member : NOBODY),
                         member});
        return open_.size() <= 1024;
    }
    bool key(string_t& key) override {
        pending_ = NOBODY;
        for (std::size_t i = 0; i < SOUGHT.size(); ++i) {
            if (SOUGHT[i].within != open_.back().holder || SOUGHT[i].key != key) continue;
            if (!found[i].seen) pending_ = static_cast<int>(i);
            found[i].seen = true;
            break;
        }
        return true;
    }
    bool end_object() override {
        if (is(open_.back().member, gallery::MemberKind::object)) {
            at(open_.back().member).found = true;
        }
        open_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override {
        open_.push_back({NOBODY, take()});
        return open_.size() <= 1024;
    }
    bool end_array() override {
        open_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    struct Open {
        int holder;  // whose members are sought in it
        int member;  // the member sought that it is, or NOBODY
    };
    std::vector<Open> open_;
    int pending_ = NOBODY;  // the member whose value comes next

    int take() { return std::exchange(pending_, NOBODY); }
    gallery::FoundMember& at(int member) { return found[static_cast<std::size_t>(member)]; }
    static bool is(int member, gallery::MemberKind kind) {
        return member >= 0 && SOUGHT[static_cast<std::size_t>(member)].kind == kind;
    }
};

void compare_readers(std::string_view text) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view whole =
            text.substr(0, end == std::string_view::npos ? end : end + 1);
        text.remove_prefix(whole.size());
        // nlohmann/json passes over a byte order mark at the start.
        if (whole.starts_with("\xEF\xBB\xBF")) continue;
        std::array<gallery::FoundMember, SOUGHT_COUNT> found;
        const bool read = gallery::read_json_members(whole, SOUGHT, found);
        // nlohmann/json takes a zero byte for the end of its input; no JSON
        // text holds one as it is.
        Oracle oracle;
        const bool accepted = whole.find('\0') == std::string_view::npos &&
                              nlohmann::json::sax_parse(whole.begin(), whole.end(), &oracle) &&
                              oracle.top_is_object;
        if (read != accepted) fail(read ? "a line nlohmann/json refuses" : "a whole line refused");
        if (!read) continue;
        for (std::size_t i = 0; i < found.size(); ++i) {
            if (found[i].found != oracle.found[i].found || found[i].text != oracle.found[i].text ||
                found[i].count != oracle.found[i].count) {
                fail("a member read otherwise than nlohmann/json reads it");
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    scale(bytes);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    read_catalogue(text);
    compare_readers(text);
    return 0;
}
