// Buffered byte-by-byte reading of a header, from an open file or from
// memory.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/file.h"

namespace kelvo::pi {

class ByteStream {
public:
    explicit ByteStream(platform::File& file) : file_(&file) {}
    explicit ByteStream(std::span<const std::uint8_t> bytes)
        : memory_(bytes), limit_(bytes.size()) {}

    // The next byte, or nothing at the end of the data or on a read error.
    std::optional<std::uint8_t> next() {
        if (position_ == limit_ && !refill()) return std::nullopt;
        ++offset_;
        return memory_[position_++];
    }
    // Bytes consumed so far.
    std::uint64_t offset() const { return offset_; }

private:
    // Reads the next block of a file; memory has no next block.
    bool refill();

    platform::File* file_ = nullptr;
    std::span<const std::uint8_t> memory_;
    std::size_t position_ = 0;
    std::size_t limit_ = 0;
    std::uint64_t offset_ = 0;
    std::array<std::uint8_t, 8192> buffer_{};
};

}  // namespace kelvo::pi
