// How every clock reports a failed reading through its error_code argument.
#ifndef VANTLE_CHRONO_SRC_CLOCK_ERROR_HPP
#define VANTLE_CHRONO_SRC_CLOCK_ERROR_HPP

#include <vantle/chrono/detail/process_ticks.hpp>
#include <vantle/exception/wrapexcept.hpp>
#include <vantle/system/error_code.hpp>
#include <vantle/system/system_error.hpp>

namespace vantle {
namespace chrono {
namespace detail {

inline void clear_error(system::error_code& ec) noexcept {
    if (!system::is_throw_sentinel(ec))
        ec.clear();
}

// Throws when the caller passed the sentinel, else stores the error. The
// location recorded is the caller's (function, file and line of the clock).
inline void report_error(system::error_code& ec, int saved_errno, const char* prefix, const char* function,
                         const char* file, int line) {
    system::error_code code(reading_error(saved_errno), system::system_category());
    if (system::is_throw_sentinel(ec))
        vantle::throw_exception(system::system_error(code, prefix), function, file, line);
    ec = code;
}

}  // namespace detail
}  // namespace chrono
}  // namespace vantle

#endif
