#include "search/file_search.h"

#include <algorithm>  // sort
#include <cstring>    // strcmp
#include <functional>

#include "names/names.h"
#include "platform/directory.h"
#include "platform/file.h"

namespace kelvo::search {

using names::CharAt;
using names::CharWalk;
using names::TextRule;

namespace {

// name_key() into the end of `out`.
void append_key(std::u32string& out, std::string_view name) {
    const std::size_t at = out.size();
    append_char_codes(out, name, names::rule_of(name));
    for (std::size_t i = at; i < out.size(); ++i) out[i] = names::upper_ascii(out[i]);
}

struct PreparedPattern {
    std::string directory;     // up to and with its last '/', as typed
    std::string file_pattern;  // folded
    TextRule rule = TextRule::shift_jis;
    bool has_wildcard = false;
    bool trailing_dot = false;
};

// The whole pattern decides how it is read: a Shift-JIS pattern that ends
// inside a double-byte character is refused, a UTF-8 one never is.
std::optional<PreparedPattern> prepare(std::string_view pattern) {
    PreparedPattern prepared;
    prepared.rule = names::rule_of(pattern);
    if (names::ends_inside_char(pattern, prepared.rule)) return std::nullopt;
    prepared.directory = std::string(names::directory_part(pattern));
    const std::string_view file_part = pattern.substr(prepared.directory.size());
    prepared.file_pattern = folded_pattern(file_part, prepared.rule);
    for (const CharAt c : CharWalk(file_part, prepared.rule)) {
        if (c.code == '*' || c.code == '?' || c.code == '[' || c.code == '^') {
            prepared.has_wildcard = true;
        }
        if (c.code == '.' && c.next == file_part.size()) prepared.trailing_dot = true;
    }
    return prepared;
}

// The directory part of a name without wildcards in its file part; nothing
// for a pattern (or a Shift-JIS name cut inside a character). An ASCII name,
// of which a shell's expansion gives thousands, splits and reads alike by
// either rule, so no pattern is made of it.
std::optional<std::string> literal_directory(std::string_view name) {
    if (!names::is_ascii(name)) {
        std::optional<PreparedPattern> prepared = prepare(name);
        if (!prepared || prepared->has_wildcard) return std::nullopt;
        return std::move(prepared->directory);
    }
    const std::size_t slash = name.rfind('/');
    const std::size_t file_at = slash == std::string_view::npos ? 0 : slash + 1;
    if (name.find_first_of("*?[^", file_at) != std::string_view::npos) return std::nullopt;
    return std::string(name.substr(0, file_at));
}

// The first eight bytes of a name as one number, high byte first; a name
// shorter than that is padded with zero bytes, which no name holds, so the
// numbers compare as the names' beginnings do.
std::uint64_t leading_bytes(std::string_view name) {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        const auto byte = i < name.size() ? static_cast<unsigned char>(name[i]) : 0u;
        key = (key << 8) | byte;
    }
    return key;
}

}  // namespace

// A directory's names in byte order, in one block of bytes (each name ended
// by a zero byte) rather than a string apiece: a big folder's names are
// held twice for a moment, while the listing is made from them.
class FileSearch::SortedNames {
public:
    // Only the names `keep` takes, where it is given.
    explicit SortedNames(const std::string& directory,
                         const std::function<bool(std::string_view)>& keep = {}) {
        platform::visit_regular_files(directory, platform::DotFiles::skip,
                                      [this, &keep](std::string_view name) {
                                          if (keep && !keep(name)) return;
                                          names_.push_back({leading_bytes(name), bytes_.size()});
                                          bytes_ += name;
                                          bytes_ += '\0';
                                      });
        // Most names differ within their first eight bytes, so those are
        // compared as one number first; names that share them are at least
        // eight bytes long, and the rest of each decides.
        const char* bytes = bytes_.c_str();
        std::sort(names_.begin(), names_.end(), [bytes](const Name& a, const Name& b) {
            if (a.leading != b.leading) return a.leading < b.leading;
            return (a.leading & 0xFF) != 0 && std::strcmp(bytes + a.at + 8, bytes + b.at + 8) < 0;
        });
    }
    std::size_t size() const { return names_.size(); }
    std::size_t bytes() const { return bytes_.size(); }
    std::string_view operator[](std::size_t i) const { return bytes_.c_str() + names_[i].at; }

private:
    struct Name {
        std::uint64_t leading;
        std::size_t at;
    };
    std::string bytes_;
    std::vector<Name> names_;
};

