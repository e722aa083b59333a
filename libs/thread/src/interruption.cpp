// Interruption: the interruptible condition waits, interruption points, the
// scopes that disable and restore interruption, and the other this_thread
// services.
#include "thread_internal.hpp"

#include <vantle/thread/condition_variable.hpp>
#include <vantle/thread/thread.hpp>

#include <cerrno>
#include <cstdint>
#include <ctime>

#include <pthread.h>
#include <sched.h>

namespace vantle {
namespace {

// Registers the waiting thread's condition in its record, so interrupt() can
// wake it, and holds the condition's internal mutex until the platform wait
// releases it.
class interruption_checker {
public:
    // Takes state_mutex first and the condition's mutex second, and keeps the first until the
    // second is held. Whoever reads waiting_cond under state_mutex and then locks waiting_mutex
    // must therefore wait until this thread is inside the platform wait, so its wake-up is not
    // lost.
    interruption_checker(pthread_mutex_t* cv_mutex, pthread_cond_t* cond)
        : data_(detail::current_thread_data()), m_(cv_mutex) {
        // Remembered so that release() undoes just what was registered. A thread without a record,
        // or with interruption disabled, does a plain wait.
        registered_ = data_ != nullptr && data_->interrupts_enabled;
        if (registered_) {
            lock_guard<mutex> guard(data_->state_mutex);
            if (data_->interrupt_pending) {
                // Consumes the request before throwing. The destructor does not run when a
                // constructor throws, which is fine here: the condition's mutex is not yet locked,
                // and guard frees state_mutex.
                data_->interrupt_pending = false;
                VANTLE_THROW_EXCEPTION(thread_interrupted());
            }
            data_->waiting_mutex = m_;
            data_->waiting_cond = cond;
            detail::posix::mutex_lock(m_);
        } else {
            detail::posix::mutex_lock(m_);
        }
        locked_ = true;
    }
    interruption_checker(const interruption_checker&) = delete;
    interruption_checker& operator=(const interruption_checker&) = delete;
    ~interruption_checker() { release(); }

    // Runs at most once: the waits call it explicitly, and the destructor's later call returns at
    // once. If an exception comes first, the destructor does the work.
    void release() noexcept {
        if (!locked_)
            return;
        locked_ = false;
        // Must come before state_mutex is taken. Holding both in this order would reverse the
        // constructor's order and could deadlock with a thread that is interrupting this one.
        detail::posix::mutex_unlock(m_);
        if (registered_) {
            detail::posix::mutex_lock(data_->state_mutex.native_handle());
            data_->waiting_mutex = nullptr;
            data_->waiting_cond = nullptr;
            detail::posix::mutex_unlock(data_->state_mutex.native_handle());
        }
    }

private:
    detail::thread_data_base* const data_;
    pthread_mutex_t* const m_;
    bool registered_ = false;
    bool locked_ = false;
};

}  // namespace

void condition_variable::wait(unique_lock<mutex>& lk) {
    int res = 0;
    {
        // The internal mutex is locked while the caller still holds lk, so a notifier that takes
        // this mutex cannot signal between lk.unlock() and the start of the wait.
        interruption_checker check(&internal_mutex_, &cond_);
        lk.unlock();
        res = detail::posix::cond_wait(&cond_, &internal_mutex_);
        // Released before relocking lk, because another waiter may hold the caller's mutex while
        // it asks for the internal one; keeping it here could deadlock the two.
        check.release();
        lk.lock();
    }
    // Comes after lk is locked again, so thread_interrupted leaves with the caller's lock held,
    // and before res is examined, so an interruption wins over an error.
    this_thread::interruption_point();
    if (res != 0)
        VANTLE_THROW_EXCEPTION(condition_error(res, "vantle::condition_variable::wait failed in pthread_cond_wait"));
}

// Returns false only on a timeout. True means merely that the wait ended, perhaps spuriously, so
// the caller has to test its condition again. A pending interruption is thrown even when the
// deadline has passed.
bool condition_variable::do_wait_until(unique_lock<mutex>& lk, const detail::mono_platform_timepoint& deadline) {
    int res = 0;
    {
        interruption_checker check(&internal_mutex_, &cond_);
        lk.unlock();
        res = detail::posix::cond_timedwait(&cond_, &internal_mutex_, &deadline.get_timespec());
        check.release();
        lk.lock();
    }
    this_thread::interruption_point();
    if (res == ETIMEDOUT)
        return false;
    if (res != 0)
        VANTLE_THROW_EXCEPTION(
            condition_error(res, "vantle::condition_variable::do_wait_until failed in pthread_cond_timedwait"));
    return true;
}

namespace this_thread {

void yield() noexcept {
    ::sched_yield();
}

void interruption_point() {
    detail::thread_data_base* const data = detail::current_thread_data();
    // The flag is read without the mutex because the scopes below change it only for the calling
    // thread; interrupt_pending can be set by others and needs the lock.
    if (data && data->interrupts_enabled) {
        lock_guard<mutex> lk(data->state_mutex);
        if (data->interrupt_pending) {
            // Delivered once: the request is consumed by this throw.
            data->interrupt_pending = false;
            VANTLE_THROW_EXCEPTION(thread_interrupted());
        }
    }
}

bool interruption_enabled() noexcept {
    detail::thread_data_base* const data = detail::current_thread_data();
    return data && data->interrupts_enabled;
}

// Only looks: the request stays pending, and it is reported even while interruption is disabled.
bool interruption_requested() {
    detail::thread_data_base* const data = detail::current_thread_data();
    if (!data)
        return false;
    lock_guard<mutex> lk(data->state_mutex);
    return data->interrupt_pending;
}

// Saves the previous state so that scopes nest: an inner one saves false and puts false back,
// leaving interruption off until the outermost scope ends.
disable_interruption::disable_interruption() noexcept : interruption_was_enabled_(interruption_enabled()) {
    if (interruption_was_enabled_)
        detail::current_thread_data()->interrupts_enabled = false;
}

disable_interruption::~disable_interruption() noexcept {
    if (detail::thread_data_base* const data = detail::current_thread_data())
        data->interrupts_enabled = interruption_was_enabled_;
}

// Enables interruption only if d was the scope that turned it off. Under an outer disabling scope
// d saved false, and interruption stays off.
restore_interruption::restore_interruption(disable_interruption& d) noexcept {
    if (d.interruption_was_enabled_)
        detail::current_thread_data()->interrupts_enabled = true;
}

// Goes back to disabled without a saved state, which is right only while d is still in force, so
// this object must end before d does.
restore_interruption::~restore_interruption() noexcept {
    if (detail::thread_data_base* const data = detail::current_thread_data())
        data->interrupts_enabled = false;
}

namespace no_interruption_point {
namespace hidden {

// Zero and negative durations return at once; nanosleep would reject a negative time.
void sleep_for_internal(const detail::platform_duration& d) {
    if (d.get_ns() > 0)
        ::nanosleep(&d.get_timespec(), nullptr);
}

}  // namespace hidden
}  // namespace no_interruption_point
}  // namespace this_thread
}  // namespace vantle
