#include "cli/file_names.h"

#include <new>  // bad_alloc
#include <utility>

#include "cli/texts.h"
#include "names/names.h"
#include "names/open.h"
#include "platform/file.h"

namespace kelvo::cli {

namespace {

constexpr std::string_view PI_EXTENSION = "pi";
constexpr std::string_view MAG_EXTENSION = "mag";

NameItem failed(RunFault fault) { return NameItem{std::move(fault)}; }

NameItem named(std::string name) { return NameItem{FoundName{std::move(name), std::nullopt}}; }

bool is_picture_name(const std::string& name, bool mag) {
    return names::has_extension(name, PI_EXTENSION) ||
           (mag && names::has_extension(name, MAG_EXTENSION));
}

// A UTF-8 pattern as code page 932 holds it, for names stored in Shift-JIS;
// nothing for a pattern that is no UTF-8 or that holds a character code
// page 932 has not.
std::optional<std::string> shift_jis_form(const std::string& pattern, text::Encoding encoding) {
    if (encoding != text::Encoding::utf8 || names::rule_of(pattern) != names::TextRule::utf8) {
        return std::nullopt;
    }
    text::Encoded encoded = text::to_cp932(pattern);
    if (encoded.unrepresentable) return std::nullopt;
    return std::move(encoded.cp932);
}

}  // namespace

FileNames::FileNames(std::vector<std::string> arguments, const LongOptions& options,
                     search::FileSearch& search, text::Encoding encoding)
    : arguments_(std::move(arguments)),
      options_(options),
      search_(search),
      encoding_(encoding),
      archive_(encoding, pictures_asked(options)) {}

FileNames::~FileNames() = default;

std::optional<NameItem> FileNames::next() {
    try {
        for (;;) {
            if (in_archive_) {
                if (std::optional<NameItem> item = next_in_archive()) return item;
            }
            std::optional<NameItem> item;
            switch (source_) {
                case Source::pattern:
                    item = next_in_pattern();
                    break;
                case Source::tree:
                    item = next_in_tree();
                    break;
                case Source::list:
                    item = next_in_list();
                    break;
                case Source::none:
                    if (argument_ < arguments_.size()) {
                        item = start_argument(arguments_[argument_++]);
                    } else if (options_.files0_from && !list_done_) {
                        list_done_ = true;
                        item = start_list(*options_.files0_from);
                    } else {
                        return std::nullopt;
                    }
                    break;
            }
            if (item) return item;
            if (std::exchange(passed_over_, false)) continue;
            source_ = Source::none;  // that source is used up: the next one
        }
    } catch (const std::bad_alloc&) {
        source_ = Source::none;
        in_archive_ = false;
        return failed(OutOfMemory{});
    }
}

std::optional<NameItem> FileNames::start_argument(const std::string& argument) {
    if (options_.recursive && platform::is_directory_behind_links(argument)) {
        // A check looks at the MAG pictures of a tree as well.
        std::vector<std::string_view> extensions{PI_EXTENSION};
        if (pictures_asked(options_)) extensions.push_back(MAG_EXTENSION);
        tree_.emplace(argument, std::move(extensions), archives_walked(options_));
        source_ = Source::tree;
        return next_in_tree();
    }
    if (options_.literal) return enter_archive(argument);
    // With --recursive an archive named as it stands is walked as a folder
    // is; any other name is a pattern, as ever.
    if (options_.recursive && start_archive(argument)) return first_in_archive();
    std::string found;
    std::optional<platform::File> opened;
    if (search_.start(argument, PI_EXTENSION, found, shift_jis_form(argument, encoding_),
                      open_found_ ? &opened : nullptr) != search::SearchResult::FOUND) {
        std::string pattern = names::make_name(argument, PI_EXTENSION);
        // A name longer than the system takes is not searched for: its open
        // says why it cannot be had.
        if (platform::name_too_long(pattern)) return named(std::move(pattern));
        return failed(NotFound{std::move(pattern)});
    }
    source_ = Source::pattern;
    return NameItem{FoundName{std::move(found), std::nullopt, std::nullopt, std::move(opened)}};
}

std::optional<NameItem> FileNames::next_in_pattern() {
    std::string found;
    if (search_.next(found) != search::SearchResult::FOUND) return std::nullopt;
    return named(std::move(found));
}

// Where archives are walked the tree gives every file: the pictures by their
// names, and of the others only the archives count.
std::optional<NameItem> FileNames::next_in_tree() {
    const bool mag = pictures_asked(options_);
    for (;;) {
        std::optional<fault::Result<search::TreeFile>> found = tree_->next();
        if (!found) return std::nullopt;
        if (!*found) return failed(found->fault());
        search::TreeFile& file = found->value();
        if (!archives_walked(options_) || is_picture_name(file.path, mag)) {
            return NameItem{
                FoundName{std::move(file.path), std::nullopt, std::move(file.place), std::nullopt}};
        }
        if (!start_archive(file.path)) continue;
        if (std::optional<NameItem> item = next_in_archive()) return item;
    }
}

std::optional<NameItem> FileNames::start_list(const std::string& list) {
    fault::Result<platform::File> file = names::open_stream(list);
    if (!file) return failed(file.fault());
    list_file_ = std::move(*file);
    list_ = std::make_unique<platform::ByteStream>(list_file_);
    source_ = Source::list;
    return next_in_list();
}

// Names end at a zero byte; the last one may end at the end of the list.
// A read that fails ends the list, and the name it cut short is not taken.
std::optional<NameItem> FileNames::next_in_list() {
    std::string name;
    const bool more = list_->read_until(0, name);
    if (list_->error() != 0) {
        const std::string& list = *options_.files0_from;
        return failed(ListUnreadable{list == "-" ? std::string(texts::STANDARD_INPUT) : list});
    }
    if (!more) return std::nullopt;
    return enter_archive(name);
}

bool FileNames::start_archive(const std::string& name) {
    in_archive_ = archives_walked(options_) && !is_picture_name(name, true) && archive_.start(name);
    return in_archive_;
}

std::optional<NameItem> FileNames::first_in_archive() {
    if (std::optional<NameItem> item = next_in_archive()) return item;
    // An archive without pictures: the source at hand goes on.
    passed_over_ = true;
    return std::nullopt;
}

std::optional<NameItem> FileNames::enter_archive(const std::string& name) {
    if (!start_archive(name)) return named(name);
    return first_in_archive();
}

std::optional<NameItem> FileNames::next_in_archive() {
    std::optional<MemberFound> member = archive_.next();
    if (!member) {
        in_archive_ = false;
        return std::nullopt;
    }
    if (member->fault) return failed(std::move(*member->fault));
    return NameItem{FoundName{std::move(member->shown), std::move(member->member)}};
}

}  // namespace kelvo::cli