std::u32string name_key(std::string_view name) {
    std::u32string key;
    key.reserve(name.size());
    append_key(key, name);
    return key;
}

std::string folded_pattern(std::string_view pattern, TextRule rule) {
    std::string folded(pattern);
    for (const CharAt c : CharWalk(pattern, rule)) {
        if (c.size() == 1) folded[c.at] = names::upper_ascii(folded[c.at]);
    }
    return folded;
}

// Any key goes into the listing's wide codes first and moves to its byte
// codes when every code is below 256.
FileSearch::Key FileSearch::add_key(Listing& listing, std::string_view name) {
    std::u32string& wide = listing.wide_codes;
    const std::size_t at = wide.size();
    append_key(wide, name);
    const std::size_t size = wide.size() - at;
    bool narrow = true;
    for (std::size_t i = at; i < wide.size(); ++i) narrow = narrow && wide[i] <= 0xFF;
    if (!narrow) return {true, at, size};
    std::string& bytes = listing.byte_codes;
    const std::size_t byte_at = bytes.size();
    bytes.resize(byte_at + size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[byte_at + i] = static_cast<char>(static_cast<unsigned char>(wide[at + i]));
    }
    wide.resize(at);
    return {false, byte_at, size};
}

// A pattern ending in '.' is tested against names without a dot as if they
// ended in one.
void FileSearch::add_name(Listing& listing, std::string_view name) {
    const bool dotless = name.find('.') == std::string_view::npos;
    if (!names::is_ascii(name) || name.size() > 0xFF) {
        const Key key = add_key(listing, name);
        const Key dotted = dotless ? add_key(listing, std::string(name) + ".") : key;
        listing.entries.push_back({listing.others.size() << 16});
        listing.others.push_back(
            {std::string(name), key, dotted, names::rule_of(name) == TextRule::shift_jis});
        return;
    }
    std::string& bytes = listing.byte_codes;
    const std::size_t at = bytes.size();
    const std::size_t size = name.size();
    bytes.resize(at + size + (dotless ? 1 : 0) + (size + 7) / 8);
    char* key = bytes.data() + at;
    char* lowered = key + size + (dotless ? 1 : 0);
    for (std::size_t i = 0; i < size; ++i) {
        key[i] = names::upper_ascii(name[i]);
        if (key[i] != name[i]) lowered[i / 8] = static_cast<char>(lowered[i / 8] | (1 << (i % 8)));
    }
    if (dotless) key[size] = '.';
    listing.entries.push_back(
        {at << 16 | size << 8 | Entry::ASCII | (dotless ? Entry::DOTLESS : 0)});
}

void FileSearch::append_name(const Listing& listing, const Entry& entry, std::string& out) {
    if (!entry.is(Entry::ASCII)) {
        out += listing.others[entry.place()].name;
        return;
    }
    const char* key = listing.byte_codes.data() + entry.place();
    const std::size_t size = entry.size();
    const char* lowered = key + size + (entry.is(Entry::DOTLESS) ? 1 : 0);
    const std::size_t at = out.size();
    out.append(key, size);
    for (std::size_t i = 0; i < size; ++i) {
        if ((lowered[i / 8] >> (i % 8)) & 1) out[at + i] = static_cast<char>(out[at + i] + 0x20);
    }
}

FileSearch::KeyView FileSearch::key_of(const Listing& listing, const Entry& entry, bool dotted) {
    const std::string_view bytes = listing.byte_codes;
    if (entry.is(Entry::ASCII)) {
        const bool dot = dotted && entry.is(Entry::DOTLESS);
        return {false, bytes.substr(entry.place(), entry.size() + (dot ? 1 : 0)), {}};
    }
    const OtherName& other = listing.others[entry.place()];
    const Key& key = dotted ? other.dotted_key : other.key;
    if (key.wide) return {true, {}, std::u32string_view(listing.wide_codes).substr(key.at, key.size)};
    return {false, bytes.substr(key.at, key.size), {}};
}

FileSearch::Folder& FileSearch::folder_for(const std::string& directory) {
    auto [it, inserted] = folders_.try_emplace(directory);
    if (inserted) it->second.readable = platform::can_list(directory);
    return it->second;
}

// At most: each name's bytes, a dot, and a byte of letter bits per eight
// bytes (rounded up); pages reserved but never written cost no memory.
void FileSearch::fill_listing(Listing& listing, const SortedNames& names) {
    listing.byte_codes.reserve(names.bytes() + names.bytes() / 8 + names.size());
    listing.entries.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) add_name(listing, names[i]);
}

