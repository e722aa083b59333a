// Status queries shared inside the library: the one mapping of a mode to a
// file_status, and status relative to a directory descriptor.
#ifndef VANTLE_FILESYSTEM_SRC_STATUS_HPP
#define VANTLE_FILESYSTEM_SRC_STATUS_HPP

#include <vantle/filesystem/file_status.hpp>
#include <vantle/filesystem/path.hpp>
#include <vantle/system/error_code.hpp>

#include <sys/types.h>

namespace vantle {
namespace filesystem {
namespace detail {

file_status status_from_mode(::mode_t mode) noexcept;

// status (follow) or symlink_status (!follow) of p relative to dirfd
// (AT_FDCWD for the current directory); message names the caller's operation.
// A missing file is not an error in the throwing form.
file_status status_at(int dirfd, const path& p, bool follow, system::error_code* ec, const char* message);

}  // namespace detail
}  // namespace filesystem
}  // namespace vantle

#endif
