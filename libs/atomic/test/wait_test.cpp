// The header-side users of the pool: the address hash, wait and notify on
// object addresses, the lock-based atomic, and many threads waiting and
// notifying on few addresses.
#include "pool_test_util.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace va = vantle::atomics;
namespace ad = vantle::atomics::detail;

// Exercises an address-keyed wait and notify facility from the caller's side, first with single
// checks and then under contention. One thread reads a value and waits with that value as the old
// one; another changes the object and only then notifies. The wait compares before blocking, so a
// change that lands in between is not missed. Tests that block hand their body to a runner with a
// time limit, and join their threads before the shared objects leave scope. The stress tests
// deliberately choose addresses with equal hashes, so that waiters on different objects meet in
// one pool entry.
TEST(AddressHash, SpreadsAlignedAddressesOverTheEntries) {
    // 256 objects at any stride should reach about as many entries as 256
    // random choices do (162 on average). Low address bits alone would put all
    // 256-byte-strided objects in one entry; a single multiply leaves some
    // strides on fewer than 100.
    const std::size_t strides[] = {1, 4, 8, 16, 24, 40, 64, 96, 192, 256, 4096, 4104, 1 << 16, 1 << 20};
    // These are only numbers to hash and are never dereferenced. Their low bits differ, so strides
    // are tried from a page boundary and from offsets within a page.
    const std::uintptr_t bases[] = {0x7f3a12340000u, 0x55d1c2a3e6b8u, 0x7ffd8e5c0ff0u};
    for (std::uintptr_t base : bases)
        for (std::size_t stride : strides) {
            SCOPED_TRACE(std::to_string(base) + " + i * " + std::to_string(stride));
            std::set<std::size_t> entries;
            for (std::size_t i = 0; i < 256; ++i) {
                std::size_t h = ad::address_hash(reinterpret_cast<void*>(base + i * stride));
                ASSERT_LT(h, 256u);
                entries.insert(h);
            }
            // The bound sits below the expected 162, which leaves room for ordinary variation
            // between strides while still failing on real clustering.
            EXPECT_GE(entries.size(), 140u);
        }
}

// Two objects whose addresses pick the same pool entry.
template <class T>
std::pair<T*, T*> same_entry_pair(std::vector<T>& storage) {
    // The search is quadratic but stops at the first match. With hashes below 256, any storage of
    // more than 256 elements must contain a pair. The pointers stay valid only while the vector is
    // not reallocated.
    for (std::size_t i = 0; i < storage.size(); ++i)
        for (std::size_t j = i + 1; j < storage.size(); ++j)
            if (ad::address_hash(&storage[i]) == ad::address_hash(&storage[j]))
                return {&storage[i], &storage[j]};
    return {nullptr, nullptr};
}

TEST(Wait, ReturnsAtOnceWhenTheValueDiffers) {
    // Nothing here ever notifies, so a wait that blocked in spite of a differing value would hang
    // the test.
    int plain = 5;
    std::atomic<int> atomic{5};
    va::wait(plain, 4);
    va::wait(atomic, 4);
    // The old value converts to the atomic's type, as for std::atomic::wait.
    std::atomic<long> wider{5};
    va::wait(wider, 4);
    std::atomic<std::uint8_t> narrower{5};
    va::wait(narrower, 4);
    struct alignas(8) pair16 {
        std::int32_t a, b;
    };
    // Only the second half differs, so comparing just the first four bytes would see 1 equal to 1
    // and block. The struct has no operator==, so the wait cannot depend on one.
    pair16 p{1, 2};
    va::wait(p, pair16{1, 3});
    va::locked_atomic<int> locked(5);
    locked.wait(4);
}

TEST(Wait, BlocksUntilStoreAndNotify) {
    struct variant {
        const char* name;
        bool all;
        bool std_atomic;
    };
    const variant variants[] = {
        {"plain, notify_one", false, false},
        {"plain, notify_all", true, false},
        {"std::atomic, notify_one", false, true},
        {"std::atomic, notify_all", true, true},
    };
    for (const variant& v : variants) {
        SCOPED_TRACE(v.name);
        pool_test::run_bounded(v.name, std::chrono::seconds(20), [&] {
            int plain = 0;
            std::atomic<int> atomic{0};
            std::atomic<bool> woke{false};
            std::thread waiter([&] {
                if (v.std_atomic)
                    va::wait(atomic, 0);
                else
                    va::wait(plain, 0);
                woke = true;
            });
            // The pause makes it likely, not certain, that the waiter is asleep. A late waiter
            // does not break the test: it finds 1 instead of 0 and returns at once.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_FALSE(woke.load());
            // The store has to precede the notification. A waiter woken while the value is still 0
            // could go back to sleep with no further wake-up coming.
            if (v.std_atomic)
                atomic.store(1);
            else
                __atomic_store_n(&plain, 1, __ATOMIC_SEQ_CST);
            if (v.all && v.std_atomic)
                va::notify_all(atomic);
            else if (v.all)
                va::notify_all(plain);
            else if (v.std_atomic)
                va::notify_one(atomic);
            else
                va::notify_one(plain);
            waiter.join();
            EXPECT_TRUE(woke.load());
        });
    }
}

