#include "search/file_search.h"

#include <algorithm>  // lower_bound

#include "names/names.h"
#include "platform/directory.h"

namespace kelvo::search {

using names::TextRule;

namespace {

constexpr char32_t upper_code(char32_t code) {
    return (code >= 'a' && code <= 'z') ? code - 0x20 : code;
}

// name_key() into the end of `out`.
void append_key(std::u32string& out, std::string_view name) {
    const std::size_t at = out.size();
    append_char_codes(out, name, names::rule_of(name));
    for (std::size_t i = at; i < out.size(); ++i) out[i] = upper_code(out[i]);
}

struct PreparedPattern {
    std::string directory;     // up to and with its last '/', as typed
    std::string file_pattern;  // folded
    TextRule rule = TextRule::shift_jis;
    bool has_wildcard = false;
    bool trailing_dot = false;
};

// True when the text's last byte is a lead byte with no second byte.
bool ends_inside_double_byte(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) i += names::is_lead_byte(static_cast<unsigned char>(text[i])) ? 2u : 1u;
    return i > text.size();
}

// The whole pattern decides how it is read: a Shift-JIS pattern that ends
// inside a double-byte character is refused, a UTF-8 one never is.
std::optional<PreparedPattern> prepare(std::string_view pattern) {
    PreparedPattern prepared;
    prepared.rule = names::rule_of(pattern);
    if (prepared.rule == TextRule::shift_jis && ends_inside_double_byte(pattern)) {
        return std::nullopt;
    }
    prepared.directory = std::string(names::directory_part(pattern));
    const std::string_view file_part = pattern.substr(prepared.directory.size());
    prepared.file_pattern = folded_pattern(file_part, prepared.rule);
    // Wildcards and dots are ASCII bytes, which never stand inside a UTF-8
    // sequence; in Shift-JIS the bytes behind lead bytes are passed over.
    for (std::size_t i = 0; i < file_part.size(); ++i) {
        const auto byte = static_cast<unsigned char>(file_part[i]);
        if (prepared.rule == TextRule::shift_jis && names::is_lead_byte(byte)) {
            ++i;
            continue;
        }
        if (byte == '*' || byte == '?' || byte == '[' || byte == '^') prepared.has_wildcard = true;
        if (byte == '.' && i + 1 == file_part.size()) prepared.trailing_dot = true;
    }
    return prepared;
}

}  // namespace

std::u32string name_key(std::string_view name) {
    std::u32string key;
    key.reserve(name.size());
    append_key(key, name);
    return key;
}

std::string folded_pattern(std::string_view pattern, TextRule rule) {
    std::string folded(pattern);
    for (std::size_t i = 0; i < folded.size(); ++i) {
        const auto byte = static_cast<unsigned char>(folded[i]);
        if (rule == TextRule::shift_jis && names::is_lead_byte(byte)) {
            ++i;
            continue;
        }
        folded[i] = names::upper_ascii(folded[i]);
    }
    return folded;
}

// The key of an ASCII name is the name with its letters raised, a byte per
// code. Any other key goes into the listing's wide codes first and moves to
// its byte codes when every code is below 256.
void FileSearch::add_key(Listing& listing, std::string_view name, std::vector<Key>& keys) {
    name = name.substr(0, name.find('\0'));
    if (names::is_ascii(name)) {
        std::string& bytes = listing.byte_codes;
        const std::size_t at = bytes.size();
        bytes.resize(at + name.size());
        char* key = bytes.data() + at;
        for (std::size_t i = 0; i < name.size(); ++i) key[i] = names::upper_ascii(name[i]);
        keys.push_back({false, at, name.size()});
        return;
    }
    std::u32string& wide = listing.wide_codes;
    const std::size_t at = wide.size();
    append_key(wide, name);
    const std::size_t size = wide.size() - at;
    bool narrow = true;
    for (std::size_t i = at; i < wide.size(); ++i) narrow = narrow && wide[i] <= 0xFF;
    if (!narrow) {
        keys.push_back({true, at, size});
        return;
    }
    std::string& bytes = listing.byte_codes;
    const std::size_t byte_at = bytes.size();
    bytes.resize(byte_at + size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[byte_at + i] = static_cast<char>(static_cast<unsigned char>(wide[at + i]));
    }
    wide.resize(at);
    keys.push_back({false, byte_at, size});
}

