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

// Throws when the caller passed the sentinel, else stores the error.
inline void report_error(system::error_code& ec, int saved_errno, const char* prefix, const char* function, int line) {
    system::error_code code(reading_error(saved_errno), system::system_category());
    if (system::is_throw_sentinel(ec))
        vantle::throw_exception(system::system_error(code, prefix), function, __FILE__, line);
    ec = code;
}

}  // namespace detail
}  // namespace chrono
}  // namespace vantle

#endif