// Whether address has a wait record in its pool entry's list.
bool has_wait_record(const volatile void* address) {
    // The list is read under the entry's lock because waiters add and remove records concurrently.
    // The scan has no early return, so the unlock below is always reached.
    void* const e = ad::lock_pool::short_lock(ad::address_hash(address));
    bool found = false;
    if (ad::wait_list* const list = pool_test::entry_of(e)->list)
        for (std::size_t i = 0; i < list->count; ++i)
            found = found || list->addresses()[i] == address;
    ad::lock_pool::unlock(e);
    return found;
}

// A wait that blocked gives its record back when it returns; a waiter that
// kept it would fill the entry's list and slow every later wait there.
TEST(Wait, GivesItsRecordBackWhenItReturns) {
    struct variant {
        const char* name;
        bool std_atomic;
    };
    const variant variants[] = {{"plain object", false}, {"std::atomic", true}};
    for (const variant& v : variants) {
        SCOPED_TRACE(v.name);
        pool_test::run_bounded(v.name, std::chrono::seconds(20), [&] {
            alignas(64) int plain = 0;
            alignas(64) std::atomic<int> atomic{0};
            const volatile void* const address =
                v.std_atomic ? static_cast<const volatile void*>(&atomic) : static_cast<const volatile void*>(&plain);
            // This baseline gives the polling loop meaning: a record seen later must come from the
            // waiter started here.
            EXPECT_FALSE(has_wait_record(address));
            std::thread waiter([&] {
                if (v.std_atomic)
                    va::wait(atomic, 0);
                else
                    va::wait(plain, 0);
            });
            // The waiter holds a record once it is past its spins and asleep.
            while (!has_wait_record(address))
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            if (v.std_atomic) {
                atomic.store(1);
                va::notify_one(atomic);
            } else {
                __atomic_store_n(&plain, 1, __ATOMIC_SEQ_CST);
                va::notify_one(plain);
            }
            waiter.join();
            // Checked after the join, when the wait has certainly returned; any earlier, the
            // record could legitimately still be present.
            EXPECT_FALSE(has_wait_record(address));
        });
    }
}

// An object no processor updates in one instruction.
struct wide {
    std::uint64_t a, b, c, d;
    // Used by the tests' own comparisons of loaded values.
    bool operator==(const wide& o) const { return a == o.a && b == o.b && c == o.c && d == o.d; }
};

TEST(LockedAtomic, Operations) {
    va::locked_atomic<wide> x(wide{1, 2, 3, 4});
    EXPECT_FALSE(x.is_lock_free());
    EXPECT_TRUE(x.load() == (wide{1, 2, 3, 4}));
    x.store(wide{5, 6, 7, 8});
    EXPECT_TRUE(x.exchange(wide{9, 9, 9, 9}) == (wide{5, 6, 7, 8}));

    struct row {
        const char* name;
        wide expected;
        bool swapped;
    };
    const row rows[] = {{"matching", {9, 9, 9, 9}, true}, {"differing in the last word", {10, 10, 10, 9}, false}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Both rows start from four tens; the matching row then overwrites them with its own
        // expected value so that the exchange can succeed.
        x.store(wide{10, 10, 10, 10});
        if (r.swapped)
            x.store(r.expected);
        // A copy is needed because a failed exchange writes the value it found into its first
        // argument.
        wide expected = r.expected;
        // In the second row {10, 10, 10, 9} meets a stored {10, 10, 10, 10}. Three words agree, so
        // a comparison that stopped short of the full 32 bytes would wrongly swap.
        EXPECT_EQ(x.compare_exchange_strong(expected, wide{0, 0, 0, 1}), r.swapped);
        if (r.swapped)
            EXPECT_TRUE(x.load() == (wide{0, 0, 0, 1}));
        else
            EXPECT_TRUE(expected == (wide{10, 10, 10, 10}));  // the value found
    }
}

