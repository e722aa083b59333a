// The wall clock and the monotonic clock, read with clock_gettime; both count
// nanoseconds in a signed 64-bit integer and plug into std::chrono arithmetic.
#ifndef VANTLE_CHRONO_SYSTEM_CLOCKS_HPP
#define VANTLE_CHRONO_SYSTEM_CLOCKS_HPP

#include <vantle/chrono/config.hpp>
#include <vantle/system/error_code.hpp>

#include <chrono>
#include <cstdint>
#include <ctime>

namespace vantle {
namespace chrono {

using nanoseconds = std::chrono::duration<std::int64_t, std::nano>;

class VANTLE_CHRONO_DECL system_clock {
public:
    using duration = nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<system_clock, duration>;
    static constexpr bool is_steady = false;

    // A failed reading gives the epoch.
    static time_point now() noexcept;
    // On failure throws system_error when ec is system::throw_sentinel, else
    // stores the error and returns the epoch; clears ec on success.
    static time_point now(system::error_code& ec);

    static std::time_t to_time_t(const time_point& t) noexcept;
    static time_point from_time_t(std::time_t t) noexcept;
};

class VANTLE_CHRONO_DECL steady_clock {
public:
    using duration = nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<steady_clock, duration>;
    static constexpr bool is_steady = true;

    static time_point now() noexcept;
    static time_point now(system::error_code& ec);
};

using high_resolution_clock = steady_clock;

}  // namespace chrono
}  // namespace vantle

#endif
