// vantle::thread: starting, joining, detaching and interrupting threads; the
// this_thread services and the interruption scopes.
#ifndef VANTLE_THREAD_THREAD_HPP
#define VANTLE_THREAD_THREAD_HPP

#include <vantle/exception/wrapexcept.hpp>
#include <vantle/thread/condition_variable.hpp>
#include <vantle/thread/config.hpp>
#include <vantle/thread/detail/platform_time.hpp>
#include <vantle/thread/detail/thread_data.hpp>
#include <vantle/thread/exceptions.hpp>
#include <vantle/thread/mutex.hpp>
#include <vantle/thread/shared_ptr.hpp>

#include <limits.h>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <functional>
#include <ostream>
#include <tuple>
#include <type_traits>
#include <utility>

#include <pthread.h>
#include <unistd.h>

namespace vantle {

class thread_attributes {
public:
    thread_attributes() {
        const int r = ::pthread_attr_init(&val_);
        if (r != 0)
            VANTLE_THROW_EXCEPTION(
                thread_resource_error(r, "vantle::thread_attributes constructor failed in pthread_attr_init"));
    }
    thread_attributes(const thread_attributes&) = delete;
    thread_attributes& operator=(const thread_attributes&) = delete;
    ~thread_attributes() { ::pthread_attr_destroy(&val_); }

    // Rounded up to whole pages and to the platform's minimum.
    void set_stack_size(std::size_t size) {
        if (size == 0)
            return;
        const long page = ::sysconf(_SC_PAGESIZE);
        const std::size_t p = page > 0 ? static_cast<std::size_t>(page) : 4096;
        const long min = PTHREAD_STACK_MIN;  // a sysconf call on newer C libraries
        if (min > 0 && size < static_cast<std::size_t>(min))
            size = static_cast<std::size_t>(min);
        size = (size + p - 1) / p * p;
        const int r = ::pthread_attr_setstacksize(&val_, size);
        if (r != 0)
            VANTLE_THROW_EXCEPTION(
                thread_resource_error(r, "vantle::thread_attributes stack size failed in pthread_attr_setstacksize"));
    }
    std::size_t get_stack_size() const {
        std::size_t size = 0;
        ::pthread_attr_getstacksize(&val_, &size);
        return size;
    }

    using native_handle_type = pthread_attr_t*;
    native_handle_type native_handle() noexcept { return &val_; }
    const pthread_attr_t* native_handle() const noexcept { return &val_; }

private:
    pthread_attr_t val_;
};

namespace detail {

// The record of a thread started with a callable: the callable and its
// arguments, decayed and stored, invoked once on the new thread.
template <class F, class... Args>
class thread_data final : public thread_data_base {
public:
    template <class G, class... A>
    explicit thread_data(G&& g, A&&... a) : f_(std::forward<G>(g)), args_(std::forward<A>(a)...) {}

    void run() override { std::apply(std::move(f_), std::move(args_)); }

private:
    F f_;
    std::tuple<Args...> args_;
};

}  // namespace detail

// Destruction policy: a thread object that still refers to a thread when it
// is destroyed or assigned to interrupts that thread and joins it (with
// interruption disabled on the calling thread, so the join itself cannot
// throw). A thread that destroys its own handle detaches itself instead.
// Call detach() to let a thread run on unobserved.
class thread {
public:
    class id {
    public:
        id() noexcept = default;
        explicit id(pthread_t h) noexcept : h_(h) {}

        friend bool operator==(id a, id b) noexcept { return a.h_ == b.h_; }
        friend bool operator!=(id a, id b) noexcept { return a.h_ != b.h_; }
        friend bool operator<(id a, id b) noexcept { return a.h_ < b.h_; }
        friend bool operator>(id a, id b) noexcept { return b.h_ < a.h_; }
        friend bool operator<=(id a, id b) noexcept { return !(b.h_ < a.h_); }
        friend bool operator>=(id a, id b) noexcept { return !(a.h_ < b.h_); }
        template <class Char, class Traits>
        friend std::basic_ostream<Char, Traits>& operator<<(std::basic_ostream<Char, Traits>& os, id x) {
            if (x.h_ == pthread_t())
                return os << "{Not-any-thread}";
            return os << x.h_;
        }

