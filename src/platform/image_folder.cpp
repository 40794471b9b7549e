#include "platform/image_folder.h"

#include <cerrno>  // errno

#include <fcntl.h>     // openat, O_* flags
#include <sys/stat.h>  // stat
#include <unistd.h>    // unlinkat, linkat, fsync

namespace kelvo::platform {

namespace {

SystemResult<> result_of(int rc) {
    if (rc == 0) return {};
    return SystemError{errno};
}

}  // namespace

SystemResult<std::shared_ptr<const ImageFolder>> ImageFolder::holding(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const char* name = folder.empty() ? "." : folder.c_str();
    int fd = ::open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    // A folder its user may write in but not list is still reached by its
    // descriptor; only the sync at the end is then not to be had.
    if (fd < 0 && errno == EACCES) fd = ::open(name, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return SystemError{errno};
    File handle(fd);
    const std::optional<FileStatus> status = handle.status();
    if (!status) return SystemError{errno};
    return std::make_shared<const ImageFolder>(std::move(handle), status->id, std::move(folder));
}

bool ImageFolder::still_named() const {
    const std::optional<FileStatus> now = status_of(path_.empty() ? "." : path_);
    return now && now->directory() && now->id == id_;
}

SystemResult<File> ImageFolder::open(const std::string& name, Use use) const {
    const int access = use == Use::update ? O_RDWR : O_RDONLY;
    const int opened =
        ::openat(fd(), name.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (opened < 0) return SystemError{errno};
    return File(opened);
}

std::optional<FileStatus> ImageFolder::status(const std::string& name, Links links) const {
    return status_at(fd(), name, links);
}

SystemResult<> ImageFolder::remove(const std::string& name) const {
    return result_of(::unlinkat(fd(), name.c_str(), 0));
}

SystemResult<> ImageFolder::rename(const std::string& from, const std::string& to) const {
    return result_of(::renameat(fd(), from.c_str(), fd(), to.c_str()));
}

SystemResult<> ImageFolder::link(const std::string& existing, const std::string& new_name) const {
    // Without AT_SYMLINK_FOLLOW a symbolic link is linked itself, as rename
    // would move it.
    return result_of(::linkat(fd(), existing.c_str(), fd(), new_name.c_str(), 0));
}

void ImageFolder::sync() const { static_cast<void>(::fsync(fd())); }

void sync_folder(const std::string& path) {
    const int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    static_cast<void>(::fsync(fd));
    ::close(fd);
}

std::string name_in_folder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace kelvo::platform
