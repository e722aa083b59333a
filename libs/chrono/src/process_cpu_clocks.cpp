// The process clocks over times(): one reading gives elapsed, user and system
// ticks, converted with the tick rate read on every call.
#include <vantle/chrono/process_cpu_clocks.hpp>

#include "clock_error.hpp"

#include <sys/times.h>
#include <unistd.h>
#include <cerrno>

namespace vantle {
namespace chrono {

namespace {

// Turns a single times() call into nanosecond counts for four clocks. read_times fills one reading
// with three counts or an error, and the now() functions pick what they need from it. The forms
// without an error_code ignore the error and give the zeros a failed reading holds. The others
// pass it to report_error or, on success, clear the caller's code.
struct reading {
    int error;  // -1: none
    std::int64_t real;
    std::int64_t user;
    std::int64_t system;
};

reading read_times() noexcept {
    reading r{-1, 0, 0, 0};
    ::tms t{};
    errno = 0;
    ::clock_t elapsed = ::times(&t);
    if (elapsed == static_cast<::clock_t>(-1)) {
        r.error = errno;
        return r;
    }
    // sysconf can return -1 without setting errno, so a stale value is cleared first. The error
    // may then be 0 and still mean failure, which is why "none" is -1.
    errno = 0;
    std::int64_t length = detail::tick_length(::sysconf(_SC_CLK_TCK));
    if (length == 0) {
        r.error = errno;
        return r;
    }
    r.real = detail::ticks_to_nanoseconds(static_cast<std::int64_t>(elapsed), length);
    // Adds the time of waited-for children. The cast makes the sum 64 bits wide. At 100 ticks a
    // second, 3 own and 4 child ticks give 7 * 10000000 = 70000000 ns.
    r.user = detail::ticks_to_nanoseconds(static_cast<std::int64_t>(t.tms_utime) + t.tms_cutime, length);
    r.system = detail::ticks_to_nanoseconds(static_cast<std::int64_t>(t.tms_stime) + t.tms_cstime, length);
    return r;
}

}  // namespace

process_real_cpu_clock::time_point process_real_cpu_clock::now() noexcept {
    return time_point(duration(read_times().real));
}

process_real_cpu_clock::time_point process_real_cpu_clock::now(system::error_code& ec) {
    reading r = read_times();
    if (r.error != -1) {
        detail::report_error(ec, r.error, "chrono::process_real_cpu_clock", __func__, __FILE__, __LINE__);
        return time_point();
    }
    detail::clear_error(ec);
    return time_point(duration(r.real));
}

process_user_cpu_clock::time_point process_user_cpu_clock::now() noexcept {
    return time_point(duration(read_times().user));
}

process_user_cpu_clock::time_point process_user_cpu_clock::now(system::error_code& ec) {
    reading r = read_times();
    if (r.error != -1) {
        detail::report_error(ec, r.error, "chrono::process_user_cpu_clock", __func__, __FILE__, __LINE__);
        return time_point();
    }
    detail::clear_error(ec);
    return time_point(duration(r.user));
}

process_system_cpu_clock::time_point process_system_cpu_clock::now() noexcept {
    return time_point(duration(read_times().system));
}

process_system_cpu_clock::time_point process_system_cpu_clock::now(system::error_code& ec) {
    reading r = read_times();
    if (r.error != -1) {
        detail::report_error(ec, r.error, "chrono::process_system_cpu_clock", __func__, __FILE__, __LINE__);
        return time_point();
    }
    detail::clear_error(ec);
    return time_point(duration(r.system));
}

process_cpu_clock::time_point process_cpu_clock::now() noexcept {
    reading r = read_times();
    // All three counts come from one reading, so they belong to the same moment.
    return time_point(duration(times(r.real, r.user, r.system)));
}

process_cpu_clock::time_point process_cpu_clock::now(system::error_code& ec) {
    reading r = read_times();
    if (r.error != -1) {
        // The prefix differs from the class name, and the failure tests expect this exact text.
        detail::report_error(ec, r.error, "chrono::process_clock", __func__, __FILE__, __LINE__);
        return time_point(duration(times(0, 0, 0)));
    }
    detail::clear_error(ec);
    return time_point(duration(times(r.real, r.user, r.system)));
}

}  // namespace chrono
}  // namespace vantle
