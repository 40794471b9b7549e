// Files: an owning handle for an open file and the few operations Kelvo needs
// on names (remove, rename, link). A call that can fail returns a
// SystemResult: its value, or the errno the system gave. The callers know
// which file the user knows it by, and turn that into their fault.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <sys/types.h>  // mode_t, uid_t, gid_t
#include <time.h>       // timespec

#include "fault/fault.h"

namespace kelvo::platform {

// The folder a relative name is taken in where no open folder is given:
// the current one (AT_FDCWD).
inline constexpr int CURRENT_FOLDER = -100;

// Why the system refused a call: its errno.
struct SystemError {
    int error = 0;
};
template <typename T = void>
using SystemResult = fault::Result<T, SystemError>;

// Which file a name or a descriptor leads to.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    auto operator<=>(const FileId&) const = default;
};

// What a name stands for, as far as a listing tells it apart.
enum class FileKind { regular, directory, fifo, character_device, block_device, socket, other };

struct FileStatus {
    timespec modified{};
    mode_t permissions = 0;  // the permission bits (07777)
    uid_t owner = 0;
    gid_t group = 0;
    FileId id;
    std::uint64_t size = 0;
    std::uint64_t links = 0;  // how many names the file has
    FileKind kind = FileKind::other;
    bool regular() const { return kind == FileKind::regular; }  // no FIFO, device, folder...
    bool directory() const { return kind == FileKind::directory; }
};

// An open file descriptor, closed when the handle goes out of scope.
class File {
public:
    File() = default;
    explicit File(int fd) : fd_(fd) {}
    File(File&& other) noexcept : fd_(other.release()) {}
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // Reads at the current position: the count read, 0 at the end.
    SystemResult<std::size_t> read(std::span<std::uint8_t> buffer);
    // Reads at an offset until the buffer is full or the file ends: the
    // count read. The file's position stays as it is.
    SystemResult<std::size_t> read_at(std::span<std::uint8_t> buffer, std::uint64_t offset) const;
    // Writes every byte at the current position, or at an offset.
    SystemResult<> write_all(std::span<const std::uint8_t> bytes);
    SystemResult<> write_all_at(std::span<const std::uint8_t> bytes, std::uint64_t offset);

    std::optional<FileStatus> status() const;
    SystemResult<> sync();
    SystemResult<> set_modified(const timespec& modified);
    // A file system that keeps no bits may refuse the call, which counts
    // only where it has chmod at all and the file has other bits than those
    // wanted.
    SystemResult<> set_permissions(mode_t permissions);
    SystemResult<> set_owner(uid_t owner, gid_t group);
    SystemResult<> close();

private:
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    int fd_ = -1;
};

// Both open without waiting: a FIFO or a device opens at once (and is then
// told apart by its status), it never holds the program up.
SystemResult<File> open_for_reading(const std::string& path);
SystemResult<File> open_for_update(const std::string& path);  // read and write, not truncated
// For reading a stream of names: a FIFO is waited for, as a reader of it
// expects.
SystemResult<File> open_stream_for_reading(const std::string& path);
// Standard input, as a file of its own (closing it leaves descriptor 0 open).
SystemResult<File> open_standard_input();
// Creates a new file; fails when any entry of that name exists.
SystemResult<File> create_new(const std::string& path, mode_t permissions);

std::optional<FileStatus> status_of(const std::string& path);  // follows symbolic links
// The status of `name` in the open folder `folder` (a descriptor, or
// CURRENT_FOLDER), its symbolic link followed or not.
enum class Links { followed, not_followed };
std::optional<FileStatus> status_at(int folder, const std::string& name, Links links);
bool is_regular_file(const std::string& path);  // follows symbolic links
bool is_directory(const std::string& path);     // a symbolic link is no directory
bool is_directory_behind_links(const std::string& path);  // follows symbolic links
// True when the system refuses the path as too long (ENAMETOOLONG): the
// whole of it, or one of its parts.
bool name_too_long(const std::string& path);

// The permission bits a new file gets by default: 0666 less the umask.
mode_t default_permissions();
// True when a link failed because the file system keeps no hard links
// (vfat, exFAT, many network shares), not because of this one name.
bool links_unsupported(const SystemError& failure);

SystemResult<> remove_file(const std::string& path);  // removes a link itself
SystemResult<> rename_file(const std::string& from, const std::string& to);
SystemResult<> link_file(const std::string& existing, const std::string& new_name);
// Makes a finished rename durable; failures are of no consequence to the caller.
void sync_directory_of(const std::string& path);

// Copies everything of `from` behind from_offset to `to` at to_offset, and
// makes `to` end exactly there; `to` holds nothing beyond to_offset yet.
// Holes of a sparse source stay holes (but in a tail of 64 KiB or less,
// which is copied by one read and one write). Memory use does not depend on the
// amount copied. The copy is handed to the disk
// while it goes on, so that a sync of `to` afterwards has little left to do,
// and the copied part of `from` leaves the page cache (the source of a save
// is retired: kept only as the backup, or removed).
// `from_size`, where given, is the size of `from` as the caller knows it.
SystemResult<> copy_tail(const File& from, std::uint64_t from_offset, const File& to,
                         std::uint64_t to_offset,
                         std::optional<std::uint64_t> from_size = std::nullopt);

}  // namespace kelvo::platform