TEST(LockedAtomic, WaitAndNotify) {
    pool_test::run_bounded("locked_atomic wait", std::chrono::seconds(20), [] {
        va::locked_atomic<wide> x(wide{0, 0, 0, 0});
        std::vector<std::thread> waiters;
        std::atomic<int> woke{0};
        for (int i = 0; i < 3; ++i)
            waiters.emplace_back([&] {
                x.wait(wide{0, 0, 0, 0});
                ++woke;
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(woke.load(), 0);
        // Only the last word changes, so the waiters must compare the whole object to notice. The
        // single notify_all then has to release all three, or a join never returns.
        x.store(wide{0, 0, 0, 1});
        x.notify_all();
        for (std::thread& t : waiters)
            t.join();
        EXPECT_EQ(woke.load(), 3);
    });
}

// Stress: threads take turns on few addresses that share pool entries. Each
// turn needs the previous thread's notification to reach the right waiter,
// so a lost or misdirected wake-up stops the run.
TEST(WaitStress, TurnsPassedByNotifyAll) {
    pool_test::run_bounded("notify_all turns", std::chrono::seconds(60), [] {
        constexpr int per_address = 3;
        constexpr int rounds = 300;
        std::vector<int> storage(512);
        std::pair<int*, int*> pair = same_entry_pair(storage);
        // Checked before any thread starts, because a failed ASSERT returns from the lambda and
        // would otherwise destroy joinable threads.
        ASSERT_NE(pair.first, nullptr);
        int* addresses[] = {pair.first, pair.second};
        std::vector<std::thread> threads;
        for (int* counter : addresses)
            for (int me = 0; me < per_address; ++me)
                threads.emplace_back([counter, me] {
                    for (int r = 0; r < rounds; ++r) {
                        for (;;) {
                            // A wake-up does not mean it is this thread's turn, so the value is
                            // read again each time. At 4, for instance, 4 % 3 is 1 and only the
                            // thread with me equal to 1 leaves the loop.
                            int now = __atomic_load_n(counter, __ATOMIC_SEQ_CST);
                            if (now % per_address == me)
                                break;
                            va::wait(*counter, now);
                        }
                        __atomic_fetch_add(counter, 1, __ATOMIC_SEQ_CST);
                        // notify_one would not do here: it could wake the thread whose turn is
                        // still to come, which would sleep again while the right one stays asleep.
                        va::notify_all(*counter);
                    }
                });
        for (std::thread& t : threads)
            t.join();
        // Three threads adding 300 each give 900.
        EXPECT_EQ(*addresses[0], per_address * rounds);
        EXPECT_EQ(*addresses[1], per_address * rounds);
    });
}

TEST(WaitStress, PingPongPairsByNotifyOne) {
    pool_test::run_bounded("notify_one ping-pong", std::chrono::seconds(60), [] {
        constexpr int pairs = 3;
        constexpr int rounds = 1000;
        // All counters in one entry: notify_one must pick its own address's waiter.
        std::vector<int> storage(4096);
        std::vector<int*> counters;
        // The first element sets the entry, so it is itself the first counter. With 4096 elements
        // over 256 entries, about 16 share each entry on average, well above the three needed.
        std::size_t target = ad::address_hash(&storage[0]);
        for (int& c : storage)
            if (ad::address_hash(&c) == target && counters.size() < pairs)
                counters.push_back(&c);
        ASSERT_EQ(counters.size(), static_cast<std::size_t>(pairs));
        std::vector<std::thread> threads;
        for (int* counter : counters)
            for (int parity = 0; parity < 2; ++parity)
                threads.emplace_back([counter, parity] {
                    for (int r = 0; r < rounds; ++r) {
                        for (;;) {
                            int now = __atomic_load_n(counter, __ATOMIC_SEQ_CST);
                            if (now % 2 == parity)
                                break;
                            va::wait(*counter, now);
                        }
                        __atomic_fetch_add(counter, 1, __ATOMIC_SEQ_CST);
                        // One wake-up is enough since only the partner thread can be waiting on
                        // this counter. If it went to a waiter on another counter in the entry,
                        // the partner would sleep on.
                        va::notify_one(*counter);
                    }
                });
        for (std::thread& t : threads)
            t.join();
        for (int* c : counters)
            EXPECT_EQ(*c, 2 * rounds);
    });
}

TEST(WaitStress, TokensHandedToManyWaitersOneByOne) {
    pool_test::run_bounded("locked_atomic tokens", std::chrono::seconds(60), [] {
        constexpr int consumers = 4;
        constexpr int tokens = 400;
        // tokens available, tokens taken, producer finished
        struct state {
            // Every step raises available or taken, so no state recurs. A token added and taken by
            // another consumer moves {0, 0} to {0, 1}, and a wait on the older state still sees a
            // difference.
            std::uint64_t available, taken, done, unused;
        };
        va::locked_atomic<state> s(state{0, 0, 0, 0});
        std::vector<std::thread> threads;
        for (int i = 0; i < consumers; ++i)
            threads.emplace_back([&] {
                state now = s.load();
                for (;;) {
                    // Tokens are checked before done, so consumers drain what is left before they
                    // exit.
                    if (now.available > 0) {
                        state next = now;
                        --next.available;
                        ++next.taken;
                        // On failure now receives the current state, so the loop retries without
                        // another load.
                        if (s.compare_exchange_strong(now, next))
                            now = next;
                        continue;
                    }
                    if (now.done)
                        return;
                    s.wait(now);
                    now = s.load();
                }
            });
        for (int t = 0; t < tokens; ++t) {
            state now = s.load();
            state next = now;
            do {
                next = now;
                ++next.available;
            } while (!s.compare_exchange_weak(now, next));
            // One token needs one consumer, so a single wake-up is enough.
            s.notify_one();
        }
        state now = s.load();
        state next;
        // done is set by compare-exchange because consumers may still be changing the counts; a
        // plain store of an earlier snapshot would undo their updates.
        do {
            next = now;
            next.done = 1;
        } while (!s.compare_exchange_weak(now, next));
        // Every sleeping consumer has to see done; waking just one could leave the others blocked
        // and the joins below waiting.
        s.notify_all();
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(s.load().taken, static_cast<std::uint64_t>(tokens));
        EXPECT_EQ(s.load().available, 0u);
    });
}

}  // namespace