FileSearch::Listing& FileSearch::listing_for(const std::string& directory) {
    auto [it, inserted] = listings_.try_emplace(directory);
    Listing& listing = it->second;
    if (!inserted) return listing;
    listing.names = platform::list_regular_files(directory, platform::DotFiles::skip);
    std::size_t bytes = 0;
    for (const std::string& name : listing.names) bytes += name.size();
    listing.byte_codes.reserve(bytes);
    listing.keys.reserve(listing.names.size());
    listing.dotted_keys.reserve(listing.names.size());
    // A pattern ending in '.' is tested against names without a dot as if
    // they ended in one.
    for (const std::string& name : listing.names) {
        add_key(listing, name, listing.keys);
        if (name.find('.') != std::string::npos) {
            listing.dotted_keys.push_back(listing.keys.back());
        } else {
            add_key(listing, name + ".", listing.dotted_keys);
        }
    }
    return listing;
}

void FileSearch::make_index(Listing& listing) {
    const std::string_view byte_codes = listing.byte_codes;
    const std::u32string_view wide_codes = listing.wide_codes;
    const auto add = [&](Index& index, const Key& key, std::size_t i) {
        if (key.wide) {
            index.wide_keys.try_emplace(wide_codes.substr(key.at, key.size), i);
        } else {
            index.byte_keys.try_emplace(byte_codes.substr(key.at, key.size), i);
        }
    };
    for (std::size_t i = 0; i < listing.names.size(); ++i) {
        add(listing.index, listing.keys[i], i);
        add(listing.dotted_index, listing.dotted_keys[i], i);
    }
    listing.indexed = true;
}

SearchResult FileSearch::start(std::string_view pattern, std::string& result) {
    has_wildcard_ = false;
    listing_ = nullptr;
    matcher_.reset();
    std::optional<PreparedPattern> prepared = prepare(pattern);
    if (!prepared) return SearchResult::BAD_PATTERN;
    directory_ = std::move(prepared->directory);
    file_pattern_ = std::move(prepared->file_pattern);
    rule_ = prepared->rule;
    trailing_dot_ = prepared->trailing_dot;
    listing_ = &listing_for(directory_);
    cursor_ = 0;
    if (!prepared->has_wildcard) return find_literal(pattern.substr(directory_.size()), result);
    has_wildcard_ = true;
    matcher_.emplace(file_pattern_, rule_);
    return scan(result);
}

SearchResult FileSearch::next(std::string& result) {
    if (!has_wildcard_ || listing_ == nullptr) return SearchResult::NO_MORE;
    return scan(result);
}

// Without wildcards the pattern matches exactly the names whose key equals
// its own codes, so the first of them is looked up instead of matched one by
// one.
SearchResult FileSearch::find_literal(std::string_view name, std::string& result) {
    Listing& listing = *listing_;
    // The entry of exactly the name typed comes first: where X.PI and x.pi
    // stand side by side, "x.pi" means x.pi (the names are sorted byte by byte).
    if (const auto exact = std::lower_bound(listing.names.begin(), listing.names.end(), name);
        exact != listing.names.end() && *exact == name) {
        result = directory_ + *exact;
        return SearchResult::FOUND;
    }
    if (!listing.indexed) make_index(listing);
    const Index& index = trailing_dot_ ? listing.dotted_index : listing.index;
    const std::u32string codes = char_codes(file_pattern_, rule_);
    std::string bytes;
    for (const char32_t code : codes) {
        if (code > 0xFF) break;
        bytes += static_cast<char>(static_cast<unsigned char>(code));
    }
    std::optional<std::size_t> first;
    if (bytes.size() == codes.size()) {
        if (const auto it = index.byte_keys.find(bytes); it != index.byte_keys.end()) {
            first = it->second;
        }
    } else if (const auto it = index.wide_keys.find(codes); it != index.wide_keys.end()) {
        first = it->second;
    }
    if (!first) return SearchResult::NO_MORE;
    result = directory_ + listing.names[*first];
    return SearchResult::FOUND;
}

SearchResult FileSearch::scan(std::string& result) {
    const std::vector<Key>& keys = trailing_dot_ ? listing_->dotted_keys : listing_->keys;
    const std::string_view byte_codes = listing_->byte_codes;
    const std::u32string_view wide_codes = listing_->wide_codes;
    while (cursor_ < keys.size()) {
        const std::size_t i = cursor_++;
        const Key& key = keys[i];
        const MatchResult r = key.wide ? matcher_->match_codes(wide_codes.substr(key.at, key.size))
                                       : matcher_->match_byte_codes(byte_codes.substr(key.at, key.size));
        if (r == MatchResult::MATCH) {
            result = directory_ + listing_->names[i];
            return SearchResult::FOUND;
        }
    }
    return SearchResult::NO_MORE;
}

}  // namespace kelvo::search
