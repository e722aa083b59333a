// An atomic object for any trivially copyable type, made atomic by the lock
// pool entry of its address; for types the processor cannot update atomically.
#ifndef VANTLE_ATOMIC_LOCKED_ATOMIC_HPP
#define VANTLE_ATOMIC_LOCKED_ATOMIC_HPP

#include <vantle/atomic/lock_pool.hpp>

#include <cstring>
#include <type_traits>

namespace vantle {
namespace atomics {

// Values are compared by object representation, as compare_exchange and wait
// of std::atomic do: padding bits take part.
template <class T>
class locked_atomic {
    static_assert(std::is_trivially_copyable<T>::value, "locked_atomic needs a trivially copyable type");
    using pool = detail::lock_pool;

public:
    using value_type = T;
    static constexpr bool is_always_lock_free = false;

    locked_atomic() noexcept(std::is_nothrow_default_constructible<T>::value) : value_() {}
    constexpr locked_atomic(T value) noexcept : value_(value) {}
    locked_atomic(const locked_atomic&) = delete;
    locked_atomic& operator=(const locked_atomic&) = delete;

    bool is_lock_free() const noexcept { return false; }

    T load() const noexcept {
        pool::scoped_lock lock(&value_);
        return value_;
    }
    operator T() const noexcept { return load(); }

    void store(T value) noexcept {
        pool::scoped_lock lock(&value_);
        value_ = value;
    }
    T operator=(T value) noexcept {
        store(value);
        return value;
    }

    T exchange(T value) noexcept {
        pool::scoped_lock lock(&value_);
        T old = value_;
        value_ = value;
        return old;
    }

    bool compare_exchange_strong(T& expected, T desired) noexcept {
        pool::scoped_lock lock(&value_);
        if (std::memcmp(&value_, &expected, sizeof(T)) == 0) {
            value_ = desired;
            return true;
        }
        expected = value_;
        return false;
    }
    // Never fails spuriously.
    bool compare_exchange_weak(T& expected, T desired) noexcept { return compare_exchange_strong(expected, desired); }

    // Blocks while the value equals old.
    void wait(T old) const noexcept {
        pool::scoped_lock lock(&value_);
        detail::wait_record* record = pool::allocate_wait_state(lock.entry(), &value_);
        while (std::memcmp(&value_, &old, sizeof(T)) == 0)
            pool::wait(lock.entry(), record);
        pool::free_wait_state(lock.entry(), record);
    }

    void notify_one() noexcept {
        pool::scoped_lock lock(&value_);
        pool::notify_one(lock.entry(), &value_);
    }
    void notify_all() noexcept {
        pool::scoped_lock lock(&value_);
        pool::notify_all(lock.entry(), &value_);
    }

private:
    T value_;
};

}  // namespace atomics
}  // namespace vantle

#endif
