#include "platform/byte_stream.h"

#include <algorithm>  // copy_n, min

namespace kelvo::platform {

bool ByteStream::refill() {
    if (file_ == nullptr) return false;
    const ReadCount got = file_->read(buffer_);
    if (got.error != 0 || got.count == 0) return false;
    memory_ = std::span<const std::uint8_t>(buffer_.data(), got.count);
    position_ = 0;
    limit_ = got.count;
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

}  // namespace kelvo::platform
