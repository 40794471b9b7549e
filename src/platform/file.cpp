#include "platform/file.h"

#include <algorithm>  // min
#include <array>
#include <cerrno>     // errno
#include <charconv>   // from_chars
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>     // open, O_* flags, AT_FDCWD, sync_file_range, posix_fadvise
#include <libgen.h>    // dirname
#include <sys/stat.h>  // fstat, fchmod, futimens
#include <unistd.h>    // read, pread, write, pwrite, fsync, close, lseek, ftruncate, copy_file_range

#include "platform/signals.h"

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

namespace {

// The errno of the call that just failed.
SystemError refused() { return SystemError{errno}; }

}  // namespace

SystemResult<std::size_t> File::read(std::span<std::uint8_t> buffer) {
    for (;;) {
        ssize_t n = ::read(fd_, buffer.data(), buffer.size());
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return refused();
    }
}

SystemResult<std::size_t> File::read_at(std::span<std::uint8_t> buffer,
                                        std::uint64_t offset) const {
    std::size_t done = 0;
    while (done < buffer.size()) {
        ssize_t n = ::pread(fd_, buffer.data() + done, buffer.size() - done,
                            static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return refused();
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

SystemResult<> File::write_all(std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return refused();
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

SystemResult<> File::write_all_at(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                             static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return refused();
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

namespace {

FileKind kind_of(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::regular;
    if (S_ISDIR(mode)) return FileKind::directory;
    if (S_ISFIFO(mode)) return FileKind::fifo;
    if (S_ISCHR(mode)) return FileKind::character_device;
    if (S_ISBLK(mode)) return FileKind::block_device;
    if (S_ISSOCK(mode)) return FileKind::socket;
    return FileKind::other;
}

FileStatus to_status(const struct stat& st) {
    FileStatus status;
    status.modified = st.st_mtim;
    status.permissions = st.st_mode & 07777;
    status.owner = st.st_uid;
    status.group = st.st_gid;
    status.id = FileId{st.st_dev, st.st_ino};
    status.size = static_cast<std::uint64_t>(st.st_size);
    status.links = static_cast<std::uint64_t>(st.st_nlink);
    status.kind = kind_of(st.st_mode);
    return status;
}

// What a call that returns 0 or -1 came to.
SystemResult<> result_of(int rc) {
    if (rc == 0) return {};
    return refused();
}

SystemResult<File> open_with(const std::string& path, int flags, mode_t permissions = 0) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, permissions);
    if (fd < 0) return refused();
    return File{fd};
}

}  // namespace

std::optional<FileStatus> File::status() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return std::nullopt;
    return to_status(st);
}

SystemResult<> File::sync() { return result_of(::fsync(fd_)); }

SystemResult<> File::set_modified(const timespec& modified) {
    const timespec times[2] = {{0, UTIME_OMIT}, modified};
    return result_of(::futimens(fd_, times));
}

SystemResult<> File::set_permissions(mode_t permissions) {
    if (::fchmod(fd_, permissions) == 0) return {};
    const SystemError error = refused();
    // A file system without permission bits at all (FAT through FUSE).
    if (error.error == ENOSYS) return {};
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && (st.st_mode & 07777) == permissions) return {};
    return error;
}

SystemResult<> File::set_owner(uid_t owner, gid_t group) {
    return result_of(::fchown(fd_, owner, group));
}

SystemResult<> File::close() {
    if (fd_ < 0) return {};
    // Linux releases the descriptor even when close reports an error.
    return result_of(::close(release()));
}

// O_NONBLOCK matters only for what is not a regular file; reads and writes
// of a regular file wait for the disk as ever.
SystemResult<File> open_for_reading(const std::string& path) {
    return open_with(path, O_RDONLY | O_NONBLOCK);
}

SystemResult<File> open_stream_for_reading(const std::string& path) {
    return open_with(path, O_RDONLY);
}

SystemResult<File> open_standard_input() {
    const int fd = ::fcntl(0, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return refused();
    return File{fd};
}

SystemResult<File> open_for_update(const std::string& path) {
    return open_with(path, O_RDWR | O_NONBLOCK);
}

SystemResult<File> create_new(const std::string& path, mode_t permissions) {
    return open_with(path, O_WRONLY | O_CREAT | O_EXCL, permissions);
}

std::optional<FileStatus> status_at(int folder, const std::string& name, Links links) {
    struct stat st {};
    const int flags = links == Links::followed ? 0 : AT_SYMLINK_NOFOLLOW;
    if (::fstatat(folder, name.c_str(), &st, flags) != 0) return std::nullopt;
    return to_status(st);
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

namespace {

// The process's umask as the kernel shows it in /proc/self/status
// ("Umask:\t0022"). Setting the umask to learn it, and back, would leave a
// moment in which a file another thread creates gets the wrong bits.
std::optional<mode_t> umask_shown() {
    File status(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
    if (!status.is_open()) return std::nullopt;
    std::array<std::uint8_t, 8192> bytes{};
    const SystemResult<std::size_t> got = status.read_at(bytes, 0);
    if (!got) return std::nullopt;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), *got);
    constexpr std::string_view KEY = "\nUmask:";
    const std::size_t at = text.find(KEY);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view digits = text.substr(at + KEY.size());
    while (!digits.empty() && (digits.front() == '\t' || digits.front() == ' ')) {
        digits.remove_prefix(1);
    }
    unsigned mask = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), mask, 8);
    if (error != std::errc{} || end == digits.data()) return std::nullopt;
    return static_cast<mode_t>(mask & 0777);
}

}  // namespace

