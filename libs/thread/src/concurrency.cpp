// The processor counts: online processors from sysconf, physical cores from
// /proc/cpuinfo.
#include "cpuinfo.hpp"

#include <vantle/thread/thread.hpp>

#include <fstream>

#include <unistd.h>

namespace vantle {

unsigned thread::hardware_concurrency() noexcept {
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n < 0 ? 0u : static_cast<unsigned>(n);
}

unsigned thread::physical_concurrency() noexcept {
    try {
        // A file that cannot be opened reads as empty.
        std::ifstream in("/proc/cpuinfo");
        return detail::count_physical_cores(in, hardware_concurrency());
    } catch (...) {
        return hardware_concurrency();
    }
}

}  // namespace vantle
