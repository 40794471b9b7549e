/*
 * Feeds the stream block by block and copies bytes out by length or up to a delimiter. A new block
 * is read only once position_ meets limit_, so no unread byte is overwritten.
 */
#include "platform/byte_stream.h"

#include <algorithm>  // copy_n, find, min

namespace kelvo::platform {

bool ByteStream::refill() {
    if (file_ == nullptr) return false;
    const SystemResult<std::size_t> got = file_->read(buffer_);
    error_ = got ? 0 : got.fault().error;
    // The view and positions stay as they were, so position_ still equals limit_ and a later call
    // reads the file again.
    if (!got || *got == 0) return false;
    memory_ = std::span<const std::uint8_t>(buffer_.data(), *got);
    position_ = 0;
    limit_ = *got;
    return true;
}

std::size_t ByteStream::read(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        if (position_ == limit_ && !refill()) break;
        const std::size_t n = std::min(out.size() - done, limit_ - position_);
        std::copy_n(memory_.begin() + static_cast<std::ptrdiff_t>(position_), n,
                    out.begin() + static_cast<std::ptrdiff_t>(done));
        position_ += n;
        offset_ += n;
        done += n;
    }
    return done;
}

bool ByteStream::read_until(std::uint8_t delimiter, std::string& out) {
    out.clear();
    bool any = false;
    // A piece may span blocks: "ab" ending one and "c" before the delimiter in the next give
    // "abc".
    for (std::span<const std::uint8_t> chunk = buffered(); !chunk.empty(); chunk = buffered()) {
        any = true;
        const auto end = std::find(chunk.begin(), chunk.end(), delimiter);
        const auto count = static_cast<std::size_t>(end - chunk.begin());
        out.append(reinterpret_cast<const char*>(chunk.data()), count);
        if (end != chunk.end()) {
            consume(count + 1);
            return true;
        }
        consume(count);
    }
    // With ',' as delimiter, "a,b" gives "a", "b", then false.
    return any;
}

}  // namespace kelvo::platform
