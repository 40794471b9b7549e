// The whole of a file held for reading while a run goes on. A regular file
// is mapped, not copied: its pages are the page cache's own, and reading a
// large file into fresh memory costs a fault for every page of it. Kelvo
// replaces the files it reads this way by renaming a new one into place,
// which leaves the mapped one as it was; a file cut short in place by
// another program while it is mapped ends the run (SIGBUS).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::platform {

class FileBytes {
public:
    FileBytes() = default;
    FileBytes(FileBytes&& other) noexcept;
    FileBytes& operator=(FileBytes&& other) noexcept;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes();

    std::string_view view() const { return mapped_ ? std::string_view(mapped_, size_) : read_; }

private:
    friend std::optional<FileBytes> whole_file(const std::string& path);
    void unmap();
    const char* mapped_ = nullptr;  // the mapping, where there is one
    std::size_t size_ = 0;
    std::string read_;  // the bytes read, where the file was not mapped
};

// The file's bytes, or nothing where it cannot be opened or read. A file
// that cannot be mapped (empty, not regular, or refused) is read.
std::optional<FileBytes> whole_file(const std::string& path);

}  // namespace kelvo::platform
