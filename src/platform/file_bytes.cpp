/*
 * Loads a file as a private read-only mapping or, failing that, through a 64 KiB buffer into a
 * string. A non-null mapped_ is what marks the first case: view() and unmap() both go by it. Moves
 * therefore null it in the source, so that one object alone unmaps the pages.
 */
#include "platform/file_bytes.h"

#include <array>
#include <cstdint>
#include <utility>  // exchange

#include <sys/mman.h>  // mmap, munmap

#include "platform/file.h"

namespace kelvo::platform {

FileBytes::FileBytes(FileBytes&& other) noexcept
    : mapped_(std::exchange(other.mapped_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      read_(std::move(other.read_)) {}

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept {
    if (this != &other) {
        // Must come before the next line, which overwrites the only pointer to the old mapping.
        unmap();
        mapped_ = std::exchange(other.mapped_, nullptr);
        size_ = std::exchange(other.size_, 0);
        read_ = std::move(other.read_);
    }
    return *this;
}

FileBytes::~FileBytes() { unmap(); }

void FileBytes::unmap() {
    if (mapped_ != nullptr) ::munmap(const_cast<char*>(mapped_), size_);
    mapped_ = nullptr;
}

std::optional<FileBytes> whole_file(const std::string& path) {
    SystemResult<File> opened = open_for_reading(path);
    if (!opened) return std::nullopt;
    FileBytes bytes;
    const std::optional<FileStatus> status = opened->status();
    if (status && status->regular && status->size > 0) {
        // Mapped with its pages at once: one call instead of a fault for
        // every few of them.
        void* mapped = ::mmap(nullptr, status->size, PROT_READ, MAP_PRIVATE | MAP_POPULATE,
                              opened->fd(), 0);
        if (mapped != MAP_FAILED) {
            bytes.mapped_ = static_cast<const char*>(mapped);
            bytes.size_ = status->size;
            // A mapping outlives the descriptor it was made from, so the file need not stay open.
            return bytes;
        }
        bytes.read_.reserve(status->size);
    }
    std::array<std::uint8_t, 65536> buffer{};
    while (true) {
        const SystemResult<std::size_t> got = opened->read(buffer);
        if (!got) return std::nullopt;
        // A read of 0 is the end of the file, so an empty file gives empty bytes, not nullopt.
        if (*got == 0) return bytes;
        bytes.read_.append(reinterpret_cast<const char*>(buffer.data()), *got);
    }
}

}  // namespace kelvo::platform
