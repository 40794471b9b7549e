// How many more files the process may hold open, for work that opens many
// at once (reading ahead, pictures on several threads) and must not run out
// where doing one at a time would not.
#pragma once

#include <cstddef>
#include <optional>

namespace kelvo::platform {

// The descriptors this process may still open (RLIMIT_NOFILE less those
// open now, 0 where it holds them all), or nothing where there is no limit.
std::optional<std::size_t> descriptors_left();

}  // namespace kelvo::platform
