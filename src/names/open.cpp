/*
 * Opens files for reading and turns a platform error into a fault that carries the name as the
 * caller gave it. The overloads without a Place pass on an empty one, and open_regular runs
 * through open_regular_file, which runs through open_file, so a failure is built once and handed
 * up unchanged. Whether a file is regular is asked of the open file and not of its name, so the
 * file tested is the file returned. not_a_file is for later, when reading an open file has ended
 * early.
 */
#include "names/open.h"

#include <cerrno>   // EISDIR, ENOENT
#include <utility>  // move

#include "names/names.h"

namespace kelvo::names {

fault::Result<platform::File> open_file(const std::string& name) {
    return open_file(name, std::nullopt);
}

fault::Result<platform::File> open_file(const std::string& name, const Place& place) {
    platform::SystemResult<platform::File> opened =
        place ? platform::open_in_folder(*place) : platform::open_for_reading(name);
    if (!opened) return fault::cannot_open(name, opened.fault().error);
    return std::move(*opened);
}

fault::Result<platform::File> open_regular(const std::string& name) {
    return open_regular(name, std::nullopt);
}

fault::Result<platform::File> open_regular(const std::string& name, const Place& place) {
    fault::Result<RegularFile> opened = open_regular_file(name, place);
    if (!opened) return opened.fault();
    return std::move(opened->file);
}

fault::Result<RegularFile> open_regular_file(const std::string& name, const Place& place) {
    fault::Result<platform::File> opened = open_file(name, place);
    if (!opened) return opened.fault();
    std::optional<platform::FileStatus> status = opened->status();
    // Only a status that was read and is not regular refuses the file. When no status could be
    // had, the file passes and `status` is handed on empty, so a caller tests it before use.
    if (status && !status->regular()) return fault::cannot_open(name, ENOENT);
    return RegularFile{std::move(*opened), std::move(status)};
}

fault::Result<platform::File> open_stream(const std::string& name) {
    platform::SystemResult<platform::File> opened =
        name == "-" ? platform::open_standard_input() : platform::open_stream_for_reading(name);
    if (!opened) return fault::cannot_open(name, opened.fault().error);
    return std::move(*opened);
}

fault::Result<OpenedFile> open_existing(const std::string& name) {
    // With no variant to be found this is `name` again, and the open below supplies the errno.
    std::string actual = existing_case_variant(name);
    platform::SystemResult<platform::File> opened = platform::open_for_reading(actual);
    if (!opened) return fault::cannot_open(name, opened.fault().error);
    return OpenedFile{std::move(*opened), std::move(actual)};
}

namespace {

// A word for what a name that is no regular file stands for, as `ls`
// and `stat` say it.
const char* kind_word(platform::FileKind kind) {
    switch (kind) {
        case platform::FileKind::fifo: return "fifo";
        case platform::FileKind::character_device: return "character special file";
        case platform::FileKind::block_device: return "block special file";
        case platform::FileKind::socket: return "socket";
        default: return "special file";
    }
}

}  // namespace

std::optional<fault::Fault> not_a_file(const std::string& name, const platform::File& file) {
    const std::optional<platform::FileStatus> status = file.status();
    if (!status || status->regular()) return std::nullopt;
    // Directories are answered before kind_word, which has no word for them and would call one a
    // special file.
    if (status->directory()) return fault::cannot_open(name, EISDIR);
    return fault::not_a_file(name, kind_word(status->kind));
}

}  // namespace kelvo::names
