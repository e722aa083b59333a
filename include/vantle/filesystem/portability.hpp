// Name portability checks, unique names made from a model, and the
// temporary directory.
#ifndef VANTLE_FILESYSTEM_PORTABILITY_HPP
#define VANTLE_FILESYSTEM_PORTABILITY_HPP

#include <vantle/filesystem/config.hpp>
#include <vantle/filesystem/detail/std_error_code.hpp>
#include <vantle/filesystem/path.hpp>
#include <vantle/system/error_code.hpp>

#include <string>
#include <system_error>

namespace vantle {
namespace filesystem {

// Not empty, no leading space, no "/".
VANTLE_FILESYSTEM_DECL bool native(const std::string& name);
// Only letters, digits, ".", "_" and "-".
VANTLE_FILESYSTEM_DECL bool portable_posix_name(const std::string& name);
// What Windows accepts as a file name.
VANTLE_FILESYSTEM_DECL bool windows_name(const std::string& name);
// Both of the above, and not starting with "." or "-" (or "." / "..").
VANTLE_FILESYSTEM_DECL bool portable_name(const std::string& name);
VANTLE_FILESYSTEM_DECL bool portable_directory_name(const std::string& name);
// A portable name with at most one "." followed by at most 3 characters.
VANTLE_FILESYSTEM_DECL bool portable_file_name(const std::string& name);

namespace detail {

// Every "%" of model replaced by a random lowercase hexadecimal digit.
VANTLE_FILESYSTEM_DECL path unique_path(const path& model, system::error_code* ec = nullptr);
VANTLE_FILESYSTEM_DECL path temp_directory_path(system::error_code* ec = nullptr);

}  // namespace detail

inline path unique_path(const path& model = "%%%%-%%%%-%%%%-%%%%") {
    return detail::unique_path(model);
}
inline path unique_path(system::error_code& ec) {
    return detail::unique_path("%%%%-%%%%-%%%%-%%%%", &ec);
}
inline path unique_path(const path& model, system::error_code& ec) {
    return detail::unique_path(model, &ec);
}
inline path unique_path(const path& model, std::error_code& ec) {
    detail::std_code_bridge b(ec);
    return detail::unique_path(model, b.get());
}

// TMPDIR, TMP, TEMP or TEMPDIR, else /tmp; it must be a directory.
inline path temp_directory_path() {
    return detail::temp_directory_path();
}
inline path temp_directory_path(system::error_code& ec) {
    return detail::temp_directory_path(&ec);
}
inline path temp_directory_path(std::error_code& ec) {
    detail::std_code_bridge b(ec);
    return detail::temp_directory_path(b.get());
}

}  // namespace filesystem
}  // namespace vantle

#endif
