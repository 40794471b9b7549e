#include "gallery/catalogue.h"

#include <algorithm>  // clamp
#include <array>
#include <chrono>
#include <numeric>  // gcd

#include "gallery/json_members.h"
#include "platform/ordered_pool.h"
#include "report/json.h"

namespace kelvo::gallery {

namespace {

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

bool url_safe(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

// The parts of a path between its slashes, empty ones and "." dropped.
std::vector<std::string_view> parts_of(std::string_view path) {
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        if (!part.empty() && part != ".") parts.push_back(part);
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return parts;
}

void add_number(std::string& out, std::string_view key, std::uint64_t value) {
    out += '"';
    out += key;
    out += "\":";
    out += std::to_string(value);
    out += ',';
}

void add_text(std::string& out, std::string_view key, std::string_view value) {
    out += '"';
    out += key;
    out += "\":";
    report::append_json_string(out, value);
    out += ',';
}

void add_palette(std::string& out, const std::vector<std::uint8_t>& palette) {
    out += "\"palette\":[";
    for (std::size_t i = 0; i + 3 <= palette.size(); i += 3) {
        if (i != 0) out += ',';
        out += "\"#";
        for (std::size_t c = 0; c < 3; ++c) {
            out += HEX_DIGITS[palette[i + c] >> 4] | 0x20;  // lower case, as --json writes colours
            out += HEX_DIGITS[palette[i + c] & 0x0F] | 0x20;
        }
        out += '"';
    }
    out += ']';
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The name's bytes: "path_hex" where the line has it, else "path".
std::string name_of(std::string_view path, std::string_view hex) {
    if (hex.empty()) return std::string(path);
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int high = hex_value(hex[i]), low = hex_value(hex[i + 1]);
        if (high < 0 || low < 0) return {};
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

// The members of a card line that the next run goes by.
enum Sought : std::size_t {
    PATH,
    PATH_HEX,
    MEMBER,
    MEMBER_HEX,
    SIZE,
    MTIME,
    PICTURE,
    STATUS,
    GALLERY,
    PNG,
    THUMBNAIL,
    SOUGHT_COUNT
};

constexpr std::array<SoughtMember, SOUGHT_COUNT> CARD_MEMBERS = {{
    {"path"},
    {"path_hex"},
    {"member"},
    {"member_hex"},
    {"size", MemberKind::count},
    {"mtime"},
    {"picture", MemberKind::object},
    {"status", MemberKind::text, PICTURE},
    {"gallery", MemberKind::object},
    {"png", MemberKind::text, GALLERY},
    {"thumbnail", MemberKind::text, GALLERY},
}};

// A line that is whole JSON (catalogue.js hands it to the page as it
// stands) with a card, by the name of its file; nothing for any other.
std::optional<NamedCard> card_of(std::string_view line) {
    std::array<FoundMember, SOUGHT_COUNT> found;
    if (!line.ends_with('\n') || !read_json_members(line, CARD_MEMBERS, found) ||
        !found[GALLERY].found || !found[SIZE].found) {
        return std::nullopt;
    }
    KeptCard kept{line,
                  found[SIZE].count,
                  std::move(found[MTIME].text),
                  std::nullopt,
                  std::move(found[PNG].text),
                  std::move(found[THUMBNAIL].text),
                  found[STATUS].text == "whole"};
    kept.modified = parse_rfc3339(kept.mtime);
    // A member of an archive is known by the archive's name and its own.
    std::string name = name_of(found[PATH].text, found[PATH_HEX].text);
    const std::string member = name_of(found[MEMBER].text, found[MEMBER_HEX].text);
    if (!member.empty()) name.append("/").append(member);
    return std::pair{std::move(name), std::move(kept)};
}

using CardsFound = std::vector<NamedCard>;

// The cards of whole lines, in their order.
CardsFound cards_in(std::string_view lines, const CardsSeen& seen) {
    CardsFound found;
    std::string_view rest = lines;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end == std::string_view::npos ? end : end + 1);
        rest.remove_prefix(line.size());
        if (auto card = card_of(line)) found.push_back(std::move(*card));
    }
    if (seen) seen(found);
    return found;
}

// A thread reads at least this much of a catalogue: less would cost more
// to hand over than to read.
constexpr std::size_t SHARE_BYTES = 64 * 1024;

// A path's parts with ".." taking away the part before it.
std::vector<std::string_view> resolved_parts(std::string_view path) {
    std::vector<std::string_view> parts;
    for (const std::string_view part : parts_of(path)) {
        if (part != "..")
            parts.push_back(part);
        else if (!parts.empty())
            parts.pop_back();
    }
    return parts;
}

}  // namespace

// Part by part as parts_of() gives them, without a list of them: a re-run
// names every file's pictures.
std::string picture_name(std::string_view path) {
    std::string name;
    name.reserve(path.size() + 4);
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        if (!part.empty() && part != ".") {
            if (!name.empty()) name += '/';
            name += part == ".." ? std::string_view("%2E%2E") : part;
        }
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return name.append(".png");
}

std::string url_of(std::string_view name) {
    std::string url;
    url.reserve(name.size());
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (url_safe(byte)) {
            url += c;
        } else {
            url += '%';
            url += HEX_DIGITS[byte >> 4];
            url += HEX_DIGITS[byte & 0x0F];
        }
    }
    return url;
}

std::string relative_link(std::string_view from, std::string_view to) {
    const std::vector<std::string_view> base = resolved_parts(from), target = resolved_parts(to);
    std::size_t common = 0;
    while (common < base.size() && common + 1 < target.size() && base[common] == target[common]) {
        ++common;
    }
    std::string link;
    for (std::size_t i = common; i < base.size(); ++i) link += "../";
    for (std::size_t i = common; i < target.size(); ++i) {
        link += target[i];
        if (i + 1 < target.size()) link += '/';
    }
    return link;
}

// The same form as the --json lines' "mtime".
std::string rfc3339(const timespec& time) {
    const std::optional<report::Rfc3339> shown = report::rfc3339_utc(time);
    return shown ? std::string(shown->view()) : std::string();
}

std::optional<timespec> parse_rfc3339(std::string_view text) {
    // YYYY-MM-DDTHH:MM:SS.NNNNNNNNNZ: each field's place and width.
    constexpr std::array<std::pair<std::size_t, std::size_t>, 7> FIELDS = {
        {{0, 4}, {5, 2}, {8, 2}, {11, 2}, {14, 2}, {17, 2}, {20, 9}}};
    if (text.size() != 30) return std::nullopt;
    std::array<long, FIELDS.size()> values{};
    for (std::size_t i = 0; i < FIELDS.size(); ++i) {
        for (std::size_t at = FIELDS[i].first; at < FIELDS[i].first + FIELDS[i].second; ++at) {
            if (text[at] < '0' || text[at] > '9') return std::nullopt;
            values[i] = values[i] * 10 + (text[at] - '0');
        }
    }
    using namespace std::chrono;
    const year_month_day date{year{static_cast<int>(values[0])},
                              month{static_cast<unsigned>(values[1])},
                              day{static_cast<unsigned>(values[2])}};
    if (!date.ok()) return std::nullopt;
    const seconds since = sys_days{date}.time_since_epoch() + hours{values[3]} +
                          minutes{values[4]} + seconds{values[5]};
    const timespec time{static_cast<time_t>(since.count()), values[6]};
    // The separators and any field out of its range are caught here.
    if (rfc3339(time) != text) return std::nullopt;
    return time;
}

std::string card_line(std::string_view json_line, const Card& card) {
    std::string line(json_line.substr(0, json_line.rfind('}')));
    line += ",\"gallery\":{";
    add_text(line, "png", card.picture);
    add_text(line, "thumbnail", card.thumbnail);
    add_text(line, "original", card.original);
    add_number(line, "thumbnail_width", card.thumbnail_width);
    add_number(line, "thumbnail_height", card.thumbnail_height);
    add_number(line, "dot_width", card.dot_width);
    add_number(line, "dot_height", card.dot_height);
    if (card.palette.empty()) {
        line.pop_back();  // the comma behind the last member
    } else {
        add_palette(line, card.palette);
    }
    line += "}}\n";
    return line;
}

bool inside_name(std::string_view name) {
    if (name.empty() || name.starts_with('/')) return false;
    while (true) {
        const std::size_t slash = name.find('/');
        const std::string_view part = name.substr(0, slash);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string_view::npos) return true;
        name.remove_prefix(slash + 1);
    }
}

