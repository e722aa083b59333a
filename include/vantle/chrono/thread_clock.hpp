// The CPU time of the calling thread, read with clock_gettime.
#ifndef VANTLE_CHRONO_THREAD_CLOCK_HPP
#define VANTLE_CHRONO_THREAD_CLOCK_HPP

#include <vantle/chrono/config.hpp>
#include <vantle/chrono/system_clocks.hpp>
#include <vantle/system/error_code.hpp>

#include <chrono>

namespace vantle {
namespace chrono {

class VANTLE_CHRONO_DECL thread_clock {
public:
    using duration = nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<thread_clock, duration>;
    static constexpr bool is_steady = true;

    // A failed reading gives the thread's start (count 0).
    static time_point now() noexcept;
    static time_point now(system::error_code& ec);
};

}  // namespace chrono
}  // namespace vantle

#endif
