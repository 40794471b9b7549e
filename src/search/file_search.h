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
#include "search/matcher.h"

namespace kelvo::search {

enum class SearchResult : std::int16_t { FOUND = 0, NO_MORE = 1, BAD_PATTERN = -1 };

class FileSearch {
public:
    // Starts a search and looks for its first name. Returns FOUND with the
    // directory part and the name in `result`, NO_MORE, or BAD_PATTERN for a
    // Shift-JIS pattern that ends inside a double-byte character.
    SearchResult start(std::string_view pattern, std::string& result);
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
    // The first name of each key.
    struct Index {
        std::unordered_map<std::string_view, std::size_t> byte_keys;
        std::unordered_map<std::u32string_view, std::size_t> wide_keys;
    };
    // One directory as read once for the whole run. Each name is read once
    // into the character codes the matcher compares; the index for patterns
    // without wildcards is made when one first comes.
    struct Listing {
        std::vector<std::string> names;
        std::string byte_codes;
        std::u32string wide_codes;
        std::vector<Key> keys;
        std::vector<Key> dotted_keys;  // keys as tested by a pattern ending in '.'
        bool indexed = false;
        Index index;
        Index dotted_index;
    };

    Listing& listing_for(const std::string& directory);
    static void add_key(Listing& listing, std::string_view name, std::vector<Key>& keys);
    static void make_index(Listing& listing);
    SearchResult find_literal(std::string_view name, std::string& result);
    SearchResult scan(std::string& result);

    std::map<std::string, Listing> listings_;
    Listing* listing_ = nullptr;
    std::string directory_;
    std::string file_pattern_;
    names::TextRule rule_ = names::TextRule::shift_jis;
    std::optional<Matcher> matcher_;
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
