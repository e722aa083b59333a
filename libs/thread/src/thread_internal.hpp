// What the sources of the thread library share and callers never see: the
// current-record key, the record of a foreign thread and exit processing.
#ifndef VANTLE_THREAD_SRC_THREAD_INTERNAL_HPP
#define VANTLE_THREAD_SRC_THREAD_INTERNAL_HPP

#include <vantle/thread/detail/shared_state.hpp>
#include <vantle/thread/detail/thread_data.hpp>
#include <vantle/thread/once.hpp>

#include <atomic>

#include <pthread.h>

namespace vantle {
namespace detail {

// The record of a thread the library did not start; it keeps itself alive
// (self_ref) until the thread ends and the key's destructor releases it.
class externally_launched_thread final : public thread_data_base {
public:
    externally_launched_thread();
    ~externally_launched_thread() override;
    void run() override {}
};

// The process-wide key under which each thread's record is stored; made on
// first use inside a once region.
extern pthread_key_t current_thread_key;
extern once_flag current_thread_key_flag;
void create_current_thread_key();

// What get_current_thread_data does, without the call through the exported
// symbol: the library's own hot paths use this.
inline thread_data_base* current_thread_data() {
    if (current_thread_key_flag.epoch.load(std::memory_order_acquire) != thread_detail::once_complete)
        create_current_thread_key();
    return static_cast<thread_data_base*>(::pthread_getspecific(current_thread_key));
}

void set_current_thread_data(thread_data_base* data);

// The calling thread's record, made (and registered) if it has none.
thread_data_base* get_or_make_current_thread_data();

// Runs exit callbacks and thread-specific cleanups until both lists are
// empty, then drops the record's self-reference.
void run_exit_processing(thread_data_base* data);

// Delivers the notifications and ready states registered for thread exit.
void deliver_exit_notifications(thread_data_base& data) noexcept;

void make_state_ready(shared_state_base& state) noexcept;

}  // namespace detail
}  // namespace vantle

#endif
