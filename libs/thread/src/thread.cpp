// The thread record, the current-record key, and the life of a thread: start,
// the entry routine, join, timed join, detach and interrupt.
#include "thread_internal.hpp"

#include <vantle/thread/once.hpp>
#include <vantle/thread/thread.hpp>

#include <cerrno>

#include <pthread.h>

namespace vantle {
namespace detail {

void tls_destructor(void* data);

pthread_key_t current_thread_key;
once_flag current_thread_key_flag;

void create_current_thread_key() {
    if (thread_detail::enter_once_region(current_thread_key_flag)) {
        try {
            ::pthread_key_create(&current_thread_key, &tls_destructor);
        } catch (...) {
            thread_detail::rollback_once_region(current_thread_key_flag);
            throw;
        }
        thread_detail::commit_once_region(current_thread_key_flag);
    }
}

thread_data_base* get_current_thread_data() {
    return current_thread_data();
}

void set_current_thread_data(thread_data_base* data) {
    create_current_thread_key();
    ::pthread_setspecific(current_thread_key, data);
}

thread_data_base* get_or_make_current_thread_data() {
    thread_data_base* current = current_thread_data();
    if (!current) {
        // The record owns itself through self_ref from here on.
        thread_data_ptr record(new externally_launched_thread());
        record->self_ref = record;
        current = record.get();
        set_current_thread_data(current);
    }
    return current;
}

thread_exit_function_base::~thread_exit_function_base() = default;

thread_data_base::thread_data_base()
    : handle(),
      finished(false),
      join_claimed(false),
      join_complete(false),
      exit_callbacks(nullptr),
      waiting_mutex(nullptr),
      waiting_cond(nullptr),
      interrupts_enabled(true),
      interrupt_pending(false) {}

thread_data_base::~thread_data_base() {
    // A library thread delivers these itself as it ends; whatever is left
    // here was registered on a record that is going away without that.
    deliver_exit_notifications(*this);
    while (thread_exit_callback_node* node = exit_callbacks) {
        exit_callbacks = node->next;
        delete node->func;
        delete node;
    }
}

void thread_data_base::notify_all_at_thread_exit(condition_variable* cv, vantle::mutex* m) {
    exit_notifications.emplace_back(cv, m);
}

externally_launched_thread::externally_launched_thread() {
    interrupts_enabled = false;
}

externally_launched_thread::~externally_launched_thread() {
    // States promised by a foreign thread are released, not made ready.
    exit_ready_states.clear();
}

namespace {

// The end of a library thread, run as the entry routine returns and also
// when the body leaves by pthread_exit or cancellation, so that joiners are
// released and exit work is done in every case.
class thread_end {
public:
    explicit thread_end(thread_data_base& data) noexcept : data_(data) {}
    thread_end(const thread_end&) = delete;
    thread_end& operator=(const thread_end&) = delete;
    ~thread_end() {
        // The body is over: an interrupt arriving now (the destruction policy
        // sends one) must not throw out of an exit callback's wait, which
        // would end the process from this destructor.
        data_.interrupts_enabled = false;
        run_exit_processing(&data_);
        // Delivered here, on the ending thread, and not when the last
        // reference goes: that may be the joiner's, after a join that waits
        // for them.
        deliver_exit_notifications(data_);
        set_current_thread_data(nullptr);
        lock_guard<vantle::mutex> lk(data_.state_mutex);
        data_.finished = true;
        data_.done_cv.notify_all();
    }

private:
    thread_data_base& data_;
};

void* thread_entry(void* param) {
    const thread_data_ptr self = static_cast<thread_data_base*>(param)->shared_from_this();
    self->self_ref.reset();
    set_current_thread_data(self.get());
    const thread_end end(*self);
    try {
        self->run();
    } catch (const thread_interrupted&) {
        // An interruption that reached the end of the body ends the thread
        // normally.
    }
    return nullptr;
}

[[noreturn]] void throw_self_join() {
    VANTLE_THROW_EXCEPTION(thread_resource_error(EDEADLK, "vantle thread: trying joining itself"));
}

// After the thread finished: the first party releases the platform thread,
// every other one waits until that is done.
void complete_join(thread_data_base& data, unique_lock<vantle::mutex>& lk) {
    if (!data.join_claimed) {
        data.join_claimed = true;
        lk.unlock();
        ::pthread_join(data.handle, nullptr);
        lk.lock();
        data.join_complete = true;
        data.done_cv.notify_all();
    } else {
        while (!data.join_complete)
            data.done_cv.wait(lk);
    }
    lk.unlock();
}

}  // namespace
}  // namespace detail

bool thread::start_thread_noexcept() {
    if (!thread_info)
        return false;
    thread_info->self_ref = thread_info;
    if (::pthread_create(&thread_info->handle, nullptr, &detail::thread_entry, thread_info.get()) != 0) {
        thread_info->handle = pthread_t();  // marks the record as never started
        thread_info->self_ref.reset();
        return false;
    }
    return true;
}

bool thread::start_thread_noexcept(const thread_attributes& attrs) {
    if (!thread_info)
        return false;
    // Read before creating: a failure found afterwards would leave a running
    // thread that the caller believes was never started.
    int state = PTHREAD_CREATE_JOINABLE;
    if (::pthread_attr_getdetachstate(attrs.native_handle(), &state) != 0)
        return false;
    const bool detached = state == PTHREAD_CREATE_DETACHED;
    detail::thread_data_base& data = *thread_info;
    if (detached) {
        // Nobody may join a thread created detached; claim that right first.
        lock_guard<mutex> lk(data.state_mutex);
        data.join_claimed = true;
        data.join_complete = true;
    }
    data.self_ref = thread_info;
    if (::pthread_create(&data.handle, attrs.native_handle(), &detail::thread_entry, &data) != 0) {
        data.handle = pthread_t();  // marks the record as never started
        data.self_ref.reset();
        if (detached) {
            lock_guard<mutex> lk(data.state_mutex);
            data.join_claimed = false;
            data.join_complete = false;
        }
        return false;
    }
    if (detached)
        thread_info.reset();
    return true;
}

bool thread::join_noexcept() {
    detail::thread_data_ptr local = thread_info;
    if (!local)
        return false;
    detail::thread_data_base* const current = detail::current_thread_data();
    if (local.get() == current)
        detail::throw_self_join();
    unique_lock<mutex> lk(local->state_mutex);
    if (local->handle == pthread_t())
        return false;  // never started: no platform thread to wait for or join
    if (!local->join_claimed && !(current && current->interrupts_enabled)) {
        // A caller that cannot be interrupted gains nothing from waiting for
        // `finished` first: the platform join alone waits for the end, and
        // saves a second sleep and wake-up.
        detail::complete_join(*local, lk);
        if (thread_info == local)
            thread_info.reset();
        return true;
    }
    while (!local->finished)
        local->done_cv.wait(lk);
    detail::complete_join(*local, lk);
    if (thread_info == local)
        thread_info.reset();
    return true;
}

bool thread::do_try_join_until_noexcept(const detail::mono_platform_timepoint& deadline, bool& joined) {
    detail::thread_data_ptr local = thread_info;
    if (!local)
        return false;
    if (local.get() == detail::current_thread_data())
        detail::throw_self_join();
    unique_lock<mutex> lk(local->state_mutex);
    while (!local->finished) {
        if (!local->done_cv.do_wait_until(lk, deadline)) {
            if (local->finished)
                break;
            joined = false;
            return true;
        }
    }
    // The thread has ended; if another party is releasing it, that takes
    // moments, so wait for it rather than report a timeout or spin.
    detail::complete_join(*local, lk);
    if (thread_info == local)
        thread_info.reset();
    joined = true;
    return true;
}

void thread::detach() {
    detail::thread_data_ptr local;
    local.swap(thread_info);
    if (!local)
        return;
    lock_guard<mutex> lk(local->state_mutex);
    // A record whose start failed has no platform thread to give up.
    if (!local->join_claimed && local->handle != pthread_t()) {
        ::pthread_detach(local->handle);
        local->join_claimed = true;
        local->join_complete = true;
    }
}

void thread::interrupt() {
    detail::thread_data_ptr local = thread_info;
    if (!local)
        return;
    lock_guard<mutex> lk(local->state_mutex);
    local->interrupt_pending = true;
    if (local->waiting_cond) {
        detail::posix::mutex_lock(local->waiting_mutex);
        ::pthread_cond_broadcast(local->waiting_cond);
        detail::posix::mutex_unlock(local->waiting_mutex);
    }
}

bool thread::interruption_requested() const {
    detail::thread_data_ptr local = thread_info;
    if (!local)
        return false;
    lock_guard<mutex> lk(local->state_mutex);
    return local->interrupt_pending;
}

thread::native_handle_type thread::native_handle() {
    detail::thread_data_ptr local = thread_info;
    if (!local)
        return native_handle_type();
    lock_guard<mutex> lk(local->state_mutex);
    return local->handle;
}

void thread::release_on_destruction() noexcept {
    if (!thread_info)
        return;
    if (thread_info.get() == detail::current_thread_data()) {
        detach();
        return;
    }
    if (native_handle() == native_handle_type()) {
        // Never started: there is nothing to wait for.
        thread_info.reset();
        return;
    }
    this_thread::disable_interruption no_interruption;
    try {
        interrupt();
        join_noexcept();
    } catch (...) {
        // Only a broken platform mutex gets here; let the thread go rather
        // than leak it unjoined.
        detach();
    }
}

}  // namespace vantle
