// Platform time values of the thread library: a duration and an absolute
// time on the monotonic clock, the clock every timed wait of the library uses.
#ifndef VANTLE_THREAD_DETAIL_PLATFORM_TIME_HPP
#define VANTLE_THREAD_DETAIL_PLATFORM_TIME_HPP

#include <chrono>
#include <cstdint>
#include <ctime>
#include <limits>
#include <type_traits>

namespace vantle {
namespace detail {

constexpr std::int64_t nanoseconds_per_second = 1000000000;

// Any chrono duration in nanoseconds, saturated instead of overflowing, so
// that "wait for hours::max()" means "wait for ever" rather than "don't wait".
template <class Rep, class Period>
std::int64_t saturated_nanoseconds(const std::chrono::duration<Rep, Period>& d) noexcept {
    using ns_dur = std::chrono::duration<long double, std::nano>;
    const long double ns = std::chrono::duration_cast<ns_dur>(d).count();
    constexpr long double max = static_cast<long double>(std::numeric_limits<std::int64_t>::max());
    constexpr long double min = static_cast<long double>(std::numeric_limits<std::int64_t>::min());
    if (!(ns < max))  // also catches NaN
        return std::numeric_limits<std::int64_t>::max();
    if (ns <= min)
        return std::numeric_limits<std::int64_t>::min();
    if (std::is_floating_point<Rep>::value)
        return static_cast<std::int64_t>(ns);
    // Exact integral conversion where it cannot overflow.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
}

inline std::int64_t saturated_add(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t r;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return r;
}

// A caller's timespec may hold any 64-bit seconds count; beyond about 292
// years the nanosecond count saturates instead of overflowing.
inline std::int64_t ns_from_timespec(const timespec& ts) noexcept {
    std::int64_t r;
    if (__builtin_mul_overflow(static_cast<std::int64_t>(ts.tv_sec), nanoseconds_per_second, &r))
        return ts.tv_sec > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return saturated_add(r, static_cast<std::int64_t>(ts.tv_nsec));
}

inline timespec timespec_from_ns(std::int64_t ns) noexcept {
    timespec ts;
    ts.tv_sec = static_cast<time_t>(ns / nanoseconds_per_second);
    ts.tv_nsec = static_cast<long>(ns % nanoseconds_per_second);
    if (ts.tv_nsec < 0) {
        ts.tv_sec -= 1;
        ts.tv_nsec += nanoseconds_per_second;
    }
    return ts;
}

class platform_duration {
public:
    constexpr platform_duration() noexcept : ts_{0, 0} {}
    explicit constexpr platform_duration(const timespec& ts) noexcept : ts_(ts) {}
    template <class Rep, class Period>
    explicit platform_duration(const std::chrono::duration<Rep, Period>& d) noexcept
        : ts_(timespec_from_ns(saturated_nanoseconds(d))) {}

    const timespec& get_timespec() const noexcept { return ts_; }
    std::int64_t get_ns() const noexcept { return ns_from_timespec(ts_); }

private:
    timespec ts_;
};

class mono_platform_timepoint {
public:
    constexpr mono_platform_timepoint() noexcept : ts_{0, 0} {}
    explicit constexpr mono_platform_timepoint(const timespec& ts) noexcept : ts_(ts) {}
    // A steady_clock time point is a monotonic-clock reading on this platform.
    template <class Duration>
    explicit mono_platform_timepoint(const std::chrono::time_point<std::chrono::steady_clock, Duration>& t) noexcept
        : ts_(timespec_from_ns(saturated_nanoseconds(t.time_since_epoch()))) {}

    static mono_platform_timepoint now() noexcept {
        timespec ts;
        ::clock_gettime(CLOCK_MONOTONIC, &ts);
        return mono_platform_timepoint(ts);
    }

    const timespec& get_timespec() const noexcept { return ts_; }
    std::int64_t get_ns() const noexcept { return ns_from_timespec(ts_); }

    friend mono_platform_timepoint operator+(const mono_platform_timepoint& t, const platform_duration& d) noexcept {
        return mono_platform_timepoint(timespec_from_ns(saturated_add(t.get_ns(), d.get_ns())));
    }
    friend bool operator<(const mono_platform_timepoint& a, const mono_platform_timepoint& b) noexcept {
        return a.get_ns() < b.get_ns();
    }

private:
    timespec ts_;
};

}  // namespace detail
}  // namespace vantle

#endif
