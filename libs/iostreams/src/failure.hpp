// Building the stream failures the devices and mappings raise, through
// wrapexcept.
#ifndef VANTLE_IOSTREAMS_SRC_FAILURE_HPP
#define VANTLE_IOSTREAMS_SRC_FAILURE_HPP

#include <vantle/exception/wrapexcept.hpp>
#include <vantle/iostreams/detail/failure.hpp>

#include <string.h>
#include <ios>
#include <string>

namespace vantle {
namespace iostreams {
namespace detail {

inline failure make_failure(const char* msg) {
    return failure(msg);
}

// "message: <strerror text>", with nothing after ": " when err is 0.
inline failure make_system_failure(const char* msg, int err) {
    std::string text(msg);
    text += ": ";
    if (err != 0) {
        char buf[256];
        // The GNU form: thread-safe, and returns the text (maybe not in buf).
        text += ::strerror_r(err, buf, sizeof buf);
    }
    return failure(text);
}

}  // namespace detail
}  // namespace iostreams
}  // namespace vantle

#define VANTLE_IOSTREAMS_FAIL(msg) VANTLE_THROW_EXCEPTION(::vantle::iostreams::detail::make_failure(msg))
#define VANTLE_IOSTREAMS_SYSTEM_FAIL(msg, err) \
    VANTLE_THROW_EXCEPTION(::vantle::iostreams::detail::make_system_failure((msg), (err)))

#endif
