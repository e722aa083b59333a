// Work done when a thread ends: callbacks registered with at_thread_exit and
// condition variables notified by notify_all_at_thread_exit.
#ifndef VANTLE_THREAD_AT_THREAD_EXIT_HPP
#define VANTLE_THREAD_AT_THREAD_EXIT_HPP

#include <vantle/thread/condition_variable.hpp>
#include <vantle/thread/config.hpp>
#include <vantle/thread/detail/thread_data.hpp>
#include <vantle/thread/mutex.hpp>

#include <type_traits>
#include <utility>

namespace vantle {
namespace detail {

template <class F>
class thread_exit_function final : public thread_exit_function_base {
public:
    explicit thread_exit_function(F f) : f_(std::move(f)) {}
    void operator()() override { f_(); }

private:
    F f_;
};

// Pushes func onto the calling thread's exit callbacks (run newest first),
// making the thread a record if it has none. Takes ownership, also when it
// fails.
VANTLE_THREAD_DECL void add_thread_exit_function(thread_exit_function_base* func);

}  // namespace detail

// f runs on the calling thread when it ends, before its thread-specific
// values are cleaned up.
template <class F>
void at_thread_exit(F&& f) {
    detail::add_thread_exit_function(
        new detail::thread_exit_function<typename std::decay<F>::type>(std::forward<F>(f)));
}

// Takes over lk's locked mutex; when the calling thread ends the mutex is
// unlocked and cv notified. On a thread the library neither started nor keeps
// a record for, nothing is registered and lk keeps its mutex.
VANTLE_THREAD_DECL void notify_all_at_thread_exit(condition_variable& cv, unique_lock<mutex> lk);

}  // namespace vantle

#endif
