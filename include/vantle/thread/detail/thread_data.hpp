// vantle::detail::thread_data_base: the record behind every thread the
// library starts and every foreign thread that stores thread-specific data or
// registers an exit callback.
#ifndef VANTLE_THREAD_DETAIL_THREAD_DATA_HPP
#define VANTLE_THREAD_DETAIL_THREAD_DATA_HPP

#include <vantle/thread/condition_variable.hpp>
#include <vantle/thread/config.hpp>
#include <vantle/thread/detail/shared_state.hpp>
#include <vantle/thread/mutex.hpp>
#include <vantle/thread/shared_ptr.hpp>

#include <map>
#include <utility>
#include <vector>

#include <pthread.h>

namespace vantle {
namespace detail {

// A function run when its thread ends. Owned by the record's list.
class VANTLE_THREAD_DECL thread_exit_function_base {
public:
    thread_exit_function_base() = default;
    thread_exit_function_base(const thread_exit_function_base&) = delete;
    thread_exit_function_base& operator=(const thread_exit_function_base&) = delete;
    virtual ~thread_exit_function_base();
    virtual void operator()() = 0;
};

struct thread_exit_callback_node {
    thread_exit_function_base* func;
    thread_exit_callback_node* next;
};

// One thread-specific value. The caller lets a typed front end call its
// typed cleanup through the untyped pointer stored here.
struct tss_data_node {
    using cleanup_func_t = void (*)(void*);
    using cleanup_caller_t = void (*)(cleanup_func_t, void*);

    cleanup_caller_t caller;
    cleanup_func_t func;
    void* value;
};

class VANTLE_THREAD_DECL thread_data_base : public enable_shared_from_this<thread_data_base> {
public:
    thread_data_base();
    thread_data_base(const thread_data_base&) = delete;
    thread_data_base& operator=(const thread_data_base&) = delete;
    virtual ~thread_data_base();

    // The thread's body.
    virtual void run() = 0;
    // Takes over a locked mutex: at thread exit it is unlocked and cv notified.
    virtual void notify_all_at_thread_exit(condition_variable* cv, vantle::mutex* m);

    // Keeps the record alive from start until the new thread holds it itself.
    shared_ptr<thread_data_base> self_ref;
    pthread_t handle;
    vantle::mutex state_mutex;  // guards the flags and waiting pointers below
    condition_variable done_cv;
    bool finished;
    bool join_claimed;
    bool join_complete;
    thread_exit_callback_node* exit_callbacks;
    std::map<void const*, tss_data_node> tss_entries;
    pthread_mutex_t* waiting_mutex;
    pthread_cond_t* waiting_cond;
    std::vector<std::pair<condition_variable*, vantle::mutex*>> exit_notifications;
    std::vector<shared_ptr<shared_state_base>> exit_ready_states;
    bool interrupts_enabled;  // touched only by the record's own thread
    bool interrupt_pending;
};

using thread_data_ptr = shared_ptr<thread_data_base>;

// The calling thread's record, or null.
VANTLE_THREAD_DECL thread_data_base* get_current_thread_data();

}  // namespace detail
}  // namespace vantle

#endif