        std::size_t hash() const noexcept { return std::hash<pthread_t>()(h_); }

    private:
        pthread_t h_ = pthread_t();
    };

    using native_handle_type = pthread_t;

    thread() noexcept = default;

    template <
        class F, class... Args,
        class = typename std::enable_if<!std::is_same<typename std::decay<F>::type, thread>::value &&
                                        !std::is_same<typename std::decay<F>::type, thread_attributes>::value>::type>
    explicit thread(F&& f, Args&&... args) : thread_info(make_data(std::forward<F>(f), std::forward<Args>(args)...)) {
        if (!start_thread_noexcept())
            VANTLE_THROW_EXCEPTION(thread_resource_error(EAGAIN, "vantle thread: failed in pthread_create"));
    }
    // With a detached state in attrs the new object is left empty.
    template <class F, class... Args>
    thread(const thread_attributes& attrs, F&& f, Args&&... args)
        : thread_info(make_data(std::forward<F>(f), std::forward<Args>(args)...)) {
        if (!start_thread_noexcept(attrs))
            VANTLE_THROW_EXCEPTION(thread_resource_error(EAGAIN, "vantle thread: failed in pthread_create"));
    }
    // A further handle on a started thread's record; any handle may join it.
    explicit thread(detail::thread_data_ptr info) noexcept : thread_info(std::move(info)) {}

    thread(const thread&) = delete;
    thread& operator=(const thread&) = delete;
    thread(thread&& other) noexcept : thread_info(std::move(other.thread_info)) {}
    thread& operator=(thread&& other) noexcept {
        if (this != &other) {
            release_on_destruction();
            thread_info = std::move(other.thread_info);
        }
        return *this;
    }
    ~thread() { release_on_destruction(); }

    void swap(thread& other) noexcept { thread_info.swap(other.thread_info); }

    // Throws thread_resource_error (EINVAL) when there is no thread (also
    // when the record's start failed), and (EDEADLK) when a thread joins
    // itself. An interruption point.
    void join() {
        if (!joinable() || !join_noexcept())
            VANTLE_THROW_EXCEPTION(thread_resource_error(EINVAL, "vantle thread: thread not joinable"));
    }
    // True when the thread was joined before the deadline.
    template <class Rep, class Period>
    bool try_join_for(const std::chrono::duration<Rep, Period>& d) {
        return try_join_until_mono(detail::mono_platform_timepoint::now() + detail::platform_duration(d));
    }
    template <class Duration>
    bool try_join_until(const std::chrono::time_point<std::chrono::steady_clock, Duration>& t) {
        return try_join_until_mono(detail::mono_platform_timepoint(t));
    }
    template <class Clock, class Duration>
    bool try_join_until(const std::chrono::time_point<Clock, Duration>& t) {
        for (;;) {
            const auto now = Clock::now();
            if (try_join_until_mono(detail::mono_platform_timepoint::now() + detail::platform_duration(t - now)))
                return true;
            if (!(Clock::now() < t))
                return false;
        }
    }

    bool joinable() const noexcept { return static_cast<bool>(thread_info); }
    id get_id() const noexcept { return thread_info ? id(const_cast<thread*>(this)->native_handle()) : id(); }

    VANTLE_THREAD_DECL bool start_thread_noexcept();
    VANTLE_THREAD_DECL bool start_thread_noexcept(const thread_attributes& attrs);
    detail::thread_data_ptr get_thread_info() const noexcept { return thread_info; }
    // False when there is no thread to join: no record, or its start failed.
    VANTLE_THREAD_DECL bool join_noexcept();
    VANTLE_THREAD_DECL bool do_try_join_until_noexcept(const detail::mono_platform_timepoint& deadline, bool& joined);
    VANTLE_THREAD_DECL void detach();
    VANTLE_THREAD_DECL void interrupt();
    VANTLE_THREAD_DECL bool interruption_requested() const;
    VANTLE_THREAD_DECL native_handle_type native_handle();

