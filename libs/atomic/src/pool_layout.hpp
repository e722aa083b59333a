// The lock pool's records: entries, wait lists and wait records, shared by the
// pool's source and its tests.
#ifndef VANTLE_ATOMIC_SRC_POOL_LAYOUT_HPP
#define VANTLE_ATOMIC_SRC_POOL_LAYOUT_HPP

#include <vantle/atomic/lock_pool.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vantle {
namespace atomics {
namespace detail {

constexpr std::size_t pool_size = 256;
constexpr std::size_t initial_wait_list_capacity = 4;

// Lock word bits.
constexpr std::uint32_t lock_locked = 1;
constexpr std::uint32_t lock_contended = 2;
constexpr std::uint32_t lock_counter_step = 4;

struct wait_record {
    std::uint32_t references;
    std::uint32_t index;
    std::uint32_t sequence;  // futex word
    std::uint32_t waiters;
};

// Header, then from the next 16-byte boundary the address array and the
// record array, capacity entries each.
struct alignas(16) wait_list {
    std::size_t count;
    std::size_t capacity;

    const volatile void** addresses() noexcept { return reinterpret_cast<const volatile void**>(this + 1); }
    wait_record** records() noexcept {
        return reinterpret_cast<wait_record**>(reinterpret_cast<unsigned char*>(this + 1) + capacity * sizeof(void*));
    }
};
static_assert(sizeof(wait_list) == 16, "the arrays start 16 bytes into the block");

// One cache line, so neighbouring entries never share one.
struct alignas(64) pool_entry {
    std::atomic<std::uint32_t> lock;
    wait_list* list;
    unsigned char finished;
};
static_assert(sizeof(pool_entry) == 64, "one entry per cache line");
static_assert(std::atomic<std::uint32_t>::is_always_lock_free && sizeof(std::atomic<std::uint32_t>) == 4,
              "the lock word is a futex word");

}  // namespace detail
}  // namespace atomics
}  // namespace vantle

#endif
