// vantle::once_flag and call_once: a function run once however many threads
// ask, run again by the next caller if it threw.
#ifndef VANTLE_THREAD_ONCE_HPP
#define VANTLE_THREAD_ONCE_HPP

#include <vantle/thread/config.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

namespace vantle {

struct once_flag {
    constexpr once_flag() noexcept : epoch(0) {}
    once_flag(const once_flag&) = delete;
    once_flag& operator=(const once_flag&) = delete;

    // 0 not started, 1 running, 2 done.
    std::atomic<std::int32_t> epoch;
};

namespace thread_detail {

constexpr std::int32_t once_uninitialized = 0;
constexpr std::int32_t once_running = 1;
constexpr std::int32_t once_complete = 2;

// True when the caller must run the function now and then commit or roll back.
VANTLE_THREAD_DECL bool enter_once_region(once_flag& flag) noexcept;
VANTLE_THREAD_DECL void commit_once_region(once_flag& flag) noexcept;
VANTLE_THREAD_DECL void rollback_once_region(once_flag& flag) noexcept;

}  // namespace thread_detail

template <class F, class... Args>
void call_once(once_flag& flag, F&& f, Args&&... args) {
    // The done case without a call into the library.
    if (flag.epoch.load(std::memory_order_acquire) == thread_detail::once_complete)
        return;
    if (thread_detail::enter_once_region(flag)) {
        try {
            std::invoke(std::forward<F>(f), std::forward<Args>(args)...);
        } catch (...) {
            thread_detail::rollback_once_region(flag);
            throw;
        }
        thread_detail::commit_once_region(flag);
    }
}

}  // namespace vantle

#endif
