// The wildcard file search: one pattern (a directory part and a file part)
// turned into the matching regular files of that directory, one name per
// call, in byte order of the names.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "search/matcher.h"

namespace kelvo::search {

inline constexpr int FOUND = 0;
inline constexpr int NO_MORE = 1;
inline constexpr int BAD_PATTERN = -1;

class FileSearch {
public:
    // Starts a search and looks for its first name. Returns FOUND with the
    // directory part and the name in `result`, NO_MORE, or BAD_PATTERN for a
    // pattern that ends inside a double-byte character.
    int start(std::string_view pattern, std::string& result);
    // Looks for the next name of the search under way; a pattern without
    // wildcards yields at most one name.
    int next(std::string& result);

private:
    // One directory as read once for the whole run. Names are folded as the
    // patterns are (ASCII letters raised) and cut as the matcher reads them.
    struct Listing {
        std::vector<std::string> names;
        std::vector<std::string> keys;
        std::vector<std::string> dotted_keys;  // keys as tested by a pattern ending in '.'
        std::unordered_map<std::string_view, std::size_t> first_by_key;
        std::unordered_map<std::string_view, std::size_t> first_by_dotted_key;
    };

    Listing& listing_for(const std::string& directory);
    int find_literal(std::string_view name, std::string& result);
    int scan(std::string& result);

    std::map<std::string, Listing> listings_;
    Listing* listing_ = nullptr;
    std::string directory_;
    std::string file_pattern_;
    std::optional<Matcher> matcher_;
    std::size_t cursor_ = 0;
    bool has_wildcard_ = false;
    bool trailing_dot_ = false;
};

// The key by which the matcher sees a name: ASCII letters outside double-byte
// characters raised to upper case, and a lead byte at the very end dropped.
std::string folded_name(std::string_view name);

}  // namespace kelvo::search
