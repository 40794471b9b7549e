#include "platform/file.h"

#include <algorithm>  // min
#include <cerrno>     // errno
#include <memory>     // unique_ptr
#include <vector>

#include <fcntl.h>     // open, O_* flags, AT_FDCWD
#include <libgen.h>    // dirname
#include <sys/stat.h>  // fstat, fchmod, futimens
#include <unistd.h>    // read, pread, write, pwrite, fsync, close, lseek, ftruncate, copy_file_range

namespace kelvo::platform {

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

File::~File() {
    if (fd_ >= 0) ::close(fd_);
}

long File::read(std::span<std::uint8_t> buffer) {
    for (;;) {
        ssize_t n = ::read(fd_, buffer.data(), buffer.size());
        if (n >= 0) return static_cast<long>(n);
        if (errno != EINTR) return -1;
    }
}

long File::read_at(std::span<std::uint8_t> buffer, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        ssize_t n = ::pread(fd_, buffer.data() + done, buffer.size() - done,
                            static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(done);
}

int File::write_all(std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

int File::write_all_at(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                             static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

namespace {

FileStatus to_status(const struct stat& st) {
    FileStatus status;
    status.modified = st.st_mtim;
    status.permissions = st.st_mode & 07777;
    status.owner = st.st_uid;
    status.group = st.st_gid;
    status.id = FileId{st.st_dev, st.st_ino};
    status.size = static_cast<std::uint64_t>(st.st_size);
    status.regular = S_ISREG(st.st_mode);
    return status;
}

int result_of(int rc) { return rc == 0 ? 0 : errno; }

OpenResult open_with(const std::string& path, int flags, mode_t permissions = 0) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, permissions);
    if (fd < 0) return OpenResult{File{}, errno};
    return OpenResult{File{fd}, 0};
}

}  // namespace

std::optional<FileStatus> File::status() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return std::nullopt;
    return to_status(st);
}

int File::sync() { return result_of(::fsync(fd_)); }

int File::set_modified(const timespec& modified) {
    const timespec times[2] = {{0, UTIME_OMIT}, modified};
    return result_of(::futimens(fd_, times));
}

int File::set_permissions(mode_t permissions) { return result_of(::fchmod(fd_, permissions)); }

int File::set_owner(uid_t owner, gid_t group) { return result_of(::fchown(fd_, owner, group)); }

int File::close() {
    if (fd_ < 0) return 0;
    // Linux releases the descriptor even when close reports an error.
    return result_of(::close(release()));
}

// O_NONBLOCK matters only for what is not a regular file; reads and writes
// of a regular file wait for the disk as ever.
OpenResult open_for_reading(const std::string& path) {
    return open_with(path, O_RDONLY | O_NONBLOCK);
}

OpenResult open_for_update(const std::string& path) { return open_with(path, O_RDWR | O_NONBLOCK); }

OpenResult create_new(const std::string& path, mode_t permissions) {
    return open_with(path, O_WRONLY | O_CREAT | O_EXCL, permissions);
}

std::optional<FileStatus> status_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return to_status(st);
}

bool is_regular_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int remove_file(const std::string& path) { return result_of(::unlink(path.c_str())); }

int rename_file(const std::string& from, const std::string& to) {
    return result_of(::rename(from.c_str(), to.c_str()));
}

int link_file(const std::string& existing, const std::string& new_name) {
    // linkat without AT_SYMLINK_FOLLOW links a symbolic link itself, as
    // rename would move it.
    return result_of(::linkat(AT_FDCWD, existing.c_str(), AT_FDCWD, new_name.c_str(), 0));
}

void sync_directory_of(const std::string& path) {
    std::string copy = path;
    const char* dir = ::dirname(copy.data());
    int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

namespace {

constexpr std::size_t COPY_BLOCK = 1 << 20;

// Copies [from_offset, end) of one extent with read and write, for file
// systems that cannot copy_file_range between these files.
int copy_by_blocks(int from, off_t from_offset, off_t end, int to, off_t to_offset) {
    std::vector<std::uint8_t> block(COPY_BLOCK);
    while (from_offset < end) {
        std::size_t want = static_cast<std::size_t>(
            std::min<off_t>(end - from_offset, static_cast<off_t>(block.size())));
        ssize_t n = ::pread(from, block.data(), want, from_offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;  // the file shrank under us: the copy would be short
        std::size_t done = 0;
        while (done < static_cast<std::size_t>(n)) {
            ssize_t w = ::pwrite(to, block.data() + done, static_cast<std::size_t>(n) - done,
                                 to_offset + static_cast<off_t>(done));
            if (w < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            done += static_cast<std::size_t>(w);
        }
        from_offset += n;
        to_offset += n;
    }
    return 0;
}

int copy_extent(int from, off_t from_offset, off_t end, int to, off_t to_offset) {
    while (from_offset < end) {
        std::size_t want = static_cast<std::size_t>(
            std::min<off_t>(end - from_offset, off_t{1} << 30));
        loff_t in = from_offset;
        loff_t out = to_offset;
        ssize_t n = ::copy_file_range(from, &in, to, &out, want, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                errno == EPERM || errno == ETXTBSY) {
                return copy_by_blocks(from, from_offset, end, to, to_offset);
            }
            return errno;
        }
        // Some file systems report 0 for what they cannot copy this way;
        // the rest then goes through the read and write loop.
        if (n == 0) return copy_by_blocks(from, from_offset, end, to, to_offset);
        from_offset += n;
        to_offset += n;
    }
    return 0;
}

}  // namespace

int copy_tail(const File& from, std::uint64_t from_offset, const File& to,
              std::uint64_t to_offset) {
    struct stat st {};
    if (::fstat(from.fd(), &st) != 0) return errno;
    const off_t end = st.st_size;
    const off_t start = static_cast<off_t>(from_offset);
    const off_t shift = static_cast<off_t>(to_offset) - start;
    off_t position = start;
    while (position < end) {
        off_t data = ::lseek(from.fd(), position, SEEK_DATA);
        off_t hole = end;
        if (data < 0) {
            if (errno == ENXIO) break;  // nothing but a hole up to the end
            data = position;            // SEEK_DATA unsupported: copy it all
        } else {
            hole = ::lseek(from.fd(), data, SEEK_HOLE);
            if (hole < 0 || hole > end) hole = end;
        }
        if (int rc = copy_extent(from.fd(), data, hole, to.fd(), data + shift); rc != 0) {
            return rc;
        }
        position = hole;
    }
    // Gives the copy its full length, also where the source ends in a hole.
    if (end >= start && ::ftruncate(to.fd(), end + shift) != 0) return errno;
    return 0;
}

}  // namespace kelvo::platform
