// libvantle_atomic against its peers: uncontended pool lock/unlock, a 32-byte
// lock-based atomic against libatomic's locked operations, two-thread
// wait/notify ping-pong and notify_all over 8 waiters against std::atomic.
#include <vantle/atomic.hpp>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace {

namespace va = vantle::atomics;
using pool = va::detail::lock_pool;

// Four 64-bit words fill the 32 bytes without padding, so a compare-exchange that looks at raw
// bytes sees nothing but the four values.
struct wide {
    std::uint64_t a, b, c, d;
};

#if defined(__clang__)
// The libatomic rows are there to measure exactly the large, locked
// operations clang warns about.
#pragma clang diagnostic ignored "-Watomic-alignment"
#endif

void vantle_pool_lock_unlock(benchmark::State& state) {
    int object = 0;
    for (auto _ : state) {
        // The guard is built and destroyed inside the loop body, so one iteration is one lock plus
        // one unlock. It is given the address of object and never its value, and no second thread
        // competes for it.
        pool::scoped_lock lock(&object);
        benchmark::DoNotOptimize(lock.entry());
    }
}
BENCHMARK(vantle_pool_lock_unlock);

void std_mutex_lock_unlock(benchmark::State& state) {
    std::mutex m;
    for (auto _ : state) {
        std::lock_guard<std::mutex> lock(m);
        benchmark::DoNotOptimize(&m);
    }
}
BENCHMARK(std_mutex_lock_unlock);

void vantle_locked_atomic_load_store(benchmark::State& state) {
    va::locked_atomic<wide> x(wide{1, 2, 3, 4});
    for (auto _ : state) {
        // The load and the store are two separate atomic operations, not one atomic increment. The
        // sum stays right because no other thread touches x.
        wide v = x.load();
        ++v.a;
        x.store(v);
    }
    benchmark::DoNotOptimize(x.load());
}
BENCHMARK(vantle_locked_atomic_load_store);

void libatomic_load_store(benchmark::State& state) {
    wide x{1, 2, 3, 4};
    for (auto _ : state) {
        wide v;
        // The generic builtins copy through pointers and accept a type of any size, which the _n
        // forms do not. Sequentially consistent order is asked for on both the load and the store.
        __atomic_load(&x, &v, __ATOMIC_SEQ_CST);
        ++v.a;
        __atomic_store(&x, &v, __ATOMIC_SEQ_CST);
    }
    benchmark::DoNotOptimize(x);
}
BENCHMARK(libatomic_load_store);

void vantle_locked_atomic_cas(benchmark::State& state) {
    va::locked_atomic<wide> x(wide{1, 2, 3, 4});
    wide expected{1, 2, 3, 4};
    for (auto _ : state) {
        // expected is carried from one iteration to the next and is not reloaded here, so it is up
        // to the compare-exchange to refresh it.
        wide next = expected;
        ++next.d;
        x.compare_exchange_strong(expected, next);
    }
    benchmark::DoNotOptimize(expected);
}
BENCHMARK(vantle_locked_atomic_cas);