mode_t default_permissions() {
    // Where the umask cannot be read, a new file is kept to its owner:
    // never wider than the user may want.
    const mode_t mask = umask_shown().value_or(0077);
    return 0666 & ~mask;
}

bool links_unsupported(const SystemError& failure) {
    const int error = failure.error;
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}

bool is_directory(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_directory_behind_links(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool name_too_long(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) != 0 && errno == ENAMETOOLONG;
}

SystemResult<> remove_file(const std::string& path) { return result_of(::unlink(path.c_str())); }

SystemResult<> rename_file(const std::string& from, const std::string& to) {
    return result_of(::rename(from.c_str(), to.c_str()));
}

SystemResult<> link_file(const std::string& existing, const std::string& new_name) {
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
// How much copied data is handed to the disk at a time while the copy goes on.
constexpr off_t WRITE_BEHIND_STEP = off_t{32} << 20;

// Hands the copied data to the disk while the copy goes on, so that the sync
// after the copy finds little left to write. It also drops the source's copied
// pages from the page cache: after a save the old file is only the backup, or
// gone, and a file removed with its pages still cached keeps its remover
// waiting while they are evicted (on ext4 about as long again as freeing its
// blocks). It works on a thread of its own, so that the copy never waits for
// the disk to take the data; a copy of less than one step does without, and
// so does one where no thread can be started.
class WriteBehind {
public:
    // `to` receives the source's bytes from `start` on, `shift` bytes further on.
    WriteBehind(int from, int to, off_t start, off_t shift);
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;
    ~WriteBehind();

    // Everything of the source before `position` has been copied.
    void copied_up_to(off_t position);

private:
    void start_thread();
    void run();
    void hand_over(off_t begin, off_t end) const;

    const int from_;
    const int to_;
    const off_t shift_;
    std::mutex mutex_;
    std::condition_variable wake_;
    off_t copied_;        // guarded by mutex_
    bool done_ = false;   // guarded by mutex_
    off_t announced_;     // the copy's own: where it last woke the thread
    off_t handed_;        // the thread's own, or the copy's when there is none
    bool tried_thread_ = false;
    std::thread thread_;
};

WriteBehind::WriteBehind(int from, int to, off_t start, off_t shift)
    : from_(from), to_(to), shift_(shift), copied_(start), announced_(start), handed_(start) {}

void WriteBehind::start_thread() {
    const SignalsBlockedForNewThreads blocked;
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        // No thread: copied_up_to does the work itself.
    }
}

WriteBehind::~WriteBehind() {
    if (!thread_.joinable()) {
        hand_over(handed_, copied_);
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        done_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void WriteBehind::copied_up_to(off_t position) {
    if (thread_.joinable()) {
        {
            const std::lock_guard lock(mutex_);
            copied_ = position;
        }
        if (position - announced_ >= WRITE_BEHIND_STEP) {
            announced_ = position;
            wake_.notify_one();
        }
        return;
    }
    copied_ = position;
    if (position - handed_ < WRITE_BEHIND_STEP) return;
    // A copy of more than one step gets the thread; a smaller one is handed
    // over whole at the end.
    if (!tried_thread_) {
        tried_thread_ = true;
        start_thread();
        if (thread_.joinable()) {
            announced_ = position;
            return;
        }
    }
    hand_over(handed_, position);
    handed_ = position;
}

void WriteBehind::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return done_ || copied_ - handed_ >= WRITE_BEHIND_STEP; });
        const off_t end = copied_;
        const bool last = done_;
        lock.unlock();
        hand_over(handed_, end);
        handed_ = end;
        if (last) return;
        lock.lock();
    }
}

void WriteBehind::hand_over(off_t begin, off_t end) const {
    if (end <= begin) return;
    // Only a hint, so its result does not count: the fsync that follows
    // reports any write that failed, as Linux keeps write-back errors for it.
    // That is also why none of the waiting flags is used: waiting here would
    // take such an error for itself, and the fsync would no longer see it.
    ::sync_file_range(to_, begin + shift_, end - begin, SYNC_FILE_RANGE_WRITE);
    ::posix_fadvise(from_, begin, end - begin, POSIX_FADV_DONTNEED);
}

