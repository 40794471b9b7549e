// Where the files of a run come from, one at a time and in the order they
// are taken: each file-name argument (a pattern; with --literal the exact
// name of one file; with --recursive, a folder stands for the Pi files
// beneath it, and the MAG files too where pictures are checked), then the names of a --files0-from list. Nothing is gathered
// ahead: a tree or a list of any size takes the memory of one name. Where
// names are taken as given, an archive among them stands for the pictures
// inside it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/archive_members.h"
#include "cli/long_options.h"
#include "cli/faults.h"
#include "platform/byte_stream.h"
#include "search/file_search.h"
#include "search/tree_search.h"
#include "text/encoding.h"

namespace kelvo::cli {

// A file to take: its name; where it is a member of an archive, the member
// read already (`name` is then ARCHIVE/MEMBER); where a walk found it, the
// folder it is opened through; and the file itself, where finding it opened
// it already (open_found_files).
struct FoundName {
    std::string name;
    std::optional<ArchiveMember> member;
    std::optional<platform::FileInFolder> place = std::nullopt;
    std::optional<platform::File> opened = std::nullopt;
};

// A file to take, or what was met instead: a pattern that matches nothing,
// a folder that cannot be read, a list that cannot be opened, an archive
// that cannot be read.
using NameItem = Result<FoundName>;

class FileNames {
public:
    // `encoding` is the user's side: in UTF-8 a pattern also matches names
    // stored in Shift-JIS by their characters.
    FileNames(std::vector<std::string> arguments, const LongOptions& options,
              search::FileSearch& search, text::Encoding encoding);
    ~FileNames();
    FileNames(const FileNames&) = delete;
    FileNames& operator=(const FileNames&) = delete;

    std::optional<NameItem> next();
    // Where the name next() gave last was found by a --recursive walk: how
    // many of its bytes are the folder argument it was found under (0 for
    // every other name).
    std::size_t tree_root() const {
        return source_ == Source::tree && argument_ > 0 ? arguments_[argument_ - 1].size() : 0;
    }
    // From now on a name given exactly is found by opening its file, which
    // the item then holds: for a run that reads the files it is given.
    void open_found_files() { open_found_ = true; }

private:
    // The source of the argument at hand.
    enum class Source { none, pattern, tree, list };

    std::optional<NameItem> start_argument(const std::string& argument);
    std::optional<NameItem> start_list(const std::string& list);
    std::optional<NameItem> next_in_pattern();
    std::optional<NameItem> next_in_tree();
    std::optional<NameItem> next_in_list();
    // An archive in place of `name` (by its content, unless its name says it
    // is a picture): its first member or problem, or, once it ends, the
    // next of the source at hand.
    std::optional<NameItem> enter_archive(const std::string& name);
    // Opens `name` as an archive where archives are walked and its name
    // does not say it is a picture; false where it holds none.
    bool start_archive(const std::string& name);
    std::optional<NameItem> first_in_archive();
    std::optional<NameItem> next_in_archive();

    std::vector<std::string> arguments_;
    std::size_t argument_ = 0;
    const LongOptions& options_;
    search::FileSearch& search_;
    text::Encoding encoding_;
    Source source_ = Source::none;
    std::optional<search::TreeSearch> tree_;
    bool list_done_ = false;
    bool open_found_ = false;
    platform::File list_file_;
    std::unique_ptr<platform::ByteStream> list_;
    ArchiveMembers archive_;
    bool in_archive_ = false;
    bool passed_over_ = false;  // a name gave nothing, and its source goes on
};

}  // namespace kelvo::cli
