// How every operation reports a failure: store it in the caller's code, or
// raise filesystem_error when the caller gave none.
#ifndef VANTLE_FILESYSTEM_SRC_ERROR_HANDLING_HPP
#define VANTLE_FILESYSTEM_SRC_ERROR_HANDLING_HPP

#include <vantle/filesystem/exception.hpp>
#include <vantle/filesystem/path.hpp>
#include <vantle/system/error_code.hpp>

namespace vantle {
namespace filesystem {
namespace detail {

inline void emit_error(int err, system::error_code* ec, const char* message,
                       const system::error_category& cat = system::system_category()) {
    if (!ec)
        throw filesystem_error(message, system::error_code(err, cat));
    ec->assign(err, cat);
}

inline void emit_error(int err, const path& p, system::error_code* ec, const char* message,
                       const system::error_category& cat = system::system_category()) {
    if (!ec)
        throw filesystem_error(message, p, system::error_code(err, cat));
    ec->assign(err, cat);
}

inline void emit_error(int err, const path& p1, const path& p2, system::error_code* ec, const char* message,
                       const system::error_category& cat = system::system_category()) {
    if (!ec)
        throw filesystem_error(message, p1, p2, system::error_code(err, cat));
    ec->assign(err, cat);
}

// An error already held in a code (from an inner query).
inline void emit_error(const system::error_code& code, const path& p, system::error_code* ec, const char* message) {
    if (!ec)
        throw filesystem_error(message, p, code);
    *ec = code;
}

}  // namespace detail
}  // namespace filesystem
}  // namespace vantle

#endif