    VANTLE_THREAD_DECL static unsigned hardware_concurrency() noexcept;
    VANTLE_THREAD_DECL static unsigned physical_concurrency() noexcept;

private:
    template <class F, class... Args>
    static detail::thread_data_ptr make_data(F&& f, Args&&... args) {
        using data = detail::thread_data<typename std::decay<F>::type, typename std::decay<Args>::type...>;
        return detail::thread_data_ptr(new data(std::forward<F>(f), std::forward<Args>(args)...));
    }

    bool try_join_until_mono(const detail::mono_platform_timepoint& deadline) {
        if (!joinable())
            VANTLE_THROW_EXCEPTION(thread_resource_error(EINVAL, "vantle thread: thread not joinable"));
        bool joined = false;
        do_try_join_until_noexcept(deadline, joined);
        return joined;
    }

    VANTLE_THREAD_DECL void release_on_destruction() noexcept;

    detail::thread_data_ptr thread_info;
};

inline void swap(thread& a, thread& b) noexcept {
    a.swap(b);
}

namespace this_thread {

inline thread::id get_id() noexcept {
    return thread::id(::pthread_self());
}
VANTLE_THREAD_DECL void yield() noexcept;

VANTLE_THREAD_DECL void interruption_point();
VANTLE_THREAD_DECL bool interruption_enabled() noexcept;
VANTLE_THREAD_DECL bool interruption_requested();

class restore_interruption;

// Within its scope interruption points of the calling thread do not throw;
// a request made meanwhile stays pending.
class disable_interruption {
public:
    VANTLE_THREAD_DECL disable_interruption() noexcept;
    disable_interruption(const disable_interruption&) = delete;
    disable_interruption& operator=(const disable_interruption&) = delete;
    VANTLE_THREAD_DECL ~disable_interruption() noexcept;

private:
    friend class restore_interruption;
    bool interruption_was_enabled_;
};

// Re-enables interruption, inside a disable_interruption scope, if it was
// enabled before that scope.
class restore_interruption {
public:
    VANTLE_THREAD_DECL explicit restore_interruption(disable_interruption& d) noexcept;
    restore_interruption(const restore_interruption&) = delete;
    restore_interruption& operator=(const restore_interruption&) = delete;
    VANTLE_THREAD_DECL ~restore_interruption() noexcept;
};

namespace no_interruption_point {
namespace hidden {
// One nanosleep; a signal ends it early.
VANTLE_THREAD_DECL void sleep_for_internal(const detail::platform_duration& d);
}  // namespace hidden

// Sleeps the whole duration (resuming after signals); never throws
// thread_interrupted.
template <class Rep, class Period>
void sleep_for(const std::chrono::duration<Rep, Period>& d) {
    const auto deadline = detail::mono_platform_timepoint::now() + detail::platform_duration(d);
    for (;;) {
        const std::int64_t left = deadline.get_ns() - detail::mono_platform_timepoint::now().get_ns();
        if (left <= 0)
            return;
        hidden::sleep_for_internal(detail::platform_duration(detail::timespec_from_ns(left)));
    }
}
}  // namespace no_interruption_point

// An interruption point: the sleep ends with thread_interrupted as soon as
// the thread is interrupted.
inline void sleep_until(const detail::mono_platform_timepoint& deadline) {
    vantle::mutex m;
    condition_variable cv;
    unique_lock<vantle::mutex> lk(m);
    while (cv.do_wait_until(lk, deadline)) {
    }
}
template <class Rep, class Period>
void sleep_for(const std::chrono::duration<Rep, Period>& d) {
    if (d <= std::chrono::duration<Rep, Period>::zero()) {
        interruption_point();
        return;
    }
    sleep_until(detail::mono_platform_timepoint::now() + detail::platform_duration(d));
}
template <class Duration>
void sleep_until(const std::chrono::time_point<std::chrono::steady_clock, Duration>& t) {
    sleep_until(detail::mono_platform_timepoint(t));
}
template <class Clock, class Duration>
void sleep_until(const std::chrono::time_point<Clock, Duration>& t) {
    for (auto now = Clock::now(); now < t; now = Clock::now())
        sleep_for(t - now);
    interruption_point();
}

}  // namespace this_thread
}  // namespace vantle

namespace std {
template <>
struct hash<vantle::thread::id> {
    std::size_t operator()(vantle::thread::id x) const noexcept { return x.hash(); }
};
}  // namespace std

#endif