FileSearch::Listing& FileSearch::listing_for(const std::string& directory) {
    Folder& folder = folder_for(directory);
    if (folder.listing) return *folder.listing;
    Listing& listing = folder.listing.emplace(Listing{});
    if (!folder.readable) return listing;
    fill_listing(listing, SortedNames(directory));
    return listing;
}

// The first pattern with wildcards in a directory is matched while the
// directory is read, and only the names it matches are kept: a pattern
// that matches few of many long names costs no more than reading them.
// Should another pattern come for the same directory, the whole listing is
// made then and kept for the rest of the run.
FileSearch::Listing& FileSearch::listing_for_pattern(const std::string& directory) {
    Folder& folder = folder_for(directory);
    if (folder.listing || folder.matched_once) return listing_for(directory);
    folder.matched_once = true;
    Listing& listing = matches_.emplace(Listing{});
    if (!folder.readable) return listing;
    fill_listing(listing,
                 SortedNames(directory, [this](std::string_view name) { return matches(name); }));
    return listing;
}

// A name as scan() would test it in a listing: its key (dotted for a
// pattern ending in '.'), by the matcher for the name's rule.
bool FileSearch::matches(std::string_view name) {
    const bool dot = trailing_dot_ && name.find('.') == std::string_view::npos;
    const bool ascii = names::is_ascii(name) && name.size() <= 0xFF;
    const bool shift_jis_name =
        shift_jis_matcher_ && !ascii && names::rule_of(name) == TextRule::shift_jis;
    const Matcher& matcher = shift_jis_name ? *shift_jis_matcher_ : *matcher_;
    std::string& bytes = key_bytes_;
    if (ascii) {
        bytes.resize(name.size());
        for (std::size_t i = 0; i < name.size(); ++i) bytes[i] = names::upper_ascii(name[i]);
        if (dot) bytes += '.';
        return matcher.match_byte_codes(bytes) == MatchResult::MATCH;
    }
    std::u32string& codes = key_codes_;
    codes.clear();
    append_key(codes, dot ? std::string(name) + "." : std::string(name));
    bytes.clear();
    for (const char32_t code : codes) {
        if (code > 0xFF) return matcher.match_codes(codes) == MatchResult::MATCH;
        bytes += static_cast<char>(static_cast<unsigned char>(code));
    }
    return matcher.match_byte_codes(bytes) == MatchResult::MATCH;
}

// Not a dot-file, in a directory that can be read, and a single name (no
// '/', which in Shift-JIS may stand behind a lead byte).
bool FileSearch::could_be_listed(const std::string& directory, std::string_view file_part) {
    if (file_part.empty() || file_part.front() == '.') return false;
    if (file_part.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) return false;
    return folder_for(directory).readable;
}

// The name must be one the directory's listing would offer: a regular file
// (links followed) that could be listed. Found by opening it where the
// caller takes the open file; a name that does not open may still be a
// regular file this run cannot read, which its own open then reports.
bool FileSearch::exists_exactly(const std::string& directory, std::string_view file_part,
                                std::optional<platform::File>* opened) {
    if (!could_be_listed(directory, file_part)) return false;
    std::string path;
    path.reserve(directory.size() + file_part.size());
    path.append(directory).append(file_part);
    if (opened != nullptr) {
        if (platform::SystemResult<platform::File> file = platform::open_for_reading(path)) {
            const std::optional<platform::FileStatus> status = file->status();
            if (status && status->regular()) opened->emplace(std::move(*file));
            if (status) return status->regular();
        }
    }
    return platform::is_regular_file(path);
}

void FileSearch::make_index(Listing& listing) {
    const auto add = [&](Index& index, const KeyView& key, std::size_t i) {
        if (key.wide) {
            index.wide_keys.try_emplace(key.codes, i);
        } else {
            index.byte_keys.try_emplace(key.bytes, i);
        }
    };
    for (std::size_t i = 0; i < listing.entries.size(); ++i) {
        add(listing.index, key_of(listing, listing.entries[i], false), i);
        add(listing.dotted_index, key_of(listing, listing.entries[i], true), i);
    }
    listing.indexed = true;
}

void FileSearch::reset() {
    has_wildcard_ = false;
    listing_ = nullptr;
    matcher_.reset();
    shift_jis_pattern_.reset();
    shift_jis_matcher_.reset();
}

SearchResult FileSearch::start(std::string_view pattern, std::string& result) {
    return begin(pattern, std::nullopt, result);
}

