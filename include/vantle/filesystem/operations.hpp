// File status and the simple queries and updates of single files. The
// exported operations take an error-code pointer (null: throw
// filesystem_error); the inline front end offers a throwing form and an
// error_code& form of each, which also takes a std::error_code&.
#ifndef VANTLE_FILESYSTEM_OPERATIONS_HPP
#define VANTLE_FILESYSTEM_OPERATIONS_HPP

#include <vantle/filesystem/config.hpp>
#include <vantle/filesystem/detail/std_error_code.hpp>
#include <vantle/filesystem/exception.hpp>
#include <vantle/filesystem/file_status.hpp>
#include <vantle/filesystem/path.hpp>
#include <vantle/system/error_code.hpp>

#include <cstdint>
#include <ctime>
#include <system_error>

namespace vantle {
namespace filesystem {

namespace detail {

// Queries and changes single files by passing each inline call on to an exported function in
// detail, which reports failure through an optional error-code pointer. The type predicates first
// obtain a file_status and then hand it to the predicate of the same name that takes a
// file_status. Forms taking std::error_code put a local bridge object in between, which supplies
// the pointer the exported function expects. No state is kept here between calls, so two queries
// on one path are independent looks at the file system. Only equivalent picks its exported
// function by semantic generation.
VANTLE_FILESYSTEM_DECL file_status status(const path& p, system::error_code* ec = nullptr);
VANTLE_FILESYSTEM_DECL file_status symlink_status(const path& p, system::error_code* ec = nullptr);
VANTLE_FILESYSTEM_DECL std::uintmax_t file_size(const path& p, system::error_code* ec = nullptr);
VANTLE_FILESYSTEM_DECL std::uintmax_t hard_link_count(const path& p, system::error_code* ec = nullptr);
VANTLE_FILESYSTEM_DECL std::time_t last_write_time(const path& p, system::error_code* ec = nullptr);
VANTLE_FILESYSTEM_DECL void last_write_time(const path& p, std::time_t new_time, system::error_code* ec = nullptr);
VANTLE_FILESYSTEM_DECL std::time_t creation_time(const path& p, system::error_code* ec = nullptr);
// Both generations are exported side by side and the inline equivalent names one of them, so a
// single library can serve callers built for either.
VANTLE_FILESYSTEM_DECL bool equivalent_v3(const path& p1, const path& p2, system::error_code* ec = nullptr);
VANTLE_FILESYSTEM_DECL bool equivalent_v4(const path& p1, const path& p2, system::error_code* ec = nullptr);
VANTLE_FILESYSTEM_DECL bool is_empty(const path& p, system::error_code* ec = nullptr);
VANTLE_FILESYSTEM_DECL space_info space(const path& p, system::error_code* ec = nullptr);
VANTLE_FILESYSTEM_DECL void permissions(const path& p, perms prms, system::error_code* ec = nullptr);
VANTLE_FILESYSTEM_DECL path current_path(system::error_code* ec = nullptr);
VANTLE_FILESYSTEM_DECL void current_path(const path& p, system::error_code* ec = nullptr);
VANTLE_FILESYSTEM_DECL path initial_path(system::error_code* ec = nullptr);
VANTLE_FILESYSTEM_DECL path read_symlink(const path& p, system::error_code* ec = nullptr);
// Takes neither a path nor an error code, and this header puts no inline form over it, so callers
// reach it through detail.
VANTLE_FILESYSTEM_DECL bool possible_large_file_size_support();

}  // namespace detail

inline file_status status(const path& p) {
    // The detail qualifier is essential: a plain status(p) here would choose this very overload
    // and recurse without end.
    return detail::status(p);
}
// Since noexcept covers the body only, an exception escaping the exported function would end in
// std::terminate. Converting an argument such as a string literal to path happens in the caller's
// expression, so running out of memory there still throws to the caller.
inline file_status status(const path& p, system::error_code& ec) noexcept {
    return detail::status(p, &ec);
}
inline file_status status(const path& p, std::error_code& ec) noexcept {
    // The bridge has to be a named local, because the pointer from get() must stay valid for the
    // whole call. Locals are destroyed after the return value has been built, so the result is
    // already fixed when b goes away. The other std::error_code forms rely on the same order.
    detail::std_code_bridge b(ec);
    return detail::status(p, b.get());
}
inline file_status symlink_status(const path& p) {
    return detail::symlink_status(p);
}
inline file_status symlink_status(const path& p, system::error_code& ec) noexcept {
    return detail::symlink_status(p, &ec);
}
inline file_status symlink_status(const path& p, std::error_code& ec) noexcept {
    detail::std_code_bridge b(ec);
    return detail::symlink_status(p, b.get());
}

inline bool exists(const path& p) {
    // The argument is a file_status, so this selects the overload for that type and not the
    // function being defined.
    return exists(detail::status(p));
}
inline bool exists(const path& p, system::error_code& ec) noexcept {
    // The status is tested without looking at ec, so a failed query is also folded into the bool.
    // Callers who must tell a plain false from a failure have to examine ec as well.
    return exists(detail::status(p, &ec));
}
inline bool exists(const path& p, std::error_code& ec) noexcept {
    detail::std_code_bridge b(ec);
    return exists(detail::status(p, b.get()));
}
// Every call makes a fresh status query. Asking is_regular_file(p) and then is_directory(p) costs
// two queries, and the file may change in between; to ask several questions of one state, call
// status once and test the file_status it returns.
inline bool is_regular_file(const path& p) {
    return is_regular_file(detail::status(p));
}
inline bool is_regular_file(const path& p, system::error_code& ec) noexcept {
    return is_regular_file(detail::status(p, &ec));
}
inline bool is_regular_file(const path& p, std::error_code& ec) noexcept {
    detail::std_code_bridge b(ec);
    return is_regular_file(detail::status(p, b.get()));
}
inline bool is_directory(const path& p) {
    return is_directory(detail::status(p));
}
inline bool is_directory(const path& p, system::error_code& ec) noexcept {
    return is_directory(detail::status(p, &ec));
}
inline bool is_directory(const path& p, std::error_code& ec) noexcept {
    detail::std_code_bridge b(ec);
    return is_directory(detail::status(p, b.get()));
}
inline bool is_symlink(const path& p) {
    // Must use symlink_status, unlike the other type predicates: status follows a link, as in the
    // standard library, so the link itself would never be seen.
    return is_symlink(detail::symlink_status(p));
}
inline bool is_symlink(const path& p, system::error_code& ec) noexcept {
    return is_symlink(detail::symlink_status(p, &ec));
}
inline bool is_symlink(const path& p, std::error_code& ec) noexcept {
    detail::std_code_bridge b(ec);
    return is_symlink(detail::symlink_status(p, b.get()));
}
inline bool is_block_file(const path& p) {
    return is_block_file(detail::status(p));
}
inline bool is_block_file(const path& p, system::error_code& ec) noexcept {
    return is_block_file(detail::status(p, &ec));
}
inline bool is_block_file(const path& p, std::error_code& ec) noexcept {
    detail::std_code_bridge b(ec);
    return is_block_file(detail::status(p, b.get()));
}
inline bool is_character_file(const path& p) {
    return is_character_file(detail::status(p));
}
inline bool is_character_file(const path& p, system::error_code& ec) noexcept {
    return is_character_file(detail::status(p, &ec));
}
inline bool is_character_file(const path& p, std::error_code& ec) noexcept {
    detail::std_code_bridge b(ec);
    return is_character_file(detail::status(p, b.get()));
}
inline bool is_fifo(const path& p) {
    return is_fifo(detail::status(p));
}
inline bool is_fifo(const path& p, system::error_code& ec) noexcept {
    return is_fifo(detail::status(p, &ec));
}
inline bool is_fifo(const path& p, std::error_code& ec) noexcept {
    detail::std_code_bridge b(ec);
    return is_fifo(detail::status(p, b.get()));
}
inline bool is_socket(const path& p) {
    return is_socket(detail::status(p));
}
inline bool is_socket(const path& p, system::error_code& ec) noexcept {
    return is_socket(detail::status(p, &ec));
}
inline bool is_socket(const path& p, std::error_code& ec) noexcept {
    detail::std_code_bridge b(ec);
    return is_socket(detail::status(p, b.get()));
}
inline bool is_other(const path& p) {
    return is_other(detail::status(p));
}
inline bool is_other(const path& p, system::error_code& ec) noexcept {
    return is_other(detail::status(p, &ec));
}
inline bool is_other(const path& p, std::error_code& ec) noexcept {
    detail::std_code_bridge b(ec);
    return is_other(detail::status(p, b.get()));
}
inline bool is_empty(const path& p) {
    // Emptiness cannot be read from a file_status, so the whole question goes to the exported
    // function instead of through status.
    return detail::is_empty(p);
}
inline bool is_empty(const path& p, system::error_code& ec) noexcept {
    return detail::is_empty(p, &ec);
}
inline bool is_empty(const path& p, std::error_code& ec) noexcept {
    detail::std_code_bridge b(ec);
    return detail::is_empty(p, b.get());
}

// The result is std::uintmax_t, at least 64 bits wide, so a file of 5368709120 bytes (5 GiB) is
// representable even where size_t stops at 4294967295. Storing it in a size_t can truncate it on
// such a platform.
inline std::uintmax_t file_size(const path& p) {
    return detail::file_size(p);
}
inline std::uintmax_t file_size(const path& p, system::error_code& ec) noexcept {
    return detail::file_size(p, &ec);
}
inline std::uintmax_t file_size(const path& p, std::error_code& ec) noexcept {
    detail::std_code_bridge b(ec);
    return detail::file_size(p, b.get());
}
inline std::uintmax_t hard_link_count(const path& p) {
    return detail::hard_link_count(p);
}
inline std::uintmax_t hard_link_count(const path& p, system::error_code& ec) noexcept {
    return detail::hard_link_count(p, &ec);
}
inline std::uintmax_t hard_link_count(const path& p, std::error_code& ec) noexcept {
    detail::std_code_bridge b(ec);
    return detail::hard_link_count(p, b.get());
}

// On POSIX systems time_t counts whole seconds, so any finer part of a file's timestamp cannot
// come out through this result.
inline std::time_t last_write_time(const path& p) {
    return detail::last_write_time(p);
}
inline std::time_t last_write_time(const path& p, system::error_code& ec) noexcept {
    return detail::last_write_time(p, &ec);
}
inline std::time_t last_write_time(const path& p, std::error_code& ec) noexcept {
    detail::std_code_bridge b(ec);
    return detail::last_write_time(p, b.get());
}
inline void last_write_time(const path& p, std::time_t new_time) {
    // The second argument's type separates writing from reading in detail, where the reading
    // overload takes an error-code pointer in that place. A typed time_t is unambiguous; a literal
    // 0 passed straight to detail would match both overloads equally well where time_t is wider
    // than int, since 0 is also a null pointer constant.
    detail::last_write_time(p, new_time);
}
inline void last_write_time(const path& p, std::time_t new_time, system::error_code& ec) noexcept {
    detail::last_write_time(p, new_time, &ec);
}
inline void last_write_time(const path& p, std::time_t new_time, std::error_code& ec) noexcept {
    // With no value to return, b lives until the closing brace, after the update has finished.
    detail::std_code_bridge b(ec);
    detail::last_write_time(p, new_time, b.get());
}
inline std::time_t creation_time(const path& p) {
    return detail::creation_time(p);
}
inline std::time_t creation_time(const path& p, system::error_code& ec) noexcept {
    return detail::creation_time(p, &ec);
}
inline std::time_t creation_time(const path& p, std::error_code& ec) noexcept {
    detail::std_code_bridge b(ec);
    return detail::creation_time(p, b.get());
}

VANTLE_FILESYSTEM_GEN inline bool equivalent(const path& p1, const path& p2) {
    // The macro turns the name into equivalent_v3 or equivalent_v4 according to the generation the
    // including code is built for. The generation marker accompanies such bodies, as it does on
    // the members of path, so keep the two together on all three forms.
    return detail::VANTLE_FILESYSTEM_V(equivalent)(p1, p2);
}
VANTLE_FILESYSTEM_GEN inline bool equivalent(const path& p1, const path& p2, system::error_code& ec) noexcept {
    return detail::VANTLE_FILESYSTEM_V(equivalent)(p1, p2, &ec);
}
VANTLE_FILESYSTEM_GEN inline bool equivalent(const path& p1, const path& p2, std::error_code& ec) noexcept {
    detail::std_code_bridge b(ec);
    return detail::VANTLE_FILESYSTEM_V(equivalent)(p1, p2, b.get());
}

inline space_info space(const path& p) {
    return detail::space(p);
}
inline space_info space(const path& p, system::error_code& ec) noexcept {
    return detail::space(p, &ec);
}
inline space_info space(const path& p, std::error_code& ec) noexcept {
    detail::std_code_bridge b(ec);
    return detail::space(p, b.get());
}

inline void permissions(const path& p, perms prms) {
    // The bits in prms are passed on untouched, so how they are combined with the file's present
    // mode is decided entirely by the exported function.
    detail::permissions(p, prms);
}
inline void permissions(const path& p, perms prms, system::error_code& ec) noexcept {
    detail::permissions(p, prms, &ec);
}
inline void permissions(const path& p, perms prms, std::error_code& ec) noexcept {
    detail::std_code_bridge b(ec);
    detail::permissions(p, prms, b.get());
}

inline path current_path() {
    return detail::current_path();
}
// Not noexcept, unlike most error_code forms here: the path is returned by value and its string
// may need to allocate. Callers passing ec must still expect std::bad_alloc, and adding noexcept
// would turn that into termination.
inline path current_path(system::error_code& ec) {
    return detail::current_path(&ec);
}
inline path current_path(std::error_code& ec) {
    detail::std_code_bridge b(ec);
    return detail::current_path(b.get());
}
// The overload with a path sets the directory, while those without one read it. On POSIX the
// working directory belongs to the process, so a change alters how relative paths resolve in all
// its threads.
inline void current_path(const path& p) {
    detail::current_path(p);
}
inline void current_path(const path& p, system::error_code& ec) noexcept {
    detail::current_path(p, &ec);
}
inline void current_path(const path& p, std::error_code& ec) noexcept {
    detail::std_code_bridge b(ec);
    detail::current_path(p, b.get());
}

inline path initial_path() {
    return detail::initial_path();
}
// Left without noexcept for the same reason as the reading form of current_path: a path is
// returned by value.
inline path initial_path(system::error_code& ec) {
    return detail::initial_path(&ec);
}
inline path initial_path(std::error_code& ec) {
    detail::std_code_bridge b(ec);
    return detail::initial_path(b.get());
}

inline path read_symlink(const path& p) {
    return detail::read_symlink(p);
}
// The link's target comes back as a new path, whose string may allocate, so this form too can
// throw although it takes ec.
inline path read_symlink(const path& p, system::error_code& ec) {
    return detail::read_symlink(p, &ec);
}
inline path read_symlink(const path& p, std::error_code& ec) {
    detail::std_code_bridge b(ec);
    return detail::read_symlink(p, b.get());
}

}  // namespace filesystem
}  // namespace vantle

#endif
