// Once regions: every once_flag is served by one process-wide mutex and
// condition, both statically initialised so they work before any dynamic
// initialisation.
#include <vantle/thread/detail/posix.hpp>
#include <vantle/thread/once.hpp>

#include <atomic>

#include <pthread.h>

namespace vantle {
namespace thread_detail {
namespace {

pthread_mutex_t once_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t once_cond = PTHREAD_COND_INITIALIZER;

void finish_once_region(once_flag& flag, std::int32_t value) noexcept {
    detail::posix::mutex_lock(&once_mutex);
    flag.epoch.store(value, std::memory_order_seq_cst);
    detail::posix::mutex_unlock(&once_mutex);
    ::pthread_cond_broadcast(&once_cond);
}

}  // namespace

bool enter_once_region(once_flag& flag) noexcept {
    // Acquire pairs with the store in commit: whoever sees "done" also sees
    // what the function did.
    if (flag.epoch.load(std::memory_order_acquire) == once_complete)
        return false;
    detail::posix::mutex_lock(&once_mutex);
    for (;;) {
        std::int32_t expected = once_uninitialized;
        if (flag.epoch.compare_exchange_strong(expected, once_running)) {
            detail::posix::mutex_unlock(&once_mutex);
            return true;
        }
        if (expected == once_complete) {
            detail::posix::mutex_unlock(&once_mutex);
            return false;
        }
        detail::posix::cond_wait(&once_cond, &once_mutex);
    }
}

void commit_once_region(once_flag& flag) noexcept {
    finish_once_region(flag, once_complete);
}

void rollback_once_region(once_flag& flag) noexcept {
    finish_once_region(flag, once_uninitialized);
}

}  // namespace thread_detail
}  // namespace vantle
