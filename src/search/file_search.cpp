#include "search/file_search.h"

#include <algorithm>  // lower_bound

#include "names/names.h"
#include "platform/directory.h"

namespace kelvo::search {

std::string folded_name(std::string_view name) {
    std::string key;
    key.reserve(name.size());
    std::size_t i = 0;
    while (i < name.size()) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (is_lead_byte(byte)) {
            if (i + 1 >= name.size()) break;  // read as the end of the name
            key += name.substr(i, 2);
            i += 2;
            continue;
        }
        key += upper_ascii(name[i]);
        ++i;
    }
    return key;
}

namespace {

struct PreparedPattern {
    std::string directory;     // up to and with its last '/', as typed
    std::string file_pattern;  // folded
    bool has_wildcard = false;
    bool trailing_dot = false;
};

// True when the text's last byte is a lead byte with no second byte.
bool ends_inside_double_byte(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) i += names::is_lead_byte(static_cast<unsigned char>(text[i])) ? 2u : 1u;
    return i > text.size();
}

std::optional<PreparedPattern> prepare(std::string_view pattern) {
    if (ends_inside_double_byte(pattern)) return std::nullopt;
    PreparedPattern prepared;
    prepared.directory = std::string(names::directory_part(pattern));
    const std::string_view file_part = pattern.substr(prepared.directory.size());
    for (std::size_t i = 0; i < file_part.size();) {
        const auto byte = static_cast<unsigned char>(file_part[i]);
        if (is_lead_byte(byte)) {
            prepared.file_pattern += file_part.substr(i, 2);
            i += 2;
            continue;
        }
        if (byte == '*' || byte == '?' || byte == '[' || byte == '^') prepared.has_wildcard = true;
        if (byte == '.' && i + 1 == file_part.size()) prepared.trailing_dot = true;
        prepared.file_pattern += upper_ascii(file_part[i]);
        ++i;
    }
    return prepared;
}

}  // namespace

FileSearch::Listing& FileSearch::listing_for(const std::string& directory) {
    auto [it, inserted] = listings_.try_emplace(directory);
    Listing& listing = it->second;
    if (!inserted) return listing;
    listing.names = platform::list_regular_files(directory, platform::DotFiles::skip);
    listing.keys.reserve(listing.names.size());
    listing.dotted_keys.reserve(listing.names.size());
    for (const std::string& name : listing.names) {
        // A pattern ending in '.' is tested against names without a dot as
        // if they ended in one.
        const bool has_dot = name.find('.') != std::string::npos;
        listing.keys.push_back(folded_name(name));
        listing.dotted_keys.push_back(has_dot ? listing.keys.back() : folded_name(name + "."));
    }
    for (std::size_t i = 0; i < listing.names.size(); ++i) {
        listing.first_by_key.try_emplace(listing.keys[i], i);
        listing.first_by_dotted_key.try_emplace(listing.dotted_keys[i], i);
    }
    return listing;
}

int FileSearch::start(std::string_view pattern, std::string& result) {
    has_wildcard_ = false;
    listing_ = nullptr;
    matcher_.reset();
    std::optional<PreparedPattern> prepared = prepare(pattern);
    if (!prepared) return BAD_PATTERN;
    directory_ = std::move(prepared->directory);
    file_pattern_ = std::move(prepared->file_pattern);
    trailing_dot_ = prepared->trailing_dot;
    listing_ = &listing_for(directory_);
    cursor_ = 0;
    if (!prepared->has_wildcard) return find_literal(pattern.substr(directory_.size()), result);
    has_wildcard_ = true;
    matcher_.emplace(file_pattern_);
    return scan(result);
}

int FileSearch::next(std::string& result) {
    if (!has_wildcard_ || listing_ == nullptr) return NO_MORE;
    return scan(result);
}

// Without wildcards the pattern matches exactly the names whose key equals
// it, so the first of them is looked up instead of matched one by one. The
// entry of exactly the name typed comes first: where X.PI and x.pi stand
// side by side, "x.pi" means x.pi.
int FileSearch::find_literal(std::string_view name, std::string& result) {
    const std::vector<std::string>& names = listing_->names;  // sorted byte by byte
    if (const auto exact = std::lower_bound(names.begin(), names.end(), name);
        exact != names.end() && *exact == name) {
        result = directory_ + *exact;
        return FOUND;
    }
    const auto& index = trailing_dot_ ? listing_->first_by_dotted_key : listing_->first_by_key;
    const auto it = index.find(file_pattern_);
    if (it == index.end()) return NO_MORE;
    result = directory_ + listing_->names[it->second];
    return FOUND;
}

int FileSearch::scan(std::string& result) {
    const auto& keys = trailing_dot_ ? listing_->dotted_keys : listing_->keys;
    while (cursor_ < keys.size()) {
        const std::size_t i = cursor_++;
        if (matcher_->match(keys[i]) == MATCH) {
            result = directory_ + listing_->names[i];
            return FOUND;
        }
    }
    return NO_MORE;
}

}  // namespace kelvo::search
