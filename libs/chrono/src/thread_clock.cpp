// thread_clock over the calling thread's CPU-time clock.
#include <vantle/chrono/thread_clock.hpp>

#include "clock_error.hpp"

#include <time.h>
#include <cerrno>

namespace vantle {
namespace chrono {

// Reads the CPU time used by the calling thread as nanoseconds; a failed reading gives a zero time
// point, and the error_code form also reports why.
thread_clock::time_point thread_clock::now() noexcept {
    ::timespec ts{0, 0};
    if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0)
        return time_point();
    // Seconds are widened to 64 bits before multiplying: 2 s and 5 ns give 2000000005.
    return time_point(duration(static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec));
}

thread_clock::time_point thread_clock::now(system::error_code& ec) {
    ::timespec ts{0, 0};
    if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0) {
        detail::report_error(ec, errno, "chrono::thread_clock", __func__, __FILE__, __LINE__);
        return time_point();
    }
    detail::clear_error(ec);
    return time_point(duration(static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec));
}

}  // namespace chrono
}  // namespace vantle
