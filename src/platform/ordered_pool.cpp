#include "platform/ordered_pool.h"

#include <sched.h>  // sched_getaffinity, CPU_COUNT_S

namespace kelvo::platform {

unsigned available_cpus() {
    // A mask big enough for any machine Kelvo meets; a larger one fails the
    // call, and then every CPU the system has online counts.
    constexpr std::size_t CPUS = 4096;
    cpu_set_t* mask = CPU_ALLOC(CPUS);
    if (mask == nullptr) return 1;
    const std::size_t size = CPU_ALLOC_SIZE(CPUS);
    CPU_ZERO_S(size, mask);
    int count = 0;
    if (::sched_getaffinity(0, size, mask) == 0) count = CPU_COUNT_S(size, mask);
    CPU_FREE(mask);
    if (count <= 0) count = static_cast<int>(std::thread::hardware_concurrency());
    return count > 0 ? static_cast<unsigned>(count) : 1u;
}

}  // namespace kelvo::platform
