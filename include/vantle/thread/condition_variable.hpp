// vantle::condition_variable: a platform condition on the monotonic clock
// with its own internal mutex, whose waits are interruption points.
#ifndef VANTLE_THREAD_CONDITION_VARIABLE_HPP
#define VANTLE_THREAD_CONDITION_VARIABLE_HPP

#include <vantle/exception/wrapexcept.hpp>
#include <vantle/thread/config.hpp>
#include <vantle/thread/detail/platform_time.hpp>
#include <vantle/thread/detail/posix.hpp>
#include <vantle/thread/exceptions.hpp>
#include <vantle/thread/mutex.hpp>

#include <chrono>

#include <pthread.h>

namespace vantle {

enum class cv_status { no_timeout, timeout };

// The internal mutex is what makes interrupt() safe: a waiter holds it from
// the moment it registers until the platform wait releases it, and interrupt()
// takes it before broadcasting, so the wake-up cannot fall in between.
class condition_variable {
public:
    condition_variable() {
        int r = ::pthread_mutex_init(&internal_mutex_, nullptr);
        if (r != 0)
            VANTLE_THROW_EXCEPTION(thread_resource_error(
                r, "vantle::condition_variable::condition_variable() constructor failed in pthread_mutex_init"));
        pthread_condattr_t attr;
        r = ::pthread_condattr_init(&attr);
        if (r == 0) {
            ::pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
            r = ::pthread_cond_init(&cond_, &attr);
            ::pthread_condattr_destroy(&attr);
        }
        if (r != 0) {
            detail::posix::mutex_destroy(&internal_mutex_);
            VANTLE_THROW_EXCEPTION(thread_resource_error(
                r, "vantle::condition_variable::condition_variable() constructor failed in pthread_cond_init"));
        }
    }
    condition_variable(const condition_variable&) = delete;
    condition_variable& operator=(const condition_variable&) = delete;
    ~condition_variable() {
        detail::posix::mutex_destroy(&internal_mutex_);
        detail::posix::cond_destroy(&cond_);
    }

    void notify_one() noexcept {
        detail::posix::mutex_lock(&internal_mutex_);
        ::pthread_cond_signal(&cond_);
        detail::posix::mutex_unlock(&internal_mutex_);
    }
    void notify_all() noexcept {
        detail::posix::mutex_lock(&internal_mutex_);
        ::pthread_cond_broadcast(&cond_);
        detail::posix::mutex_unlock(&internal_mutex_);
    }

    // Interruption points: both throw thread_interrupted when an interruption
    // is pending on entry or arrives during the wait, with lk locked again.
    VANTLE_THREAD_DECL void wait(unique_lock<mutex>& lk);
    // False when the deadline passed, true when woken (possibly spuriously).
    VANTLE_THREAD_DECL bool do_wait_until(unique_lock<mutex>& lk, const detail::mono_platform_timepoint& deadline);

    template <class Predicate>
    void wait(unique_lock<mutex>& lk, Predicate pred) {
        while (!pred())
            wait(lk);
    }

    template <class Duration>
    cv_status wait_until(unique_lock<mutex>& lk,
                         const std::chrono::time_point<std::chrono::steady_clock, Duration>& t) {
        return do_wait_until(lk, detail::mono_platform_timepoint(t)) ? cv_status::no_timeout : cv_status::timeout;
    }
    // Other clocks may jump; the wait runs on the monotonic clock for the
    // distance to t, and the answer is decided by the caller's clock.
    template <class Clock, class Duration>
    cv_status wait_until(unique_lock<mutex>& lk, const std::chrono::time_point<Clock, Duration>& t) {
        const auto deadline = detail::mono_platform_timepoint::now() + detail::platform_duration(t - Clock::now());
        do_wait_until(lk, deadline);
        return Clock::now() < t ? cv_status::no_timeout : cv_status::timeout;
    }
    template <class Rep, class Period>
    cv_status wait_for(unique_lock<mutex>& lk, const std::chrono::duration<Rep, Period>& d) {
        const auto deadline = detail::mono_platform_timepoint::now() + detail::platform_duration(d);
        return do_wait_until(lk, deadline) ? cv_status::no_timeout : cv_status::timeout;
    }

    template <class Clock, class Duration, class Predicate>
    bool wait_until(unique_lock<mutex>& lk, const std::chrono::time_point<Clock, Duration>& t, Predicate pred) {
        while (!pred()) {
            if (wait_until(lk, t) == cv_status::timeout)
                return pred();
        }
        return true;
    }
    template <class Rep, class Period, class Predicate>
    bool wait_for(unique_lock<mutex>& lk, const std::chrono::duration<Rep, Period>& d, Predicate pred) {
        const auto deadline = detail::mono_platform_timepoint::now() + detail::platform_duration(d);
        while (!pred()) {
            if (!do_wait_until(lk, deadline))
                return pred();
        }
        return true;
    }

    using native_handle_type = pthread_cond_t*;
    native_handle_type native_handle() noexcept { return &cond_; }

private:
    pthread_mutex_t internal_mutex_;
    pthread_cond_t cond_;
};

}  // namespace vantle

#endif
