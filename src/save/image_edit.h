// One image changed on disk, from taking the run's turn with it to giving
// the turn back. Every way Kelvo writes beside an image (an edit, "-r",
// --apply) goes through these two types, whose steps follow one another by
// construction: an OpenImage is had only with the turn held and the names
// beside the image checked, a ReadImage only from an OpenImage, and a save
// only once, from a ReadImage.
//
// How a save goes, and what it checks on the way:
//  1. The image is opened by its name (a regular file only), or, where a
//     check found it moments ago, taken as the check found it. The folder
//     that holds it (beside the file its links lead to) is opened once and
//     must hold that very file under its own name; every later step on a
//     name goes through that folder, never through a link in its place, so
//     that a folder swapped for a link after the checks steers no step
//     elsewhere. The names a save and an export write beside the image
//     (NAME.$$$, NAME.BAK, NAME.B$$, NAME.RGB) are checked not to lead to
//     the image itself.
//  2. The turn is taken: NAME.$$$ is created and locked. Another Kelvo
//     holding it is waited for as long as asked; where the folder allows no
//     new file, the run goes on without a turn and the save says why later.
//  3. The image is opened again in its folder, since another Kelvo may have
//     saved a new file under the name while this one waited.
//  4. The header is read; its file's identity (device, inode, size, time)
//     is kept.
//  5. "-r": NAME.RGB is written in NAME.$$$ and renamed into place, and the
//     turn is taken again behind it.
//  6. "-p": the ".RGB" file is read into the request's palette; the edit
//     itself is a pure function of header and request (pi/edit.h).
//  7. The save (pi/writer.h): in place, or NAME.$$$ written whole, the old
//     image staged as NAME.B$$, the identity checked once more with the
//     signals held (the folder's name must still lead to the folder, and
//     the folder hold the file read), NAME.$$$ renamed over the image and
//     NAME.B$$ over NAME.BAK. A large old NAME.BAK is held open through that rename and
//     its blocks are freed only then, by a process of its own, so that no
//     step waits on them.
//  8. The turn is given back: NAME.$$$ is gone, by rename or removal, also
//     when a step fails or a signal ends the run.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "fault/fault.h"
#include "names/open.h"
#include "pi/edit.h"
#include "pi/header.h"
#include "pi/reader.h"
#include "pi/writer.h"
#include "platform/file.h"
#include "platform/image_folder.h"
#include "platform/new_file.h"

namespace kelvo::save {

struct Access {
    bool saves = false;    // an edit, which may save the image
    bool exports = false;  // "-r", which writes the palette beside it
    unsigned wait_seconds = 0;  // how long to wait for another Kelvo
    bool keep_backup = false;   // an existing ".BAK" stays as it is
};

// Told, before the run waits, that another Kelvo holds the image's turn.
using WaitNotice = std::function<void(const std::string& name, unsigned seconds)>;

struct SaveSettings {
    bool keep_date = false;    // the saved file keeps the old modification time
    bool no_backup = false;    // "-b"
    bool keep_backup = false;  // an existing ".BAK" stays as it is
    // A batch of saves makes the folders durable once, at its end.
    bool sync_directory = true;
};

class ReadImage;

// The image open, the names beside it checked, the run's turn held.
class OpenImage {
public:
    // Opens the regular file `name` once the run holds its turn with it.
    // A wait that runs out is wait_ran_out; a name beside the image that
    // leads to the image itself is side_is_image, found before anything is
    // written or removed.
    // A file a walk found (`place`) is opened through its folder, and the
    // name must still lead to it, since the save goes by the name. Where a
    // check found the file moments ago (`checked`), it is not looked up by
    // its name again: the folder must hold it unchanged, or the open is
    // image_changed.
    static fault::Result<OpenImage> open(
        const std::string& name, const Access& access, const WaitNotice& notice,
        const names::Place& place = {},
        const std::optional<platform::FileStatus>& checked = std::nullopt);


    // The image as it was opened, if the system says.
    const std::optional<platform::FileStatus>& status() const { return status_; }

    // Reads the header: the next step.
    ReadImage read() &&;

private:
    OpenImage(std::string name, pi::SaveNames names, Access access,
              std::shared_ptr<const platform::ImageFolder> folder, platform::File file,
              std::optional<platform::FileStatus> status, std::unique_ptr<platform::NewFile> turn);

    std::string name_;
    pi::SaveNames names_;  // beside the file its links lead to
    Access access_;
    std::shared_ptr<const platform::ImageFolder> folder_;  // holds the image and its names
    platform::File file_;
    std::unique_ptr<platform::NewFile> turn_;  // none where the folder allows no new file
    std::optional<platform::FileStatus> status_;
    friend class ReadImage;
};

// The header read, the turn still held until the save or the end.
class ReadImage {
public:
    const pi::Header& header() const { return header_; }
    const pi::ReadResult& result() const { return result_; }
    const std::optional<platform::FileStatus>& status() const { return image_.status_; }
    // The folder the image was found in, held open for the save.
    const platform::ImageFolder& folder() const { return *image_.folder_; }
    // A header read whole without a problem, which an edit may save.
    bool editable() const { return result_.end == pi::ReadEnd::READ_OK; }
    // A 16-colour header with a palette, which "-r" writes out.
    bool has_rgb_palette() const;

    // "-r": NAME.RGB from the palette as read, complete before it replaces
    // an older one.
    fault::Result<> export_palette();

    // The header as the plan asks, the ".RGB" file it names read now.
    fault::Result<pi::Edited> edited(pi::EditRequest request,
                                     const std::optional<std::string>& rgb_file) const;

    // Saves `edited` in front of the unchanged picture data and gives the
    // turn back; says which file now holds the image and whether the backup
    // failed. A failure, or an image that is no longer the file that was
    // read, leaves the image and its backup as they were.
    fault::Result<pi::Saved> save(const pi::Header& edited, const SaveSettings& settings) &&;

private:
    explicit ReadImage(OpenImage image);

    OpenImage image_;
    pi::Header header_;
    pi::ReadResult result_;
    friend class OpenImage;
};

}  // namespace kelvo::save
