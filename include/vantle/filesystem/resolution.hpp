// Resolving paths against the current directory and the file system:
// absolute, system_complete, canonical (links resolved), weakly_canonical
// (missing tails allowed), relative and proximate.
#ifndef VANTLE_FILESYSTEM_RESOLUTION_HPP
#define VANTLE_FILESYSTEM_RESOLUTION_HPP

#include <vantle/filesystem/config.hpp>
#include <vantle/filesystem/detail/std_error_code.hpp>
#include <vantle/filesystem/path.hpp>
#include <vantle/system/error_code.hpp>

#include <system_error>

namespace vantle {
namespace filesystem {

namespace detail {

// A base without a root directory is first made absolute against the
// current directory (an empty base: the current directory itself).
VANTLE_FILESYSTEM_DECL path absolute_v3(const path& p, const path& base, system::error_code* ec = nullptr);
// The v3 and v4 functions of a pair take the same parameters, so the wrappers below can choose
// between them by name alone through VANTLE_FILESYSTEM_V. A signature changed in one has to change
// in the other too.
VANTLE_FILESYSTEM_DECL path absolute_v4(const path& p, const path& base, system::error_code* ec = nullptr);
VANTLE_FILESYSTEM_DECL path system_complete(const path& p, system::error_code* ec = nullptr);
VANTLE_FILESYSTEM_DECL path canonical_v3(const path& p, const path& base, system::error_code* ec = nullptr);
VANTLE_FILESYSTEM_DECL path canonical_v4(const path& p, const path& base, system::error_code* ec = nullptr);
VANTLE_FILESYSTEM_DECL path weakly_canonical_v3(const path& p, const path& base, system::error_code* ec = nullptr);
VANTLE_FILESYSTEM_DECL path weakly_canonical_v4(const path& p, const path& base, system::error_code* ec = nullptr);
// Has no v3/v4 pair, so the relative wrappers call it directly, without VANTLE_FILESYSTEM_V.
VANTLE_FILESYSTEM_DECL path relative(const path& p, const path& base, system::error_code* ec = nullptr);

}  // namespace detail

// No error code is passed on, so the detail function sees its default null ec.
VANTLE_FILESYSTEM_GEN inline path absolute(const path& p, const path& base = path()) {
    return detail::VANTLE_FILESYSTEM_V(absolute)(p, base);
}
// A two-argument call with an error_code variable binds here exactly, so it is not taken for the
// overload with a base; the empty path passed on stands for the current directory.
VANTLE_FILESYSTEM_GEN inline path absolute(const path& p, system::error_code& ec) {
    return detail::VANTLE_FILESYSTEM_V(absolute)(p, path(), &ec);
}
VANTLE_FILESYSTEM_GEN inline path absolute(const path& p, std::error_code& ec) {
    // The detail functions take only a system::error_code pointer, so the bridge provides one on
    // behalf of the std::error_code. It has to be a named local: the pointer from get() is used
    // throughout the call, and b lives until the result has been built.
    detail::std_code_bridge b(ec);
    return detail::VANTLE_FILESYSTEM_V(absolute)(p, path(), b.get());
}
VANTLE_FILESYSTEM_GEN inline path absolute(const path& p, const path& base, system::error_code& ec) {
    return detail::VANTLE_FILESYSTEM_V(absolute)(p, base, &ec);
}
VANTLE_FILESYSTEM_GEN inline path absolute(const path& p, const path& base, std::error_code& ec) {
    detail::std_code_bridge b(ec);
    return detail::VANTLE_FILESYSTEM_V(absolute)(p, base, b.get());
}

// Takes no base, unlike absolute.
inline path system_complete(const path& p) {
    return detail::system_complete(p);
}
inline path system_complete(const path& p, system::error_code& ec) {
    return detail::system_complete(p, &ec);
}
inline path system_complete(const path& p, std::error_code& ec) {
    detail::std_code_bridge b(ec);
    return detail::system_complete(p, b.get());
}

VANTLE_FILESYSTEM_GEN inline path canonical(const path& p, const path& base = path()) {
    return detail::VANTLE_FILESYSTEM_V(canonical)(p, base);
}
VANTLE_FILESYSTEM_GEN inline path canonical(const path& p, system::error_code& ec) {
    return detail::VANTLE_FILESYSTEM_V(canonical)(p, path(), &ec);
}
VANTLE_FILESYSTEM_GEN inline path canonical(const path& p, std::error_code& ec) {
    detail::std_code_bridge b(ec);
    return detail::VANTLE_FILESYSTEM_V(canonical)(p, path(), b.get());
}
// base comes before ec in the wrappers, the same order as in the detail functions.
VANTLE_FILESYSTEM_GEN inline path canonical(const path& p, const path& base, system::error_code& ec) {
    return detail::VANTLE_FILESYSTEM_V(canonical)(p, base, &ec);
}
VANTLE_FILESYSTEM_GEN inline path canonical(const path& p, const path& base, std::error_code& ec) {
    detail::std_code_bridge b(ec);
    return detail::VANTLE_FILESYSTEM_V(canonical)(p, base, b.get());
}

VANTLE_FILESYSTEM_GEN inline path weakly_canonical(const path& p, const path& base = path()) {
    return detail::VANTLE_FILESYSTEM_V(weakly_canonical)(p, base);
}
VANTLE_FILESYSTEM_GEN inline path weakly_canonical(const path& p, system::error_code& ec) {
    return detail::VANTLE_FILESYSTEM_V(weakly_canonical)(p, path(), &ec);
}
VANTLE_FILESYSTEM_GEN inline path weakly_canonical(const path& p, std::error_code& ec) {
    detail::std_code_bridge b(ec);
    return detail::VANTLE_FILESYSTEM_V(weakly_canonical)(p, path(), b.get());
}
VANTLE_FILESYSTEM_GEN inline path weakly_canonical(const path& p, const path& base, system::error_code& ec) {
    return detail::VANTLE_FILESYSTEM_V(weakly_canonical)(p, base, &ec);
}
VANTLE_FILESYSTEM_GEN inline path weakly_canonical(const path& p, const path& base, std::error_code& ec) {
    detail::std_code_bridge b(ec);
    return detail::VANTLE_FILESYSTEM_V(weakly_canonical)(p, base, b.get());
}

// p relative to base (the current directory when not given), both first
// resolved with weakly_canonical.
inline path relative(const path& p, const path& base = path()) {
    return detail::relative(p, base);
}
inline path relative(const path& p, system::error_code& ec) {
    return detail::relative(p, path(), &ec);
}
inline path relative(const path& p, std::error_code& ec) {
    detail::std_code_bridge b(ec);
    return detail::relative(p, path(), b.get());
}
inline path relative(const path& p, const path& base, system::error_code& ec) {
    return detail::relative(p, base, &ec);
}
inline path relative(const path& p, const path& base, std::error_code& ec) {
    detail::std_code_bridge b(ec);
    return detail::relative(p, base, b.get());
}

// As relative, but p resolved (weakly canonical) where no relative path exists.
VANTLE_FILESYSTEM_GEN inline path proximate(const path& p, const path& base, system::error_code& ec) {
    // p is resolved against the current directory, not against base, which serves only as the
    // starting point of the result. With current directory /x and no links, p "a/b" and base
    // "/x/y" become /x/a/b and /x/y, and the result is ../a/b.
    path wp = detail::VANTLE_FILESYSTEM_V(weakly_canonical)(p, path(), &ec);
    // Relies on the call above clearing ec when it succeeds: an error left in ec by an earlier
    // operation would otherwise end the function here. On failure base is never resolved, and ec
    // keeps the error from p.
    if (ec)
        return path();
    path wb = detail::VANTLE_FILESYSTEM_V(weakly_canonical)(base, path(), &ec);
    if (ec)
        return path();
    // Purely lexical, so it needs no error code; both paths must already be resolved, or links and
    // dot elements would distort the comparison.
    return wp.lexically_proximate(wb);
}
// The empty path becomes base and is itself resolved by weakly_canonical, again with an empty
// base.
VANTLE_FILESYSTEM_GEN inline path proximate(const path& p, system::error_code& ec) {
    return proximate(p, path(), ec);
}
VANTLE_FILESYSTEM_GEN inline path proximate(const path& p, const path& base = path()) {
    // Same steps as the overload with an error code, but with no ec to test between them; p is
    // still resolved before base.
    const path wp = detail::VANTLE_FILESYSTEM_V(weakly_canonical)(p, path());
    return wp.lexically_proximate(detail::VANTLE_FILESYSTEM_V(weakly_canonical)(base, path()));
}
VANTLE_FILESYSTEM_GEN inline path proximate(const path& p, const path& base, std::error_code& ec) {
    detail::std_code_bridge b(ec);
    // Forwards to the system::error_code overload, which tests the code between its two steps and
    // so takes a reference from code() rather than the pointer from get().
    return proximate(p, base, b.code());
}
VANTLE_FILESYSTEM_GEN inline path proximate(const path& p, std::error_code& ec) {
    detail::std_code_bridge b(ec);
    return proximate(p, path(), b.code());
}

}  // namespace filesystem
}  // namespace vantle

#endif
