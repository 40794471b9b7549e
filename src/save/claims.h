// The names that saves and exports write beside their images, claimed for
// the image that writes them: two images of one run whose names differ only
// in letter case (X.PI, X.pi) would share one backup, and an image may be
// another's backup or temporary file (A.PI and A.BAK), so the second would
// write over what the first one kept.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "pi/writer.h"
#include "platform/file.h"

namespace kelvo::save {

// A name two files of the run would both write: the image at hand, the
// image that claimed it first (and the `owner` it was claimed with), and
// the name.
struct Clash {
    std::string image;
    std::string other;
    std::string written;
    std::size_t other_owner = 0;
};

class NameClaims {
public:
    // Claims the names a save (`will_save`) and a palette export
    // (`will_export`) of the image `name` write, for the file `file`; with
    // `with_image` the image's own name too, which a save renames a file
    // over. Where another file claimed one of them, that clash, and nothing
    // is claimed. `owner` is the caller's own tag for the image (a
    // catalogue's line), given back with a clash.
    std::optional<Clash> claim(const std::string& name, const platform::FileId& file,
                               bool will_save, bool will_export, bool with_image = false,
                               std::size_t owner = 0);
    // The same, with the names a save of the image writes as the caller
    // has looked them up already.
    std::optional<Clash> claim(const std::string& name, const pi::SaveNames& names,
                               const platform::FileId& file, bool will_save, bool will_export,
                               bool with_image, std::size_t owner);

private:
    // A name as the directory that holds it and the name in there, so that
    // two spellings of one directory ("x.pi", "./x.pi") give one key.
    struct Key {
        std::optional<platform::FileId> directory;
        std::string name;
        bool operator==(const Key&) const = default;
    };
    // Each image's name is kept once, with what it claimed: its claims name
    // it by number, and a key is made again from it only where two hashes
    // meet. A catalogue claims up to four names a line, and keeps little
    // for each.
    struct Image {
        std::string name;  // as found
        std::size_t owner = 0;
        platform::FileId file;
        bool will_save = false;
        bool will_export = false;
        bool with_image = false;
    };
    struct Claim {
        std::uint32_t image = 0;  // in images_
        std::uint32_t which = 0;  // in the image's written names
    };
    // The folder of the last name keyed, and its identity.
    struct FolderIds {
        std::string folder;
        std::optional<platform::FileId> id;
        bool looked_up = false;
    };
    static Key key_of(const std::string& name);
    static Key key_of(const std::string& name, FolderIds& folders);
    static std::uint64_t hash_of(const Key& key);

    std::deque<Image> images_;
    // The folder looked up last: the images of a run mostly share a few,
    // and each is looked up once while they follow one another.
    FolderIds folders_;
    std::unordered_multimap<std::uint64_t, Claim> claimed_;  // by the key's hash
};

}  // namespace kelvo::save