SearchResult FileSearch::begin(std::string_view pattern,
                               const std::optional<std::string>& shift_jis_pattern,
                               std::string& result, std::optional<platform::File>* opened) {
    reset();
    std::optional<PreparedPattern> prepared = prepare(pattern);
    if (!prepared) return SearchResult::BAD_PATTERN;
    if (shift_jis_pattern && prepared->rule == TextRule::utf8) {
        const std::optional<PreparedPattern> other = prepare(*shift_jis_pattern);
        if (other && other->rule == TextRule::shift_jis) shift_jis_pattern_ = other->file_pattern;
    }
    directory_ = std::move(prepared->directory);
    file_pattern_ = std::move(prepared->file_pattern);
    rule_ = prepared->rule;
    trailing_dot_ = prepared->trailing_dot;
    cursor_ = 0;
    if (!prepared->has_wildcard) {
        // The entry of exactly the name typed comes first: where X.PI and
        // x.pi stand side by side, "x.pi" means x.pi. It is opened without
        // reading the directory, however big that is.
        const std::string_view file_part = pattern.substr(directory_.size());
        if (exists_exactly(directory_, file_part, opened)) {
            result.assign(pattern);
            return SearchResult::FOUND;
        }
        return find_literal(result);
    }
    has_wildcard_ = true;
    matcher_.emplace(file_pattern_, rule_);
    if (shift_jis_pattern_) shift_jis_matcher_.emplace(*shift_jis_pattern_, TextRule::shift_jis);
    listing_ = &listing_for_pattern(directory_);
    return scan(result);
}

SearchResult FileSearch::start(std::string_view typed, std::string_view extension,
                               std::string& result,
                               const std::optional<std::string>& shift_jis_typed,
                               std::optional<platform::File>* opened) {
    if (names::has_extension(typed, extension)) {
        const std::optional<std::string> directory = literal_directory(typed);
        if (directory && exists_exactly(*directory, typed.substr(directory->size()), opened)) {
            reset();
            result.assign(typed);
            return SearchResult::FOUND;
        }
    }
    std::optional<std::string> shift_jis_pattern;
    if (shift_jis_typed) shift_jis_pattern = names::make_name(*shift_jis_typed, extension);
    return begin(names::make_name(typed, extension), shift_jis_pattern, result, opened);
}

SearchResult FileSearch::next(std::string& result) {
    if (!has_wildcard_ || listing_ == nullptr) return SearchResult::NO_MORE;
    return scan(result);
}

// Without wildcards and without an entry of exactly that name, the pattern
// matches exactly the names whose key equals its own codes, so the first of
// them is looked up instead of matched one by one.
SearchResult FileSearch::find_literal(std::string& result) {
    Listing& listing = listing_for(directory_);
    if (!listing.indexed) make_index(listing);
    std::optional<std::size_t> first = look_up(listing, file_pattern_, rule_);
    if (shift_jis_pattern_) {
        const std::optional<std::size_t> other =
            look_up(listing, *shift_jis_pattern_, TextRule::shift_jis);
        if (other && (!first || *other < *first)) first = other;
    }
    if (!first) return SearchResult::NO_MORE;
    result = directory_;
    append_name(listing, listing.entries[*first], result);
    return SearchResult::FOUND;
}

std::optional<std::size_t> FileSearch::look_up(const Listing& listing,
                                               const std::string& file_pattern,
                                               TextRule rule) const {
    const Index& index = trailing_dot_ ? listing.dotted_index : listing.index;
    const std::u32string codes = char_codes(file_pattern, rule);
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
    return first;
}

SearchResult FileSearch::scan(std::string& result) {
    const Listing& listing = *listing_;
    while (cursor_ < listing.entries.size()) {
        const Entry& entry = listing.entries[cursor_++];
        const KeyView key = key_of(listing, entry, trailing_dot_);
        const bool shift_jis_name =
            shift_jis_matcher_ && !entry.is(Entry::ASCII) && listing.others[entry.place()].shift_jis;
        Matcher& matcher = shift_jis_name ? *shift_jis_matcher_ : *matcher_;
        const MatchResult r =
            key.wide ? matcher.match_codes(key.codes) : matcher.match_byte_codes(key.bytes);
        if (r == MatchResult::MATCH) {
            result = directory_;
            append_name(listing, entry, result);
            return SearchResult::FOUND;
        }
    }
    return SearchResult::NO_MORE;
}

}  // namespace kelvo::search
