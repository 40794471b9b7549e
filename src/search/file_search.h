// The wildcard file search: one pattern (a directory part and a file part)
// turned into the matching regular files of that directory, one name per
// call, in byte order of the names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "names/chars.h"
#include "platform/file.h"
#include "search/matcher.h"

namespace kelvo::search {

enum class SearchResult : std::int16_t { FOUND = 0, NO_MORE = 1, BAD_PATTERN = -1 };

class FileSearch {
public:
    // Starts a search and looks for its first name. Returns FOUND with the
    // directory part and the name in `result`, NO_MORE, or BAD_PATTERN for a
    // Shift-JIS pattern that ends inside a double-byte character.
    SearchResult start(std::string_view pattern, std::string& result);
    // The same for a name as the user typed it, whose extension is set to
    // `extension` (names::make_name) before the search. A name without
    // wildcards that already ends in that extension in another letter case
    // (X.PI for "pi") is first looked for exactly as typed, so that X.PI
    // beside X.pi can be named.
    //
    // `shift_jis_typed`, for a UTF-8 pattern, is the same pattern in code
    // page 932: names stored in Shift-JIS are then matched by it, and so by
    // their characters, whichever of the two encodings a name is stored in.
    //
    // With `opened`, a name found exactly as typed is found by opening it
    // (one look-up of the name, not one for its status and one more for
    // the open), and the open file is handed back there for the caller to
    // read.
    SearchResult start(std::string_view typed, std::string_view extension, std::string& result,
                       const std::optional<std::string>& shift_jis_typed = std::nullopt,
                       std::optional<platform::File>* opened = nullptr);
    // Looks for the next name of the search under way; a pattern without
    // wildcards yields at most one name.
    SearchResult next(std::string& result);

private:
    // A name's key (see name_key) within a listing: a byte per code when
    // every code is below 256, four bytes per code otherwise.
    struct Key {
        bool wide;
        std::size_t at;
        std::size_t size;
    };
    // A name that is not ASCII, kept whole beside its keys.
    struct OtherName {
        std::string name;
        Key key;
        Key dotted_key;  // the key as tested by a pattern ending in '.'
        bool shift_jis = false;  // read by the Shift-JIS rule (no valid UTF-8)
    };
    // One name of a listing in eight bytes. An ASCII name (nearly every name
    // of a big folder) is kept only as its key in byte_codes, followed by a
    // '.' when the name has none (its dotted key is then the key and that
    // dot), followed by one bit per byte telling which letters were lower
    // case; the name is rebuilt from these when it is found. Any other name
    // is an OtherName, whose index `place` holds.
    struct Entry {
        std::uint64_t packed;  // place << 16 | size << 8 | flags
        static constexpr std::uint64_t ASCII = 1;
        static constexpr std::uint64_t DOTLESS = 2;
        std::size_t place() const { return static_cast<std::size_t>(packed >> 16); }
        std::size_t size() const { return static_cast<std::size_t>((packed >> 8) & 0xFF); }
        bool is(std::uint64_t flag) const { return (packed & flag) != 0; }
    };
    // The first name of each key.
    struct Index {
        std::unordered_map<std::string_view, std::size_t> byte_keys;
        std::unordered_map<std::u32string_view, std::size_t> wide_keys;
    };
    // One directory as read once for the whole run, in byte order of the
    // names. Each name is read once into the character codes the matcher
    // compares; the index for patterns without wildcards is made when one
    // first needs it.
    struct Listing {
        std::vector<Entry> entries;
        std::string byte_codes;
        std::u32string wide_codes;
        std::vector<OtherName> others;
        bool indexed = false;
        Index index;
        Index dotted_index;
    };
    // What the run knows of a directory: whether it can be read at all,
    // and its listing once a search needed it.
    struct Folder {
        bool readable = false;
        std::optional<Listing> listing;
        bool matched_once = false;  // a pattern was matched while it was read
    };

    // A key as the matcher takes it: bytes, or codes when `wide`.
    struct KeyView {
        bool wide;
        std::string_view bytes;
        std::u32string_view codes;
    };

    Folder& folder_for(const std::string& directory);
    Listing& listing_for(const std::string& directory);
    Listing& listing_for_pattern(const std::string& directory);
    class SortedNames;
    static void fill_listing(Listing& listing, const SortedNames& names);
    bool matches(std::string_view name);
    bool exists_exactly(const std::string& directory, std::string_view file_part,
                        std::optional<platform::File>* opened = nullptr);
    bool could_be_listed(const std::string& directory, std::string_view file_part);
    static void add_name(Listing& listing, std::string_view name);
    static Key add_key(Listing& listing, std::string_view name);
    static void append_name(const Listing& listing, const Entry& entry, std::string& out);
    static KeyView key_of(const Listing& listing, const Entry& entry, bool dotted);
    static void make_index(Listing& listing);
    void reset();
    SearchResult begin(std::string_view pattern, const std::optional<std::string>& shift_jis_pattern,
                       std::string& result, std::optional<platform::File>* opened = nullptr);
    std::optional<std::size_t> look_up(const Listing& listing, const std::string& file_pattern,
                                       names::TextRule rule) const;
    SearchResult find_literal(std::string& result);
    SearchResult scan(std::string& result);

    std::map<std::string, Folder> folders_;
    // The names the search under way matched as its directory was read.
    std::optional<Listing> matches_;
    Listing* listing_ = nullptr;
    // Room for a name's key while it is matched.
    std::string key_bytes_;
    std::u32string key_codes_;
    std::string directory_;
    std::string file_pattern_;
    names::TextRule rule_ = names::TextRule::shift_jis;
    std::optional<Matcher> matcher_;
    // The pattern's file part in code page 932, for names stored in Shift-JIS.
    std::optional<std::string> shift_jis_pattern_;
    std::optional<Matcher> shift_jis_matcher_;
    std::size_t cursor_ = 0;
    bool has_wildcard_ = false;
    bool trailing_dot_ = false;
};

// The key by which the matcher sees a name: the codes of its characters,
// read by the name's own rule, with ASCII letters outside double-byte
// characters raised to upper case (a lead byte at the very end reads as
// the end).
std::u32string name_key(std::string_view name);

// The pattern's file part as the matcher gets it, read by `rule`: ASCII
// letters outside double-byte characters raised to upper case.
std::string folded_pattern(std::string_view pattern, names::TextRule rule);

}  // namespace kelvo::search
