// Buffered byte-by-byte reading of a header, from an open file or from
// memory, and a reader on top of it that notes where the data end.
#pragma once

#include <algorithm>  // min
#include <array>
#include <cstdint>
#include <cstring>  // memchr
#include <optional>
#include <span>
#include <string>

#include "platform/file.h"

namespace kelvo::platform {

// The stream reads a file's blocks into a buffer of its own and looks at
// them through a view of that buffer; so it is neither copied nor moved,
// which would leave the view on the old buffer.
class ByteStream {
public:
    // The file's bytes from its current position; `first_block` (bytes read
    // of it already, as a file read ahead has) comes before them.
    explicit ByteStream(File& file, std::span<const std::uint8_t> first_block = {})
        : file_(&file), memory_(first_block), limit_(first_block.size()) {}
    explicit ByteStream(std::span<const std::uint8_t> bytes)
        : memory_(bytes), limit_(bytes.size()) {}
    ByteStream(const ByteStream&) = delete;
    ByteStream& operator=(const ByteStream&) = delete;

    // The next byte, or nothing at the end of the data or on a read error.
    std::optional<std::uint8_t> next() {
        if (position_ == limit_ && !refill()) return std::nullopt;
        ++offset_;
        return memory_[position_++];
    }
    // Copies the next bytes into `out`; fewer only at the end of the data.
    std::size_t read(std::span<std::uint8_t> out);
    // The bytes buffered and not read yet (the next block is read when none
    // are left); empty at the end of the data. consume() passes over them.
    std::span<const std::uint8_t> buffered() {
        if (position_ == limit_ && !refill()) return {};
        return memory_.subspan(position_, limit_ - position_);
    }
    void consume(std::size_t count) {
        position_ += count;
        offset_ += count;
    }
    // Bytes consumed so far.
    std::uint64_t offset() const { return offset_; }
    // The errno of the read that ended the data, or 0 where they ended.
    int error() const { return error_; }
    // The bytes up to the next `delimiter` (read, not kept) into `out`, as
    // lines or NUL-separated names are read: true for each piece, the last
    // one ending at the end of the data too; false once nothing is left.
    bool read_until(std::uint8_t delimiter, std::string& out);

private:
    // Reads the next block of a file; memory has no next block.
    bool refill();

    File* file_ = nullptr;
    std::span<const std::uint8_t> memory_;
    std::size_t position_ = 0;
    std::size_t limit_ = 0;
    std::uint64_t offset_ = 0;
    int error_ = 0;
    // Most headers fit in one block. Left uninitialised: a listing makes one
    // stream per file, and only the bytes read are ever looked at.
    std::array<std::uint8_t, 4096> buffer_;
};

// Reads the fields of a header, every byte of which must be there. Once the
// data end (or cannot be read), every further byte reads as 0 and ended()
// holds: a reader checks it where what it read so far would decide
// something, and gives its own answer for a header that ends early.
class HeaderBytes {
public:
    explicit HeaderBytes(ByteStream& input) : input_(input) {}

    bool ended() const { return ended_; }

    std::uint8_t byte() {
        const std::optional<std::uint8_t> b = ended_ ? std::nullopt : input_.next();
        if (!b) {
            ended_ = true;
            return 0;
        }
        return *b;
    }
    // High byte first.
    std::uint16_t word_be() {
        const unsigned high = byte();
        return static_cast<std::uint16_t>(high * 256u + byte());
    }
    // Low byte first.
    std::uint16_t word_le() {
        const unsigned low = byte();
        return static_cast<std::uint16_t>(low + byte() * 256u);
    }
    void skip(std::size_t count) {
        for (std::size_t i = 0; i < count && !ended_; ++i) byte();
    }
    // Reads a text up to the first `end` or `other_end` byte (the same byte
    // twice for one) and returns that byte (read, not kept); 0 when the data
    // end first. The text's bytes go into `text` while it holds fewer than
    // `room`; `count` grows by every one of them.
    std::uint8_t text_until(std::uint8_t end, std::uint8_t other_end, std::string& text,
                            std::size_t room, std::size_t& count) {
        while (!ended_) {
            const std::span<const std::uint8_t> chunk = input_.buffered();
            if (chunk.empty()) break;
            const std::size_t n = first_of(chunk, end, other_end);
            const std::size_t kept = std::min(n, room - std::min(room, text.size()));
            text.append(reinterpret_cast<const char*>(chunk.data()), kept);
            count += n;
            if (n < chunk.size()) {
                input_.consume(n + 1);
                return chunk[n];
            }
            input_.consume(n);
        }
        ended_ = true;
        return 0;
    }
    // Fills `out` with the next bytes (zeros past the end).
    void bytes(std::span<std::uint8_t> out) {
        const std::size_t got = ended_ ? 0 : input_.read(out);
        if (got != out.size()) {
            std::fill(out.begin() + static_cast<std::ptrdiff_t>(got), out.end(), std::uint8_t{0});
            ended_ = true;
        }
    }
    std::uint64_t offset() const { return input_.offset(); }

private:
    // Where the first `a` or `b` stands in `bytes`, or its size: memchr looks
    // at many bytes at a time, where a loop takes one.
    static std::size_t first_of(std::span<const std::uint8_t> bytes, std::uint8_t a,
                                std::uint8_t b) {
        const auto at = [bytes](std::uint8_t byte, std::size_t within) {
            const void* found = std::memchr(bytes.data(), byte, within);
            return found == nullptr ? within
                                    : static_cast<std::size_t>(
                                          static_cast<const std::uint8_t*>(found) - bytes.data());
        };
        const std::size_t first = at(a, bytes.size());
        return b == a || first == 0 ? first : at(b, first);
    }

    ByteStream& input_;
    bool ended_ = false;
};

}  // namespace kelvo::platform
