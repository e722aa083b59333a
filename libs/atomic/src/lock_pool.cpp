// The lock pool: 256 futex-based locks, the per-entry lists of waited-on
// addresses, and wait/notify that requeue waiters onto the entry's lock.
#include <vantle/atomic/lock_pool.hpp>

#include "pool_layout.hpp"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

namespace vantle {
namespace atomics {
namespace detail {

namespace {

pool_entry g_pool[pool_size];
std::atomic<unsigned char> g_cleanup_registered{0};

std::uint32_t* futex_word(std::atomic<std::uint32_t>& a) noexcept {
    return reinterpret_cast<std::uint32_t*>(&a);
}

long futex_wait(std::uint32_t* word, std::uint32_t expected) noexcept {
    return ::syscall(SYS_futex, word, FUTEX_WAIT | FUTEX_PRIVATE_FLAG, expected, nullptr, nullptr, 0);
}

long futex_wake(std::uint32_t* word, std::uint32_t count) noexcept {
    return ::syscall(SYS_futex, word, FUTEX_WAKE | FUTEX_PRIVATE_FLAG, count, nullptr, nullptr, 0);
}

long futex_requeue(std::uint32_t* from, std::uint32_t wake, std::uint32_t move, std::uint32_t* to) noexcept {
    // The requeue count travels in the time-out argument.
    return ::syscall(SYS_futex, from, FUTEX_REQUEUE | FUTEX_PRIVATE_FLAG, wake,
                     reinterpret_cast<const void*>(static_cast<std::uintptr_t>(move)), to, 0);
}

// Lock acquisition ends with a full barrier, so lock-based operations on
// different objects are sequentially consistent with each other. On x86 the
// locked compare-and-swap that took the lock already is one.
inline void acquired_barrier() noexcept {
#if !defined(__x86_64__) && !defined(__i386__)
    std::atomic_thread_fence(std::memory_order_seq_cst);
#endif
}

void lock_entry(pool_entry* e) noexcept {
    std::atomic<std::uint32_t>& word = e->lock;
    for (int i = 0; i < 10; ++i) {
        std::uint32_t w = word.load(std::memory_order_relaxed);
        if (!(w & lock_locked) &&
            word.compare_exchange_strong(w, w | lock_locked, std::memory_order_seq_cst, std::memory_order_relaxed)) {
            acquired_barrier();
            return;
        }
    }
    std::uint32_t w = word.load(std::memory_order_relaxed);
    for (;;) {
        if (!(w & lock_locked)) {
            if (word.compare_exchange_weak(w, w | lock_locked, std::memory_order_seq_cst, std::memory_order_relaxed)) {
                acquired_barrier();
                return;
            }
            continue;
        }
        if (word.compare_exchange_weak(w, w | lock_contended, std::memory_order_relaxed, std::memory_order_relaxed)) {
            // Any unlock after the marking changes the counter bits, so the
            // kernel refuses to sleep on a stale value.
            futex_wait(futex_word(word), w | lock_contended);
            w = word.load(std::memory_order_relaxed);
        }
    }
}

void unlock_entry(pool_entry* e) noexcept {
    std::atomic<std::uint32_t>& word = e->lock;
    std::uint32_t w = word.load(std::memory_order_relaxed);
    std::uint32_t n;
    do {
        n = (w & ~lock_locked) + lock_counter_step;
    } while (!word.compare_exchange_weak(w, n, std::memory_order_seq_cst, std::memory_order_relaxed));
    if (w & lock_contended) {
        // Nobody asleep: drop the mark unless the word changed meanwhile.
        if (futex_wake(futex_word(word), 1) == 0)
            word.compare_exchange_strong(n, n & ~(lock_locked | lock_contended), std::memory_order_relaxed,
                                         std::memory_order_relaxed);
    }
}

std::size_t list_bytes(std::size_t capacity) noexcept {
    return sizeof(wait_list) + 2 * capacity * sizeof(void*);
}

void free_list(wait_list* list) noexcept {
    std::free(list);
}

// Spares sit from count on, up to the first null.
void free_spares(wait_list* list) noexcept {
    wait_record** records = list->records();
    for (std::size_t i = list->count; i < list->capacity && records[i]; ++i) {
        delete records[i];
        records[i] = nullptr;
    }
}

// Runs from the process's exit handlers (or when the library is unloaded).
void cleanup_at_exit() {
    for (pool_entry& e : g_pool) {
        lock_entry(&e);
        e.finished = 1;
        if (wait_list* list = e.list) {
            free_spares(list);
            if (list->count == 0) {
                free_list(list);
                e.list = nullptr;
            }
        }
        unlock_entry(&e);
    }
}

// A list of the given capacity, holding the old list's contents if any.
wait_list* build_list(std::size_t capacity, wait_list* old) noexcept {
    std::size_t bytes = list_bytes(capacity);
    void* block = std::aligned_alloc(alignof(wait_list), bytes);
    if (!block)
        return nullptr;
    wait_list* list = static_cast<wait_list*>(block);
    if (!old) {
        std::memset(block, 0, bytes);
        list->capacity = capacity;
    } else {
        list->count = old->count;
        list->capacity = capacity;
        const volatile void** addresses = list->addresses();
        wait_record** records = list->records();
        std::memcpy(static_cast<void*>(addresses), static_cast<const void*>(old->addresses()),
                    old->count * sizeof(void*));
        std::memset(static_cast<void*>(addresses + old->count), 0, (capacity - old->count) * sizeof(void*));
        std::memcpy(static_cast<void*>(records), static_cast<const void*>(old->records()),
                    old->capacity * sizeof(void*));
        std::memset(static_cast<void*>(records + old->capacity), 0, (capacity - old->capacity) * sizeof(void*));
    }
    if (g_cleanup_registered.exchange(1, std::memory_order_acq_rel) == 0)
        std::atexit(cleanup_at_exit);
    return list;
}

// Position of address among the used entries, or count when absent.
std::size_t find(wait_list* list, const volatile void* address) noexcept {
    const volatile void** addresses = list->addresses();
    std::size_t i = 0;
    while (i < list->count && addresses[i] != address)
        ++i;
    return i;
}

void notify(void* entry, const volatile void* address, std::uint32_t how_many) noexcept {
    pool_entry* e = static_cast<pool_entry*>(entry);
    wait_list* list = e->list;
    if (!list)
        return;
    std::size_t i = find(list, address);
    if (i == list->count)
        return;
    wait_record* record = list->records()[i];
    if (!record)
        return;
    // Waiters that have not slept yet see the changed value and return.
    ++record->sequence;
    if (record->waiters != 0) {
        // Moved onto the lock word, the waiters are woken one at a time by
        // the unlocks that follow instead of all piling onto a held lock.
        futex_requeue(&record->sequence, 0, how_many, futex_word(e->lock));
        e->lock.fetch_or(lock_contended, std::memory_order_relaxed);
    }
}

}  // namespace

void* lock_pool::short_lock(std::size_t hash) noexcept {
    pool_entry* e = &g_pool[hash % pool_size];
    lock_entry(e);
    return e;
}

void* lock_pool::long_lock(std::size_t hash) noexcept {
    pool_entry* e = &g_pool[hash % pool_size];
    lock_entry(e);
    return e;
}

void lock_pool::unlock(void* entry) noexcept {
    unlock_entry(static_cast<pool_entry*>(entry));
}

wait_record* lock_pool::allocate_wait_state(void* entry, const volatile void* address) noexcept {
    pool_entry* e = static_cast<pool_entry*>(entry);
    wait_list* list = e->list;
    if (list) {
        std::size_t i = find(list, address);
        if (i < list->count) {
            wait_record* record = list->records()[i];
            if (record) {
                ++record->references;
                return record;
            }
        } else if (list->count == list->capacity) {
            wait_list* bigger = build_list(2 * list->capacity, list);
            if (!bigger)
                return nullptr;
            free_list(list);
            list = e->list = bigger;
        }
    } else {
        list = build_list(initial_wait_list_capacity, nullptr);
        if (!list)
            return nullptr;
        e->list = list;
    }

    std::size_t pos = list->count;
    wait_record*& slot = list->records()[pos];
    if (!slot) {
        wait_record* record = new (std::nothrow) wait_record;
        if (!record)
            return nullptr;
        record->references = 0;
        record->index = static_cast<std::uint32_t>(pos);
        record->sequence = 0;
        record->waiters = 0;
        slot = record;
    }
    list->addresses()[pos] = address;
    ++list->count;
    ++slot->references;
    return slot;
}

void lock_pool::free_wait_state(void* entry, wait_record* record) noexcept {
    if (!record)
        return;
    if (--record->references > 0)
        return;
    pool_entry* e = static_cast<pool_entry*>(entry);
    wait_list* list = e->list;
    const volatile void** addresses = list->addresses();
    wait_record** records = list->records();
    std::size_t freed = record->index;
    std::size_t last = list->count - 1;
    // The last used address and record fill the hole; the freed record
    // becomes the first spare.
    addresses[freed] = addresses[last];
    addresses[last] = nullptr;
    wait_record* moved = records[last];
    records[freed] = moved;
    moved->index = static_cast<std::uint32_t>(freed);
    records[last] = record;
    record->index = static_cast<std::uint32_t>(last);
    list->count = last;

    if (e->finished) {
        free_spares(list);
        if (list->count == 0) {
            free_list(list);
            e->list = nullptr;
        }
    }
}

void lock_pool::wait(void* entry, wait_record* record) noexcept {
    pool_entry* e = static_cast<pool_entry*>(entry);
    if (!record) {
        unlock_entry(e);
        ::timespec pause{0, 1000};
        ::nanosleep(&pause, nullptr);
        lock_entry(e);
        return;
    }
    std::uint32_t sequence = record->sequence;
    ++record->waiters;
    unlock_entry(e);
    while (futex_wait(&record->sequence, sequence) == -1 && errno == EINTR) {
    }
    lock_entry(e);
    --record->waiters;
}

void lock_pool::notify_one(void* entry, const volatile void* address) noexcept {
    notify(entry, address, 1);
}

void lock_pool::notify_all(void* entry, const volatile void* address) noexcept {
    notify(entry, address, 2147483647u);
}

#if defined(__SANITIZE_THREAD__) && defined(__GNUC__) && !defined(__clang__)
// The fence is what this function is for; the sanitizer merely cannot model it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wtsan"
#endif
void lock_pool::thread_fence() noexcept {
    std::atomic_thread_fence(std::memory_order_seq_cst);
}
#if defined(__SANITIZE_THREAD__) && defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

void lock_pool::signal_fence() noexcept {
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

}  // namespace detail
}  // namespace atomics
}  // namespace vantle
