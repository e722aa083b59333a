// The platform calls of the operations that copy, create and remove: each
// wrapper retries on EINTR where the call may be interrupted and returns
// -errno on failure, taken before anything else can overwrite it.
#ifndef VANTLE_FILESYSTEM_SRC_POSIX_IO_HPP
#define VANTLE_FILESYSTEM_SRC_POSIX_IO_HPP

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace vantle {
namespace filesystem {
namespace detail {
namespace posix {

// Runs a system call until it succeeds or fails with something other than EINTR, and folds the
// outcome into one number: the result if it is not negative, else the negated errno. The wrappers
// below each hand it a lambda around a single call, so callers test the sign and need not read
// errno. It fits only calls that report failure as a negative value with errno set.
template <class F>
inline auto retry(F call) noexcept -> decltype(call()) {
    for (;;) {
        const auto r = call();
        if (r >= 0)
            return r;
        const int err = errno;
        if (err != EINTR)
            return -err;
    }
}

// Returns the count, 0 at the end of the input, or -errno.
inline ::ssize_t read(int fd, void* buf, std::size_t n) noexcept {
    return retry([&] { return ::read(fd, buf, n); });
}
// May write fewer than n bytes; the caller has to continue from the returned count.
inline ::ssize_t write(int fd, const void* buf, std::size_t n) noexcept {
    return retry([&] { return ::write(fd, buf, n); });
}
// The null offset makes it read from, and advance, the position of in_fd. The output comes first
// here, but second in copy_file_range.
inline ::ssize_t sendfile(int out_fd, int in_fd, std::size_t n) noexcept {
    return retry([&] { return ::sendfile(out_fd, in_fd, nullptr, n); });
}
// The raw system call needs no library wrapper; syscall still reports -1 with errno, as retry
// expects. Both file positions advance.
inline ::ssize_t copy_file_range(int in_fd, int out_fd, std::size_t n) noexcept {
    return retry(
        [&] { return static_cast<::ssize_t>(::syscall(SYS_copy_file_range, in_fd, nullptr, out_fd, nullptr, n, 0u)); });
}
inline int fstatfs(int fd, struct ::statfs* st) noexcept {
    return retry([&] { return ::fstatfs(fd, st); });
}
// posix_fallocate would not fit retry: it returns its error as a positive number.
inline int fallocate(int fd, int mode, ::off_t offset, ::off_t len) noexcept {
    return retry([&] { return ::fallocate(fd, mode, offset, len); });
}
inline int ftruncate(int fd, ::off_t size) noexcept {
    return retry([&] { return ::ftruncate(fd, size); });
}
inline int truncate(const char* p, ::off_t size) noexcept {
    return retry([&] { return ::truncate(p, size); });
}
inline int fsync(int fd) noexcept {
    return retry([&] { return ::fsync(fd); });
}
inline int fdatasync(int fd) noexcept {
    return retry([&] { return ::fdatasync(fd); });
}
inline int fchmod(int fd, ::mode_t mode) noexcept {
    return retry([&] { return ::fchmod(fd, mode); });
}
// The umask still cuts this mode down, whereas fchmod sets its mode exactly.
inline int mkdir(const char* p, ::mode_t mode) noexcept {
    return retry([&] { return ::mkdir(p, mode); });
}
inline int symlink(const char* target, const char* link) noexcept {
    return retry([&] { return ::symlink(target, link); });
}
inline int link(const char* target, const char* link) noexcept {
    return retry([&] { return ::link(target, link); });
}
inline int rename(const char* from, const char* to) noexcept {
    return retry([&] { return ::rename(from, to); });
}
// Removes a directory only when flags holds AT_REMOVEDIR.
inline int unlinkat(int dirfd, const char* p, int flags) noexcept {
    return retry([&] { return ::unlinkat(dirfd, p, flags); });
}
// Replaces the status flags as a whole, so pass the ones to keep as well.
inline int fcntl_setfl(int fd, int flags) noexcept {
    return retry([&] { return ::fcntl(fd, F_SETFL, flags); });
}

}  // namespace posix
}  // namespace detail
}  // namespace filesystem
}  // namespace vantle

#endif
