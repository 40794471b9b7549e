#include "platform/byte_stream.h"

#include <algorithm>  // copy_n, min

namespace kelvo::platform {

bool ByteStream::refill() {
    if (file_ == nullptr) return false;
    const long n = file_->read(buffer_);
    if (n <= 0) return false;
    memory_ = std::span<const std::uint8_t>(buffer_.data(), static_cast<std::size_t>(n));
    position_ = 0;
    limit_ = static_cast<std::size_t>(n);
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
