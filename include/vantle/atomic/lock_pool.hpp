// The pool of address-keyed locks behind atomic objects without native
// support, and the wait/notify lists of each lock.
#ifndef VANTLE_ATOMIC_LOCK_POOL_HPP
#define VANTLE_ATOMIC_LOCK_POOL_HPP

#include <vantle/atomic/config.hpp>
#include <vantle/atomic/detail/address_hash.hpp>

#include <cstddef>

namespace vantle {
namespace atomics {
namespace detail {

// The per-address wait state; defined inside the library.
struct wait_record;

// An entry is the opaque pointer the lock operations return; every other
// operation takes it and needs the entry locked.
struct lock_pool {
    // Lock entry number hash % 256. The two differ only in the caller's intent.
    VANTLE_ATOMIC_DECL static void* short_lock(std::size_t hash) noexcept;
    VANTLE_ATOMIC_DECL static void* long_lock(std::size_t hash) noexcept;
    VANTLE_ATOMIC_DECL static void unlock(void* entry) noexcept;

    // The record for address in this entry with one more reference, or null
    // when memory ran out (wait then sleeps briefly instead of blocking).
    VANTLE_ATOMIC_DECL static wait_record* allocate_wait_state(void* entry, const volatile void* address) noexcept;
    VANTLE_ATOMIC_DECL static void free_wait_state(void* entry, wait_record* record) noexcept;
    // Releases the entry, blocks until notified (or about a microsecond with a
    // null record), returns with the entry locked. Wake-ups may be spurious:
    // callers re-check their condition.
    VANTLE_ATOMIC_DECL static void wait(void* entry, wait_record* record) noexcept;
    VANTLE_ATOMIC_DECL static void notify_one(void* entry, const volatile void* address) noexcept;
    VANTLE_ATOMIC_DECL static void notify_all(void* entry, const volatile void* address) noexcept;

    VANTLE_ATOMIC_DECL static void thread_fence() noexcept;
    VANTLE_ATOMIC_DECL static void signal_fence() noexcept;

    // Holds the entry of an object's address for a scope.
    class scoped_lock {
    public:
        explicit scoped_lock(const volatile void* address) noexcept
            : entry_(lock_pool::short_lock(address_hash(address))) {}
        ~scoped_lock() { lock_pool::unlock(entry_); }
        scoped_lock(const scoped_lock&) = delete;
        scoped_lock& operator=(const scoped_lock&) = delete;

        void* entry() const noexcept { return entry_; }

    private:
        void* entry_;
    };
};

}  // namespace detail
}  // namespace atomics
}  // namespace vantle

#endif
