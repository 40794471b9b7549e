// The names that saves and exports write beside their images, claimed for
// the image that writes them: two images of one run whose names differ only
// in letter case (X.PI, X.pi) would share one backup, and an image may be
// another's backup or temporary file (A.PI and A.BAK), so the second would
// write over what the first one kept.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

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

private:
    // A name as the directory that holds it and the name in there, so that
    // two spellings of one directory ("x.pi", "./x.pi") give one key.
    struct Key {
        std::optional<platform::FileId> directory;
        std::string name;
        auto operator<=>(const Key&) const = default;
    };
    // Each image's name is kept once, however many names it claims: a
    // catalogue claims up to four a line.
    struct Image {
        std::string name;  // as found
        std::size_t owner = 0;
    };
    struct Claim {
        platform::FileId file;
        std::size_t image = 0;  // in images_
    };
    static Key key_of(const std::string& name);

    std::vector<Image> images_;
    std::map<Key, Claim> claimed_;
};

}  // namespace kelvo::save
