#include "gallery/json_members.h"

#include <array>
#include <bit>       // countr_zero, endian
#include <charconv>  // from_chars
#include <cstring>   // memcpy, memcmp

namespace kelvo::gallery {

namespace {

constexpr int MAX_DEPTH = 1024;
constexpr int NOBODY = -2;  // an object none of whose members is sought

// What a byte is inside a string, looked up once a byte: most bytes of a
// catalogue line are the letters of its strings.
enum ByteClass : std::uint8_t { PLAIN, QUOTE, BACKSLASH, CONTROL, LEAD, BAD };

// A UTF-8 lead byte: how many bytes follow it, and the range the first of
// them must fall in (which rules out long forms, surrogates and anything
// past U+10FFFF); the others are 80 to BF.
struct Lead {
    std::uint8_t follow = 0, low = 0, high = 0;
};

constexpr Lead lead_of(unsigned byte) {
    if (byte >= 0xC2 && byte <= 0xDF) return {1, 0x80, 0xBF};
    if (byte == 0xE0) return {2, 0xA0, 0xBF};
    if (byte == 0xED) return {2, 0x80, 0x9F};
    if (byte >= 0xE1 && byte <= 0xEF) return {2, 0x80, 0xBF};
    if (byte == 0xF0) return {3, 0x90, 0xBF};
    if (byte >= 0xF1 && byte <= 0xF3) return {3, 0x80, 0xBF};
    if (byte == 0xF4) return {3, 0x80, 0x8F};
    return {};
}

constexpr std::array<Lead, 256> LEADS = [] {
    std::array<Lead, 256> leads{};
    for (unsigned byte = 0; byte < 256; ++byte) leads[byte] = lead_of(byte);
    return leads;
}();

constexpr std::array<ByteClass, 256> BYTE_CLASSES = [] {
    std::array<ByteClass, 256> classes{};
    for (unsigned byte = 0; byte < 0x20; ++byte) classes[byte] = CONTROL;
    classes['"'] = QUOTE;
    classes['\\'] = BACKSLASH;
    for (unsigned byte = 0x80; byte < 256; ++byte) {
        classes[byte] = LEADS[byte].follow != 0 ? LEAD : BAD;
    }
    return classes;
}();

// The one-letter escapes and the characters they stand for.
constexpr std::string_view ESCAPE_LETTERS = "\"\\/bfnrt";
constexpr std::array<char, 8> ESCAPED_CHARACTERS = {'"', '\\', '/', '\b', '\f', '\n', '\r', '\t'};

unsigned char byte_of(char c) { return static_cast<unsigned char>(c); }

// Eight bytes at a time: where the first of them that is not PLAIN is (8
// for none). Most strings of a line are short and plain, and their bytes
// are passed over a word at a time rather than looked up one by one.
constexpr std::uint64_t EVERY_BYTE = 0x0101010101010101;
constexpr std::uint64_t HIGH_BITS = 0x80 * EVERY_BYTE;

std::uint64_t equal_bytes(std::uint64_t low7, unsigned char byte) {
    // No carry crosses a byte: each is at most 7F before the sum.
    return ~((low7 ^ (byte * EVERY_BYTE)) + 0x7F * EVERY_BYTE) & HIGH_BITS;
}

unsigned first_special(const char* at) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    const std::uint64_t low7 = word & ~HIGH_BITS;
    const std::uint64_t control = ~(low7 + (0x80 - 0x20) * EVERY_BYTE) & HIGH_BITS;
    const std::uint64_t special =
        (word & HIGH_BITS) | control | equal_bytes(low7, '"') | equal_bytes(low7, '\\');
    if (special == 0) return 8;
    const int bit = std::endian::native == std::endian::little ? std::countr_zero(special)
                                                               : std::countl_zero(special);
    return static_cast<unsigned>(bit) / 8;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The four hex digits at `at` as a number, or -1.
long hex4(const char* at) {
    long code = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = at[i];
        const int digit = is_digit(c)              ? c - '0'
                          : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                          : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                   : -1;
        if (digit < 0) return -1;
        code = code * 16 + digit;
    }
    return code;
}

bool is_high_surrogate(long code) { return code >= 0xD800 && code <= 0xDBFF; }
bool is_low_surrogate(long code) { return code >= 0xDC00 && code <= 0xDFFF; }

void append_utf8(std::string& out, unsigned long code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The characters of a string's bytes between its quotes, which were
// checked already: every escape is whole and every surrogate paired.
void unescape(std::string_view raw, std::string& out) {
    out.clear();
    std::size_t i = 0;
    while (i < raw.size()) {
        const std::size_t slash = raw.find('\\', i);
        out.append(raw.substr(i, slash - i));
        if (slash == std::string_view::npos) break;
        const char letter = raw[slash + 1];
        if (letter != 'u') {
            out += ESCAPED_CHARACTERS[ESCAPE_LETTERS.find(letter)];
            i = slash + 2;
            continue;
        }
        unsigned long code = static_cast<unsigned long>(hex4(&raw[slash + 2]));
        i = slash + 6;
        if (is_high_surrogate(static_cast<long>(code))) {
            const auto low = static_cast<unsigned long>(hex4(&raw[i + 2]));
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            i += 6;
        }
        append_utf8(out, code);
    }
}

// One pass over the text, by its grammar; each function reads one thing
// at `at_` and says whether it was well formed.
class Reader {
public:
    Reader(std::string_view json, std::span<const SoughtMember> sought,
           std::span<FoundMember> found)
        : at_(json.data()), end_(json.data() + json.size()), sought_(sought), found_(found) {
        for (const SoughtMember& member : sought) {
            if (member.key.size() < 64) key_lengths_ |= std::uint64_t{1} << member.key.size();
        }
    }

    bool whole() {
        skip_space();
        if (at_ == end_ || *at_ != '{' || !object(1, TOP_OBJECT)) return false;
        skip_space();
        return at_ == end_;
    }

private:
    const char* at_;
    const char* end_;
    std::span<const SoughtMember> sought_;
    std::span<FoundMember> found_;
    // A bit for each length of key sought: most keys are passed over by
    // their length alone.
    std::uint64_t key_lengths_ = 0;
    std::string key_;  // a key with escapes, undone

    void skip_space() {
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
    }
    bool take(char c) {
        if (at_ == end_ || *at_ != c) return false;
        ++at_;
        return true;
    }
    // At least one digit.
    bool digits() {
        const char* start = at_;
        while (at_ != end_ && is_digit(*at_)) ++at_;
        return at_ != start;
    }

    // `member`: the index of the member sought that the value is, or NOBODY.
    bool value(int depth, int member) {
        if (at_ == end_) return false;
        switch (*at_) {
            case '{':
                if (!object(depth + 1, is(member, MemberKind::object) ? member : NOBODY)) {
                    return false;
                }
                if (is(member, MemberKind::object)) found_at(member).found = true;
                return true;
            case '[':
                return array(depth + 1);
            case '"':
                return text(member);
            case 't':
                return word("true");
            case 'f':
                return word("false");
            case 'n':
                return word("null");
            default:
                return number(member);
        }
    }

    FoundMember& found_at(int member) { return found_[static_cast<std::size_t>(member)]; }
    bool is(int member, MemberKind kind) const {
        return member != NOBODY && sought_[static_cast<std::size_t>(member)].kind == kind;
    }
    // The member sought under this key in the holder's object, where it is
    // the first of its key there.
    int claim(int holder, std::string_view key) {
        if (key.size() >= 64 || (key_lengths_ >> key.size() & 1) == 0) return NOBODY;
        for (std::size_t i = 0; i < sought_.size(); ++i) {
            if (sought_[i].within != holder || sought_[i].key != key) continue;
            if (found_[i].seen) return NOBODY;
            found_[i].seen = true;
            return static_cast<int>(i);
        }
        return NOBODY;
    }

    // The items of an object or an array, between its brackets and
    // separated by commas, each read by `item`.
    template <typename Item>
    bool items(int depth, char close, Item item) {
        if (depth > MAX_DEPTH) return false;
        ++at_;  // the opening bracket
        skip_space();
        if (take(close)) return true;
        do {
            skip_space();
            if (!item()) return false;
            skip_space();
        } while (take(','));
        return take(close);
    }

    bool object(int depth, int holder) {
        return items(depth, '}', [&] { return member(depth, holder); });
    }
    bool array(int depth) {
        return items(depth, ']', [&] { return value(depth, NOBODY); });
    }

    // A key, its colon and its value.
    bool member(int depth, int holder) {
        std::string_view key;
        bool escaped = false;
        if (at_ == end_ || *at_ != '"' || !string(key, escaped)) return false;
        skip_space();
        if (!take(':')) return false;
        skip_space();
        int sought = NOBODY;
        if (holder != NOBODY) {
            if (escaped) {
                unescape(key, key_);
                key = key_;
            }
            sought = claim(holder, key);
        }
        return value(depth, sought);
    }

    bool text(int member) {
        std::string_view raw;
        bool escaped = false;
        if (!string(raw, escaped)) return false;
        if (is(member, MemberKind::text)) {
            FoundMember& found = found_at(member);
            found.found = true;
            if (escaped) {
                unescape(raw, found.text);
            } else {
                found.text.assign(raw);
            }
        }
        return true;
    }

    // A string from its opening quote: its bytes between the quotes, and
    // whether it holds an escape.
    bool string(std::string_view& raw, bool& escaped) {
        const char* start = ++at_;
        while (true) {
            while (end_ - at_ >= 8) {
                const unsigned plain = first_special(at_);
                at_ += plain;
                if (plain < 8) break;
            }
            while (at_ != end_ && BYTE_CLASSES[byte_of(*at_)] == PLAIN) ++at_;
            if (at_ == end_) return false;
            switch (BYTE_CLASSES[byte_of(*at_)]) {
                case QUOTE:
                    raw = std::string_view(start, static_cast<std::size_t>(at_ - start));
                    ++at_;
                    return true;
                case BACKSLASH:
                    escaped = true;
                    if (!escape()) return false;
                    break;
                case LEAD:
                    if (!character()) return false;
                    break;
                default:
                    return false;  // a control character, or no UTF-8
            }
        }
    }

    bool escape() {
        if (end_ - at_ < 2) return false;
        if (at_[1] != 'u') {
            at_ += 2;
            return ESCAPE_LETTERS.find(at_[-1]) != std::string_view::npos;
        }
        if (end_ - at_ < 6) return false;
        const long code = hex4(at_ + 2);
        at_ += 6;
        if (code < 0 || is_low_surrogate(code)) return false;
        if (!is_high_surrogate(code)) return true;
        if (end_ - at_ < 6 || at_[0] != '\\' || at_[1] != 'u' || !is_low_surrogate(hex4(at_ + 2))) {
            return false;
        }
        at_ += 6;
        return true;
    }

    // A character of more than one byte.
    bool character() {
        const Lead lead = LEADS[byte_of(*at_)];
        if (end_ - at_ <= lead.follow) return false;
        const unsigned char second = byte_of(at_[1]);
        if (second < lead.low || second > lead.high) return false;
        for (int i = 2; i <= lead.follow; ++i) {
            if ((byte_of(at_[i]) & 0xC0) != 0x80) return false;
        }
        at_ += 1 + lead.follow;
        return true;
    }

    bool number(int member) {
        const char* start = at_;
        const bool negative = take('-');
        if (at_ == end_ || !is_digit(*at_)) return false;
        if (!take('0')) digits();
        const char* integer_end = at_;
        if (take('.') && !digits()) return false;
        if (take('e') || take('E')) {
            if (!take('+')) take('-');
            if (!digits()) return false;
        }
        if (is(member, MemberKind::count) && !negative && at_ == integer_end) {
            FoundMember& found = found_at(member);
            const std::from_chars_result read = std::from_chars(start, at_, found.count);
            found.found = read.ec == std::errc() && read.ptr == at_;
        }
        return true;
    }

    bool word(std::string_view word) {
        if (static_cast<std::size_t>(end_ - at_) < word.size() ||
            std::memcmp(at_, word.data(), word.size()) != 0) {
            return false;
        }
        at_ += word.size();
        return true;
    }
};

}  // namespace

bool read_json_members(std::string_view json, std::span<const SoughtMember> sought,
                       std::span<FoundMember> found) {
    return found.size() == sought.size() && Reader(json, sought, found).whole();
}

}  // namespace kelvo::gallery
