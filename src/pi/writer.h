// Writing an edited header back: in place when it keeps its size and no
// backup is wanted, otherwise through a new file that replaces the image,
// the old file staying as the ".BAK" backup.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fault/fault.h"
#include "pi/header.h"
#include "platform/file.h"
#include "platform/image_folder.h"
#include "platform/new_file.h"

namespace kelvo::pi {

struct SaveOptions {
    bool keep_date = false;  // give the saved file the old modification time
    bool no_backup = false;
    bool keep_backup = false;  // an existing ".BAK" stays as it is
    // The image as it was when its header was read; its time is the one kept.
    std::optional<platform::FileStatus> original;
    // Where the picture data begin in the image as it was read.
    std::int64_t picture_offset = 0;
    // Make the new name durable before returning. A batch of saves in one
    // folder may leave that to the end (sync_directory_of once), since each
    // file is whole under its name at every moment either way.
    bool sync_directory = true;
};

// A header no longer than this is saved in place (same size, no backup) by
// one write within the file's first page, which a kill cannot tear; a
// longer one goes through the temporary file.
inline constexpr std::size_t IN_PLACE_LIMIT = 4096;

// The names a save of the image `name` writes, beside the file a symbolic
// link leads to: that file, its temporary file, its backup, and the name
// the old image takes before it replaces the backup.
struct SaveNames {
    std::string target;
    std::string temporary;
    std::string backup;
    std::string new_backup;
};
SaveNames save_names(const std::string& name);

// Refuses a save whose names beside the image (links followed) lead to the
// image itself: side_is_image, naming the image and that name. By the
// names as paths, or in the image's open folder.
fault::Result<> check_save_names(const std::string& name, const platform::FileId& image);
fault::Result<> check_save_names(const std::string& name, const SaveNames& names,
                                 const platform::FileId& image);
fault::Result<> check_save_names(const std::string& name, const SaveNames& names,
                                 const platform::ImageFolder& folder,
                                 const platform::FileId& image);

// Where a save goes: the image by the name the run found it by, its names
// beside it, the folder that holds them, open, and the image itself as
// read from there.
struct SaveTarget {
    const std::string& shown;
    const SaveNames& names;
    const std::shared_ptr<const platform::ImageFolder>& folder;
    const platform::File& image;
};

// The header's bytes in the Pi layout.
std::vector<std::uint8_t> encode_header(const Header& header);

// What a save did: which file now holds the image, and how its backup went:
// where the new image has its name but the old one could not take the
// backup's, why (the old image then stays under its staged name, which the
// next run finishes).
struct Saved {
    platform::FileId file;
    fault::Result<> backup;
};

// Saves the header in front of the image's unchanged picture data, and
// returns which file now holds the image. A failure, or an image that is no
// longer the file `options.original` describes in the folder it was found
// in, leaves the image and any backup as they were and is returned as the
// fault. Every name is made, renamed and removed in `target.folder`.
// `temporary` is the image's temporary file (save_names) in that folder:
// made already where the run took its turn with the image, otherwise made
// now. Only save::ReadImage calls this, inside the turn it holds.
fault::Result<Saved> save_pi_file(const Header& header, const SaveTarget& target,
                                  const SaveOptions& options, platform::NewFile& temporary);

}  // namespace kelvo::pi
