#include "save/claims.h"

#include <utility>  // move
#include <vector>

#include "formats/rgb.h"
#include "names/names.h"
#include "pi/writer.h"
#include "platform/identity.h"

namespace kelvo::save {

namespace {

// The names a save of `name` and an export of its palette write, as the
// writer and the palette file say.
std::vector<std::string> written_names(const std::string& name, bool will_save, bool will_export,
                                       bool with_image) {
    std::vector<std::string> written;
    pi::SaveNames save = pi::save_names(name);
    if (with_image) written.push_back(save.target);
    if (will_save) {
        if (with_image) written.push_back(std::move(save.new_backup));
        written.push_back(std::move(save.backup));
        written.push_back(std::move(save.temporary));
    }
    if (will_export) {
        formats::RgbNames rgb = formats::rgb_names(name);
        written.push_back(std::move(rgb.rgb));
        written.push_back(std::move(rgb.temporary));
    }
    return written;
}

}  // namespace

NameClaims::Key NameClaims::key_of(const std::string& name) {
    const std::optional<platform::FileId> directory = platform::directory_of(name);
    if (!directory) return Key{std::nullopt, name};
    return Key{directory, std::string(names::base_name(name))};
}

std::optional<Clash> NameClaims::claim(const std::string& name, const platform::FileId& file,
                                       bool will_save, bool will_export, bool with_image,
                                       std::size_t owner) {
    std::vector<Key> keys;
    for (const std::string& written : written_names(name, will_save, will_export, with_image)) {
        Key key = key_of(written);
        const auto it = claimed_.find(key);
        if (it != claimed_.end() && it->second.file != file) {
            const Image& other = images_[it->second.image];
            return Clash{name, other.name, written, other.owner};
        }
        keys.push_back(std::move(key));
    }
    if (keys.empty()) return std::nullopt;
    images_.push_back(Image{name, owner});
    for (Key& key : keys) claimed_.try_emplace(std::move(key), Claim{file, images_.size() - 1});
    return std::nullopt;
}

}  // namespace kelvo::save
