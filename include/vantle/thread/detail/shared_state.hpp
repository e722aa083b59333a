// The part of a future's shared state that the thread library touches when a
// thread that promised to make it ready at exit ends.
#ifndef VANTLE_THREAD_DETAIL_SHARED_STATE_HPP
#define VANTLE_THREAD_DETAIL_SHARED_STATE_HPP

#include <vantle/thread/condition_variable.hpp>
#include <vantle/thread/mutex.hpp>
#include <vantle/thread/shared_ptr.hpp>

#include <list>

namespace vantle {
namespace detail {

class shared_state_base : public enable_shared_from_this<shared_state_base> {
public:
    shared_state_base() = default;
    shared_state_base(const shared_state_base&) = delete;
    shared_state_base& operator=(const shared_state_base&) = delete;
    virtual ~shared_state_base() = default;

    // Runs a deferred task; called with the state's lock held.
    virtual void execute(unique_lock<vantle::mutex>&) {}
    // Runs the continuation attached to the state, if any; called with the
    // lock held, and may release it.
    virtual void do_continuation(unique_lock<vantle::mutex>&) {}

    vantle::mutex mutex;
    bool done = false;
    condition_variable waiters;
    std::list<condition_variable*> external_waiters;
};

// Appends the state to the calling thread's record, to be made ready when the
// thread ends; does nothing on a thread without a record.
VANTLE_THREAD_DECL void make_ready_at_thread_exit(shared_ptr<shared_state_base> state);

}  // namespace detail
}  // namespace vantle

#endif
