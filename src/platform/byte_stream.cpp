#include "platform/byte_stream.h"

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

}  // namespace kelvo::platform
