// The error category of code-conversion results in path conversion.
#ifndef VANTLE_FILESYSTEM_CODECVT_ERROR_CATEGORY_HPP
#define VANTLE_FILESYSTEM_CODECVT_ERROR_CATEGORY_HPP

#include <vantle/filesystem/config.hpp>
#include <vantle/system/error_category.hpp>

namespace vantle {
namespace filesystem {

// Values are the results of a code-conversion facet: 0 ok, 1 partial,
// 2 error, 3 noconv. The category has no identifier: it compares by address.
VANTLE_FILESYSTEM_DECL const system::error_category& codecvt_error_category() noexcept;

}  // namespace filesystem
}  // namespace vantle

#endif
