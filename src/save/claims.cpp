/*
 * Finds the names that two different files of a run would both write. For an image it lists the
 * names its save and export write, turns each into a key of directory identity and bare name, and
 * looks the key's hash up among earlier claims. Only hashes and small indices are stored, so a hit
 * rebuilds the earlier image's list and compares real keys. A claim is recorded only once all its
 * names have passed.
 */
#include "save/claims.h"

#include <functional>  // hash
#include <utility>     // move
#include <vector>

#include "formats/rgb.h"
#include "names/names.h"
#include "pi/writer.h"
#include "platform/identity.h"

namespace kelvo::save {

namespace {

// The names a save of `name` and an export of its palette write, as the
// writer and the palette file say.
std::vector<std::string> written_names(const std::string& name, pi::SaveNames save,
                                       bool will_save, bool will_export, bool with_image) {
    // The order here is part of the stored data: Claim::which indexes this list when it is rebuilt
    // from the same flags. Save and export without the image give backup 0, temporary 1, then the
    // two palette names 2 and 3.
    std::vector<std::string> written;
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

std::vector<std::string> written_names(const std::string& name, bool will_save, bool will_export,
                                       bool with_image) {
    return written_names(name, pi::save_names(name), will_save, will_export, with_image);
}

}  // namespace

NameClaims::Key NameClaims::key_of(const std::string& name) {
    FolderIds folders;
    return key_of(name, folders);
}

// The names one image writes stand in one or two folders: each folder is
// looked up once, not once a name.
NameClaims::Key NameClaims::key_of(const std::string& name, FolderIds& folders) {
    const std::string_view base = names::base_name(name);
    const std::string_view folder(name.data(), name.size() - base.size());
    // A bare "x.pi" has an empty folder, just like a fresh cache, so looked_up tells them apart. A
    // failed lookup is cached too.
    if (!folders.looked_up || folder != folders.folder) {
        folders.folder.assign(folder);
        folders.id = platform::directory_of(name);
        folders.looked_up = true;
    }
    // Without a directory identity the whole name is the key, so two spellings of one path no
    // longer match.
    if (!folders.id) return Key{std::nullopt, name};
    return Key{folders.id, std::string(base)};
}

std::uint64_t NameClaims::hash_of(const Key& key) {
    std::uint64_t hash = std::hash<std::string>{}(key.name);
    if (key.directory) {
        hash ^= (key.directory->inode + 0x9E3779B97F4A7C15u + (hash << 6) + (hash >> 2));
        hash ^= (static_cast<std::uint64_t>(key.directory->device) + 0x9E3779B97F4A7C15u +
                 (hash << 6) + (hash >> 2));
    }
    return hash;
}

std::optional<Clash> NameClaims::claim(const std::string& name, const platform::FileId& file,
                                       bool will_save, bool will_export, bool with_image,
                                       std::size_t owner) {
    return claim(name, pi::save_names(name), file, will_save, will_export, with_image, owner);
}

std::optional<Clash> NameClaims::claim(const std::string& name, const pi::SaveNames& names,
                                       const platform::FileId& file, bool will_save,
                                       bool will_export, bool with_image, std::size_t owner) {
    const std::vector<std::string> written =
        written_names(name, names, will_save, will_export, with_image);
    std::vector<std::uint64_t> hashes;
    for (const std::string& one : written) {
        const Key key = key_of(one, folders_);
        const std::uint64_t hash = hash_of(key);
        const auto [first, last] = claimed_.equal_range(hash);
        for (auto it = first; it != last; ++it) {
            const Image& other = images_[it->second.image];
            // The same file claiming again, even under another name, is no clash.
            if (other.file == file) continue;
            const std::vector<std::string> theirs =
                written_names(other.name, other.will_save, other.will_export, other.with_image);
            // Equal hashes may come from different keys, so only this comparison decides.
            if (key_of(theirs[it->second.which]) == key) {
                return Clash{name, other.name, one, other.owner};
            }
        }
        // Held back until the loop ends, so a clash on a later name leaves no partial claim.
        hashes.push_back(hash);
    }
    if (hashes.empty()) return std::nullopt;
    const auto image = static_cast<std::uint32_t>(images_.size());
    images_.push_back(Image{name, owner, file, will_save, will_export, with_image});
    for (std::size_t i = 0; i < hashes.size(); ++i) {
        // i is the name's position in `written`, since each name that passed added one hash.
        claimed_.emplace(hashes[i], Claim{image, static_cast<std::uint32_t>(i)});
    }
    return std::nullopt;
}

}  // namespace kelvo::save