// Copies [from_offset, end) of the source `shift` bytes further on in the
// destination. Where the two offsets differ the copy goes through a buffer
// with read and write: copy_file_range between offsets that differ is several
// times slower on ext4. Where they are equal the kernel copies (and file
// systems that share blocks between files may share them).
class Copier {
public:
    Copier(int from, int to, off_t start, off_t shift)
        : from_(from), to_(to), shift_(shift), behind_(from, to, start, shift) {}

    SystemResult<> copy(off_t from_offset, off_t end) {
        if (shift_ == 0 && kernel_copies_) return copy_in_kernel(from_offset, end);
        return copy_by_blocks(from_offset, end);
    }

private:
    SystemResult<> copy_in_kernel(off_t from_offset, off_t end);
    SystemResult<> copy_by_blocks(off_t from_offset, off_t end);

    const int from_;
    const int to_;
    const off_t shift_;
    bool kernel_copies_ = true;
    std::vector<std::uint8_t> block_;
    WriteBehind behind_;
};

SystemResult<> Copier::copy_by_blocks(off_t from_offset, off_t end) {
    block_.resize(COPY_BLOCK);
    while (from_offset < end) {
        const std::size_t want = static_cast<std::size_t>(
            std::min<off_t>(end - from_offset, static_cast<off_t>(block_.size())));
        const ssize_t n = ::pread(from_, block_.data(), want, from_offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return refused();
        }
        if (n == 0) return SystemError{EIO};  // the file shrank under us: the copy would be short
        std::size_t done = 0;
        while (done < static_cast<std::size_t>(n)) {
            const ssize_t w = ::pwrite(to_, block_.data() + done, static_cast<std::size_t>(n) - done,
                                       from_offset + shift_ + static_cast<off_t>(done));
            if (w < 0) {
                if (errno == EINTR) continue;
                return refused();
            }
            done += static_cast<std::size_t>(w);
        }
        from_offset += n;
        behind_.copied_up_to(from_offset);
    }
    return {};
}

SystemResult<> Copier::copy_in_kernel(off_t from_offset, off_t end) {
    while (from_offset < end) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<off_t>(end - from_offset, WRITE_BEHIND_STEP));
        loff_t in = from_offset;
        loff_t out = from_offset + shift_;
        const ssize_t n = ::copy_file_range(from_, &in, to_, &out, want, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                errno == EPERM || errno == ETXTBSY) {
                kernel_copies_ = false;
                return copy_by_blocks(from_offset, end);
            }
            return refused();
        }
        // Some file systems report 0 for what they cannot copy this way;
        // the rest then goes through the buffer.
        if (n == 0) {
            kernel_copies_ = false;
            return copy_by_blocks(from_offset, end);
        }
        from_offset += n;
        behind_.copied_up_to(from_offset);
    }
    return {};
}

}  // namespace

namespace {

// A tail this small (a small picture's data) is copied by one read and one
// write: the kernel's copy, the holes and the write-behind cost more calls
// than the data are worth.
constexpr off_t SMALL_COPY = 64 * 1024;

SystemResult<> copy_small(const File& from, off_t start, off_t end, const File& to, off_t shift) {
    if (end <= start) return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(end - start));
    const SystemResult<std::size_t> got = from.read_at(bytes, static_cast<std::uint64_t>(start));
    if (!got) return got.fault();
    if (*got != bytes.size()) return SystemError{EIO};  // the file shrank: the copy would be short
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::pwrite(to.fd(), bytes.data() + done, bytes.size() - done,
                                   start + shift + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return refused();
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

// Gives the copy its full length, also where the source ends in a hole;
// only where it lacks it, since some file systems (FAT through FUSE, say)
// refuse to truncate at all.
SystemResult<> give_length(const File& to, off_t length) {
    struct stat written {};
    if (::fstat(to.fd(), &written) != 0) return refused();
    if (written.st_size != length && ::ftruncate(to.fd(), length) != 0) return refused();
    return {};
}

}  // namespace

SystemResult<> copy_tail(const File& from, std::uint64_t from_offset, const File& to,
                         std::uint64_t to_offset, std::optional<std::uint64_t> from_size) {
    struct stat st {};
    if (!from_size && ::fstat(from.fd(), &st) != 0) return refused();
    const off_t end = from_size ? static_cast<off_t>(*from_size) : st.st_size;
    const off_t start = static_cast<off_t>(from_offset);
    const off_t shift = static_cast<off_t>(to_offset) - start;
    if (end >= start && end - start <= SMALL_COPY) {
        // Every byte is written, up to the end: the copy has its length.
        return copy_small(from, start, end, to, shift);
    }
    Copier copier(from.fd(), to.fd(), start, shift);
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
        if (SystemResult<> copied = copier.copy(data, hole); !copied) return copied;
        position = hole;
    }
    if (end < start) return {};
    return give_length(to, end + shift);
}

}  // namespace kelvo::platform