void libatomic_cas(benchmark::State& state) {
    wide x{1, 2, 3, 4};
    wide expected{1, 2, 3, 4};
    for (auto _ : state) {
        wide next = expected;
        ++next.d;
        // The false asks for the strong form. On success expected is left alone, on failure it
        // receives the current x. So from {1,2,3,4} the first pass stores d = 5, the second fails
        // and refreshes expected to d = 5, and the third stores d = 6: successes and failures
        // alternate.
        __atomic_compare_exchange(&x, &expected, &next, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    }
    benchmark::DoNotOptimize(expected);
}
BENCHMARK(libatomic_cas);

// Ping-pong: the benchmark thread makes the counter odd and waits for the
// partner to make it even again. One iteration is one round trip.
void vantle_ping_pong(benchmark::State& state) {
    alignas(64) static int counter;
    // The static keeps its last value when the library calls this function again with another
    // iteration count. It must be zero before the partner starts, because the partner's seen
    // begins at 0.
    counter = 0;
    std::atomic<bool> stop{false};
    std::thread partner([&] {
        int seen = 0;
        for (;;) {
            va::wait(counter, seen);  // until odd
            if (stop.load(std::memory_order_relaxed))
                return;
            seen = __atomic_add_fetch(&counter, 1, __ATOMIC_SEQ_CST);
            va::notify_one(counter);
        }
    });
    int value = 0;
    for (auto _ : state) {
        // First round: the counter goes from 0 to 1 and value is 1. The partner wakes, makes it 2
        // and notifies, and the wait on 1 ends. Each side waits on the value it wrote itself, so a
        // reply that arrives before the wait begins is not lost.
        value = __atomic_add_fetch(&counter, 1, __ATOMIC_SEQ_CST);
        va::notify_one(counter);
        va::wait(counter, value);
        ++value;
    }
    // The order matters. After the loop the partner waits on an even value, and this extra
    // increment releases it. If the counter moved before stop was set, the partner could read
    // false, answer, and wait again for a change that never comes, and join would hang.
    stop = true;
    __atomic_add_fetch(&counter, 1, __ATOMIC_SEQ_CST);
    va::notify_one(counter);
    partner.join();
}
// Half of every round trip runs in the partner while this thread may sleep, so wall-clock time is
// the measure and not this thread's CPU time.
BENCHMARK(vantle_ping_pong)->UseRealTime();

void std_atomic_ping_pong(benchmark::State& state) {
    alignas(64) static std::atomic<int> counter;
    counter = 0;
    std::atomic<bool> stop{false};
    std::thread partner([&] {
        int seen = 0;
        for (;;) {
            counter.wait(seen);
            if (stop.load(std::memory_order_relaxed))
                return;
            // fetch_add returns the old value, so the + 1 yields the same new value that
            // __atomic_add_fetch gives in the other version.
            seen = counter.fetch_add(1) + 1;
            counter.notify_one();
        }
    });
    int value = 0;
    for (auto _ : state) {
        value = counter.fetch_add(1) + 1;
        counter.notify_one();
        counter.wait(value);
        ++value;
    }
    stop = true;
    counter.fetch_add(1);
    counter.notify_one();
    partner.join();
}
BENCHMARK(std_atomic_ping_pong)->UseRealTime();

// notify_all over 8 waiters: each round bumps a generation, wakes all, and
// waits until every waiter has seen it.
constexpr int waiters = 8;

void vantle_notify_all_8(benchmark::State& state) {
    // Separate cache lines keep the waiters' writes to acks from disturbing the line on which they
    // watch generation.
    alignas(64) static int generation;
    alignas(64) static int acks;
    generation = 0;
    acks = 0;
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < waiters; ++i)
        threads.emplace_back([&] {
            int seen = 0;
            for (;;) {
                va::wait(generation, seen);
                // A waiter cannot skip a round, because the next generation is published only
                // after all eight have acknowledged this one.
                seen = __atomic_load_n(&generation, __ATOMIC_SEQ_CST);
                if (stop.load(std::memory_order_relaxed))
                    return;
                __atomic_add_fetch(&acks, 1, __ATOMIC_SEQ_CST);
                // One wake-up is enough, since the benchmark thread alone waits on acks.
                va::notify_one(acks);
            }
        });
    int round = 0;
    for (auto _ : state) {
        ++round;
        __atomic_store_n(&generation, round, __ATOMIC_SEQ_CST);
        va::notify_all(generation);
        // acks is not reset between rounds, so the target grows by 8: round 3 ends at 24. The wait
        // is given the value just read. An acknowledgement that lands between the load and the
        // wait changes acks, and the loop then reads it again.
        for (int a; (a = __atomic_load_n(&acks, __ATOMIC_SEQ_CST)) != round * waiters;)
            va::wait(acks, a);
    }
    stop = true;
    // round + 1 is a value no waiter has seen yet, so all of them leave the wait. They find stop
    // set and return without acknowledging.
    __atomic_store_n(&generation, round + 1, __ATOMIC_SEQ_CST);
    va::notify_all(generation);
    for (std::thread& t : threads)
        t.join();
}
BENCHMARK(vantle_notify_all_8)->UseRealTime();

void std_atomic_notify_all_8(benchmark::State& state) {
    alignas(64) static std::atomic<int> generation;
    alignas(64) static std::atomic<int> acks;
    generation = 0;
    acks = 0;
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < waiters; ++i)
        threads.emplace_back([&] {
            int seen = 0;
            for (;;) {
                generation.wait(seen);
                seen = generation.load();
                if (stop.load(std::memory_order_relaxed))
                    return;
                acks.fetch_add(1);
                acks.notify_one();
            }
        });
    int round = 0;
    for (auto _ : state) {
        ++round;
        generation.store(round);
        generation.notify_all();
        // The thread may wake for each single acknowledgement, so the total is checked again
        // before it sleeps once more.
        for (int a; (a = acks.load()) != round * waiters;)
            acks.wait(a);
    }
    stop = true;
    generation.store(round + 1);
    generation.notify_all();
    for (std::thread& t : threads)
        t.join();
}
BENCHMARK(std_atomic_notify_all_8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