std::map<std::string, KeptCard> read_cards(std::string_view catalogue, unsigned jobs,
                                           const CardsSeen& seen) {
    const std::size_t shares = std::clamp<std::size_t>(catalogue.size() / SHARE_BYTES, 1, jobs);
    const std::size_t share = catalogue.size() / shares + 1;
    // Each share ends with the line that runs over its size.
    const auto next_share = [&catalogue, share]() -> std::optional<std::string_view> {
        if (catalogue.empty()) return std::nullopt;
        const std::size_t end =
            catalogue.size() <= share ? std::string_view::npos : catalogue.find('\n', share - 1);
        const std::string_view lines =
            catalogue.substr(0, end == std::string_view::npos ? end : end + 1);
        catalogue.remove_prefix(lines.size());
        return lines;
    };
    // In the order of the lines, so that the last line of a file's name
    // stands, however the lines were shared out.
    std::map<std::string, KeptCard> cards;
    const auto keep = [&cards](std::string_view&, CardsFound& found) {
        for (auto& [name, card] : found) cards.insert_or_assign(std::move(name), std::move(card));
        return true;
    };
    const auto read_share = [&seen](const std::string_view& lines) {
        return cards_in(lines, seen);
    };
    platform::for_each_in_order<std::string_view, CardsFound>(static_cast<unsigned>(shares),
                                                              next_share, read_share, keep);
    return cards;
}

Pieces catalogue_script(const Pieces& lines) {
    Pieces script = {"\"use strict\";\nwindow.kelvoCatalogue = [\n"};
    script.reserve(2 * lines.size() + 2);
    // No comma behind the last: the array between the brackets is JSON.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        script.push_back(lines[i].substr(0, lines[i].size() - (lines[i].ends_with('\n') ? 1 : 0)));
        script.push_back(i + 1 < lines.size() ? ",\n" : "\n");
    }
    script.push_back("];\n");
    return script;
}

void dot_factors(const formats::PictureFormat& format, std::uint32_t& width,
                 std::uint32_t& height) {
    width = height = 1;
    if (format.ratio_v == 0 || format.ratio_h == 0) return;
    const unsigned common = std::gcd(unsigned{format.ratio_v}, unsigned{format.ratio_h});
    width = format.ratio_h / common;
    height = format.ratio_v / common;
}

}  // namespace kelvo::gallery
