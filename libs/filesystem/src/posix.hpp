// The one place this library calls the operating system: each wrapper retries
// on EINTR where the call may be interrupted and returns -errno on failure,
// taken before anything else can overwrite it.
#ifndef VANTLE_FILESYSTEM_SRC_POSIX_HPP
#define VANTLE_FILESYSTEM_SRC_POSIX_HPP

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace vantle {
namespace filesystem {
namespace detail {
namespace posix {

inline int last_error() noexcept {
    return -errno;
}

inline int fstatat(int dirfd, const char* p, struct ::stat* st, int flags) noexcept {
    for (;;) {
        if (::fstatat(dirfd, p, st, flags) == 0)
            return 0;
        const int e = errno;
        if (e != EINTR)
            return -e;
    }
}

inline int stat(const char* p, struct ::stat* st) noexcept {
    return posix::fstatat(AT_FDCWD, p, st, 0);
}

inline int fstat(int fd, struct ::stat* st) noexcept {
    for (;;) {
        if (::fstat(fd, st) == 0)
            return 0;
        const int e = errno;
        if (e != EINTR)
            return -e;
    }
}

// Returns the descriptor, or -errno.
inline int open(const char* p, int flags, ::mode_t mode = 0) noexcept {
    for (;;) {
        const int fd = ::open(p, flags, mode);
        if (fd >= 0)
            return fd;
        const int e = errno;
        if (e != EINTR)
            return -e;
    }
}

// Linux releases the descriptor even when close reports EINTR, so it is
// never retried; the result is only informative.
inline int close(int fd) noexcept {
    return ::close(fd) == 0 ? 0 : -errno;
}

inline int statfs(const char* p, struct ::statfs* st) noexcept {
    for (;;) {
        if (::statfs(p, st) == 0)
            return 0;
        const int e = errno;
        if (e != EINTR)
            return -e;
    }
}

inline int utimensat(int dirfd, const char* p, const struct ::timespec times[2], int flags) noexcept {
    for (;;) {
        if (::utimensat(dirfd, p, times, flags) == 0)
            return 0;
        const int e = errno;
        if (e != EINTR)
            return -e;
    }
}

inline int chmod(const char* p, ::mode_t mode) noexcept {
    for (;;) {
        if (::chmod(p, mode) == 0)
            return 0;
        const int e = errno;
        if (e != EINTR)
            return -e;
    }
}

inline int fchmodat(int dirfd, const char* p, ::mode_t mode, int flags) noexcept {
    for (;;) {
        if (::fchmodat(dirfd, p, mode, flags) == 0)
            return 0;
        const int e = errno;
        if (e != EINTR)
            return -e;
    }
}

inline int chdir(const char* p) noexcept {
    for (;;) {
        if (::chdir(p) == 0)
            return 0;
        const int e = errno;
        if (e != EINTR)
            return -e;
    }
}

inline int getcwd(char* buf, std::size_t size) noexcept {
    return ::getcwd(buf, size) ? 0 : -errno;
}

// Returns the length read, or -errno.
inline ::ssize_t readlink(const char* p, char* buf, std::size_t size) noexcept {
    for (;;) {
        const ::ssize_t n = ::readlink(p, buf, size);
        if (n >= 0)
            return n;
        const int e = errno;
        if (e != EINTR)
            return -e;
    }
}

// Returns the descriptor, or -errno.
inline int openat(int dirfd, const char* p, int flags, ::mode_t mode = 0) noexcept {
    for (;;) {
        const int fd = ::openat(dirfd, p, flags, mode);
        if (fd >= 0)
            return fd;
        const int e = errno;
        if (e != EINTR)
            return -e;
    }
}

// Returns the stream's descriptor, or -errno.
inline int dirfd(::DIR* d) noexcept {
    const int fd = ::dirfd(d);
    return fd >= 0 ? fd : -errno;
}

// Takes ownership of fd on success; on failure fd is still the caller's.
inline ::DIR* fdopendir(int fd, int& err) noexcept {
    ::DIR* d = ::fdopendir(fd);
    err = d ? 0 : errno;
    return d;
}

// Null with err 0 at the end of the stream; null with err set on failure.
inline ::dirent* readdir(::DIR* d, int& err) noexcept {
    errno = 0;
    ::dirent* e = ::readdir(d);
    err = e ? 0 : errno;
    return e;
}

inline int closedir(::DIR* d) noexcept {
    return ::closedir(d) == 0 ? 0 : -errno;
}

}  // namespace posix
}  // namespace detail
}  // namespace filesystem
}  // namespace vantle

#endif
