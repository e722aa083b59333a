// Conversion of the process tick counts reported by times() to nanoseconds.
#ifndef VANTLE_CHRONO_DETAIL_PROCESS_TICKS_HPP
#define VANTLE_CHRONO_DETAIL_PROCESS_TICKS_HPP

#include <cerrno>
#include <cstdint>

namespace vantle {
namespace chrono {
namespace detail {

// Nanoseconds per tick, or 0 when the reported tick rate cannot be used.
constexpr std::int64_t tick_length(long ticks_per_second) noexcept {
    return ticks_per_second >= 1 && ticks_per_second <= 1000000000 ? 1000000000 / ticks_per_second : 0;
}

// Ticks are kept in 64 bits throughout: narrowing them to 32 bits would make
// the elapsed-time clock wrap after 2^31 ticks.
constexpr std::int64_t ticks_to_nanoseconds(std::int64_t ticks, std::int64_t length) noexcept {
    return ticks * length;
}

// The value a failed reading reports. A call that fails without setting errno
// (sysconf giving an unusable rate) must still produce a failed code.
constexpr int reading_error(int saved_errno) noexcept {
    return saved_errno != 0 ? saved_errno : EINVAL;
}

}  // namespace detail
}  // namespace chrono
}  // namespace vantle

#endif
