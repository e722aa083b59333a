// The platform calls of the devices and mappings, wrapped once: each retries
// on EINTR where that is safe and hands back errno captured right after the
// call, before anything else can overwrite it.
#ifndef VANTLE_IOSTREAMS_SRC_POSIX_HPP
#define VANTLE_IOSTREAMS_SRC_POSIX_HPP

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace vantle {
namespace iostreams {
namespace detail {
namespace posix {

// A call's result, with the errno it left when it failed (0 on success).
template <class T>
struct result {
    T value;
    int error;
    bool failed() const noexcept { return error != 0; }
};

inline result<int> open(const char* path, int flags, mode_t mode) noexcept {
    for (;;) {
        int fd = ::open(path, flags, mode);
        if (fd >= 0)
            return {fd, 0};
        int e = errno;
        if (e != EINTR)
            return {-1, e};
    }
}

// Not retried: on Linux the descriptor is released even when close reports
// EINTR, and a retry could close a descriptor another thread just got.
inline int close(int fd) noexcept {
    return ::close(fd) == 0 ? 0 : errno;
}

inline result<ssize_t> read(int fd, void* buf, std::size_t n) noexcept {
    for (;;) {
        ssize_t r = ::read(fd, buf, n);
        if (r >= 0)
            return {r, 0};
        int e = errno;
        if (e != EINTR)
            return {-1, e};
    }
}

// Writes all n bytes, continuing after short writes and interruptions.
inline result<std::size_t> write_all(int fd, const void* buf, std::size_t n) noexcept {
    const char* p = static_cast<const char*>(buf);
    std::size_t done = 0;
    while (done < n) {
        ssize_t r = ::write(fd, p + done, n - done);
        if (r > 0) {
            done += static_cast<std::size_t>(r);
            continue;
        }
        if (r == 0)  // no progress and no error: report it rather than spin
            return {done, EIO};
        int e = errno;
        if (e != EINTR)
            return {done, e};
    }
    return {done, 0};
}

inline result<off_t> lseek(int fd, off_t off, int whence) noexcept {
    off_t r = ::lseek(fd, off, whence);
    return r == off_t(-1) ? result<off_t>{-1, errno} : result<off_t>{r, 0};
}

inline int ftruncate(int fd, off_t size) noexcept {
    for (;;) {
        if (::ftruncate(fd, size) == 0)
            return 0;
        int e = errno;
        if (e != EINTR)
            return e;
    }
}

inline result<off_t> file_size(int fd) noexcept {
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return {-1, errno};
    return {st.st_size, 0};
}

inline result<void*> mmap(void* hint, std::size_t size, int prot, int flags, int fd, off_t off) noexcept {
    void* p = ::mmap(hint, size, prot, flags, fd, off);
    return p == MAP_FAILED ? result<void*>{nullptr, errno} : result<void*>{p, 0};
}

inline int munmap(void* p, std::size_t size) noexcept {
    return ::munmap(p, size) == 0 ? 0 : errno;
}

inline std::size_t page_size() noexcept {
    long p = ::sysconf(_SC_PAGESIZE);
    return p > 0 ? static_cast<std::size_t>(p) : 4096;
}

}  // namespace posix
}  // namespace detail
}  // namespace iostreams
}  // namespace vantle

#endif
