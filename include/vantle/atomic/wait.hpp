// Waiting for an object's value to change and waking its waiters, through the
// lock pool: for plain objects accessed atomically (in the manner of
// std::atomic_ref) and for std::atomic objects.
#ifndef VANTLE_ATOMIC_WAIT_HPP
#define VANTLE_ATOMIC_WAIT_HPP

#include <vantle/atomic/lock_pool.hpp>

#include <sched.h>
#include <atomic>
#include <cstring>
#include <type_traits>

namespace vantle {
namespace atomics {

namespace detail {

// Loads before taking the pool lock: a change that arrives within a few
// microseconds is seen without sleeping, which would cost the waiter a futex
// wait and the notifier a requeue and a wake. The yields let a notifier that
// shares the processor run.
constexpr int wait_spins = 16;
constexpr int wait_yields = 16;

// Spinning waits for a change another processor makes; when this thread may
// run on one processor only, the change cannot come while it spins, so it
// goes straight to yielding. Decided once, on first use.
inline bool spinning_pays() noexcept {
    static const bool pays = [] {
        ::cpu_set_t set;
        CPU_ZERO(&set);
        return ::sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) > 1;
    }();
    return pays;
}

inline void spin_pause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

template <class T>
bool same_representation(const T& a, const T& b) noexcept {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <class T>
T load_seq_cst(const T& object) noexcept {
    T value;
    __atomic_load(&object, &value, __ATOMIC_SEQ_CST);
    return value;
}

// The whole protocol: the value is re-checked with the entry locked, and
// notifiers take the same lock after their store, so no notification falls
// between the check and the sleep.
template <class Unchanged>
void wait_on(const volatile void* address, Unchanged unchanged) noexcept {
    if (spinning_pays())
        for (int i = 0; i < wait_spins; ++i) {
            if (!unchanged())
                return;
            spin_pause();
        }
    for (int i = 0; i < wait_yields; ++i) {
        if (!unchanged())
            return;
        sched_yield();
    }
    lock_pool::scoped_lock lock(address);
    wait_record* record = lock_pool::allocate_wait_state(lock.entry(), address);
    while (unchanged())
        lock_pool::wait(lock.entry(), record);
    lock_pool::free_wait_state(lock.entry(), record);
}

template <class T>
constexpr bool natively_atomic() {
    return std::is_trivially_copyable<T>::value &&
           (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8) && alignof(T) >= sizeof(T);
}

}  // namespace detail

// Blocks while object holds the value representation of old. object is read
// with sequentially consistent atomic loads; writers store to it atomically
// and then call notify_one or notify_all.
template <class T>
void wait(const T& object, T old) noexcept {
    static_assert(detail::natively_atomic<T>(), "wait needs a natively atomic object; use locked_atomic");
    detail::wait_on(&object, [&] { return detail::same_representation(detail::load_seq_cst(object), old); });
}

// old is not deduced, as with std::atomic<T>::wait: wait(counter, 0) on a
// std::atomic<long> compares with 0L.
template <class T>
void wait(const std::atomic<T>& object, typename std::atomic<T>::value_type old,
          std::memory_order order = std::memory_order_seq_cst) noexcept {
    detail::wait_on(&object, [&] { return detail::same_representation(object.load(order), old); });
}

// Wake one or all threads waiting on object (by its address; a pointer
// argument is an object of pointer type, not an address to notify).
template <class T>
void notify_one(const T& object) noexcept {
    detail::lock_pool::scoped_lock lock(&object);
    detail::lock_pool::notify_one(lock.entry(), &object);
}

template <class T>
void notify_all(const T& object) noexcept {
    detail::lock_pool::scoped_lock lock(&object);
    detail::lock_pool::notify_all(lock.entry(), &object);
}

}  // namespace atomics
}  // namespace vantle

#endif
