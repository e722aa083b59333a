// The pthread calls of the thread library, each retried while the platform
// answers EINTR, in one place.
#ifndef VANTLE_THREAD_DETAIL_POSIX_HPP
#define VANTLE_THREAD_DETAIL_POSIX_HPP

#include <cerrno>
#include <ctime>

#include <pthread.h>

namespace vantle {
namespace detail {
namespace posix {

// pthread calls return their error number instead of setting errno, so r is what gets tested and
// returned.
inline int mutex_lock(pthread_mutex_t* m) noexcept {
    int r;
    do {
        r = ::pthread_mutex_lock(m);
    } while (r == EINTR);
    return r;
}

inline int mutex_unlock(pthread_mutex_t* m) noexcept {
    int r;
    do {
        r = ::pthread_mutex_unlock(m);
    } while (r == EINTR);
    return r;
}

// EBUSY, the answer for a mutex already held, ends the loop and reaches the caller.
inline int mutex_trylock(pthread_mutex_t* m) noexcept {
    int r;
    do {
        r = ::pthread_mutex_trylock(m);
    } while (r == EINTR);
    return r;
}

inline int mutex_destroy(pthread_mutex_t* m) noexcept {
    int r;
    do {
        r = ::pthread_mutex_destroy(m);
    } while (r == EINTR);
    return r;
}

inline int cond_destroy(pthread_cond_t* c) noexcept {
    int r;
    do {
        r = ::pthread_cond_destroy(c);
    } while (r == EINTR);
    return r;
}

// The caller must hold m, and holds it again on return. A result of 0 may be a spurious wake-up,
// so the awaited state has to be checked again.
inline int cond_wait(pthread_cond_t* c, pthread_mutex_t* m) noexcept {
    int r;
    do {
        r = ::pthread_cond_wait(c, m);
    } while (r == EINTR);
    return r;
}

// The deadline is an absolute time on the clock c was initialised with, so a retry does not
// lengthen the wait. ETIMEDOUT is returned once it passes, with m locked again.
inline int cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const timespec* deadline) noexcept {
    int r;
    do {
        r = ::pthread_cond_timedwait(c, m, deadline);
    } while (r == EINTR);
    return r;
}

}  // namespace posix
}  // namespace detail
}  // namespace vantle

#endif
