// system_clock and steady_clock over clock_gettime.
#include <vantle/chrono/system_clocks.hpp>

#include "clock_error.hpp"

#include <time.h>
#include <cerrno>

namespace vantle {
namespace chrono {

namespace {

// The timespec starts zeroed so a failed call gives count 0, never an
// uninitialised time.
inline std::int64_t read_clock(clockid_t id, int* failure) noexcept {
    ::timespec ts{0, 0};
    if (::clock_gettime(id, &ts) != 0) {
        if (failure)
            *failure = errno;
        return 0;
    }
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace

system_clock::time_point system_clock::now() noexcept {
    return time_point(duration(read_clock(CLOCK_REALTIME, nullptr)));
}

system_clock::time_point system_clock::now(system::error_code& ec) {
    int failure = -1;
    std::int64_t count = read_clock(CLOCK_REALTIME, &failure);
    if (failure != -1) {
        detail::report_error(ec, failure, "chrono::system_clock", __func__, __FILE__, __LINE__);
        return time_point();
    }
    detail::clear_error(ec);
    return time_point(duration(count));
}

std::time_t system_clock::to_time_t(const time_point& t) noexcept {
    return static_cast<std::time_t>(t.time_since_epoch().count() / 1000000000);
}

system_clock::time_point system_clock::from_time_t(std::time_t t) noexcept {
    // Past about 292 years from the epoch the count does not fit; it wraps as
    // 64-bit arithmetic does rather than overflowing a signed product.
    return time_point(duration(static_cast<std::int64_t>(static_cast<std::uint64_t>(t) * 1000000000u)));
}

steady_clock::time_point steady_clock::now() noexcept {
    return time_point(duration(read_clock(CLOCK_MONOTONIC, nullptr)));
}

steady_clock::time_point steady_clock::now(system::error_code& ec) {
    int failure = -1;
    std::int64_t count = read_clock(CLOCK_MONOTONIC, &failure);
    if (failure != -1) {
        detail::report_error(ec, failure, "chrono::steady_clock", __func__, __FILE__, __LINE__);
        return time_point();
    }
    detail::clear_error(ec);
    return time_point(duration(count));
}

}  // namespace chrono
}  // namespace vantle
