// libvantle_thread against the standard library: thread start and join, the
// call_once fast path, thread-specific get/set, and interrupt-to-throw
// latency of a thread blocked on a condition.
#include <vantle/thread.hpp>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

namespace {

void vantle_start_join(benchmark::State& state) {
    for (auto _ : state) {
        vantle::thread t([] {});
        t.join();
    }
}
// Wall time, because the calling thread spends much of each iteration blocked in join(), which its
// CPU time would not show.
BENCHMARK(vantle_start_join)->UseRealTime();

void std_thread_start_join(benchmark::State& state) {
    for (auto _ : state) {
        std::thread t([] {});
        t.join();
    }
}
BENCHMARK(std_thread_start_join)->UseRealTime();

void vantle_call_once_done(benchmark::State& state) {
    // The flag outlives the loop, so the first call runs the lambda and later ones find it done;
    // runs stays at 1.
    vantle::once_flag flag;
    int runs = 0;
    for (auto _ : state) {
        vantle::call_once(flag, [&] { ++runs; });
        benchmark::DoNotOptimize(runs);
    }
}
BENCHMARK(vantle_call_once_done);

void std_call_once_done(benchmark::State& state) {
    std::once_flag flag;
    int runs = 0;
    for (auto _ : state) {
        std::call_once(flag, [&] { ++runs; });
        benchmark::DoNotOptimize(runs);
    }
}
BENCHMARK(std_call_once_done);

// The benchmarks store addresses of local variables here, so no cleanup function is given:
// deleting such a pointer would be an error.
vantle::thread_specific_ptr<int> tss_value(nullptr);
thread_local int* tl_value = nullptr;

void vantle_tss_get(benchmark::State& state) {
    int v = 1;
    tss_value.reset(&v);
    for (auto _ : state)
        benchmark::DoNotOptimize(tss_value.get());
    // Drops the pointer before v goes out of scope.
    tss_value.release();
}
BENCHMARK(vantle_tss_get);

void thread_local_get(benchmark::State& state) {
    int v = 1;
    tl_value = &v;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tl_value);
        // Makes the compiler assume memory has changed, so tl_value is loaded again in each
        // iteration instead of being kept in a register.
        benchmark::ClobberMemory();
    }
    tl_value = nullptr;
}
BENCHMARK(thread_local_get);

void vantle_tss_set(benchmark::State& state) {
    int a = 1, b = 2;
    bool flip = false;
    for (auto _ : state) {
        // Alternates between &b and &a, so each call stores a pointer different from the last one.
        tss_value.reset(flip ? &a : &b);
        flip = !flip;
    }
    tss_value.release();
}
BENCHMARK(vantle_tss_set);

void thread_local_set(benchmark::State& state) {
    int a = 1, b = 2;
    bool flip = false;
    for (auto _ : state) {
        tl_value = flip ? &a : &b;
        // Makes the store count as observed; without it the compiler could drop all but the last.
        benchmark::ClobberMemory();
        flip = !flip;
    }
    tl_value = nullptr;
}
BENCHMARK(thread_local_set);

// A worker that has run a while: its allocator arena and unwinder state are
// set up, as in a pool, rather than paid for by the first interruption.
void warm_up_worker() {
    try {
        throw 0;
    } catch (int) {
    }
}

// Timed from the request to the moment the blocked thread has caught it; the
// thread's start and end are outside the measurement.
void vantle_interrupt_latency(benchmark::State& state) {
    for (auto _ : state) {
        vantle::mutex m;
        vantle::condition_variable cv;
        std::atomic<bool> waiting{false}, caught{false};
        vantle::thread t([&] {
            warm_up_worker();
            vantle::unique_lock<vantle::mutex> lk(m);
            // Set while m is held. Once the main thread has seen it and then locked m itself, the
            // worker must have released m inside wait(), so the request meets a blocked thread and
            // not one still on its way there.
            waiting = true;
            try {
                // The predicate is constantly false, so a spurious wakeup goes back to waiting and
                // only the interruption ends it.
                cv.wait(lk, [] { return false; });
            } catch (const vantle::thread_interrupted&) {
                caught.store(true, std::memory_order_release);
            }
        });
        while (!waiting)
            std::this_thread::yield();
        { vantle::lock_guard<vantle::mutex> lk(m); }  // the waiter is inside its wait
        const auto start = std::chrono::steady_clock::now();
        t.interrupt();
        while (!caught.load(std::memory_order_acquire))
            std::this_thread::yield();
        // Reports the measured span itself, which UseManualTime() requires; the time spent polling
        // with yield() is part of it.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        t.join();
    }
}
BENCHMARK(vantle_interrupt_latency)->UseManualTime();

void std_jthread_stop_latency(benchmark::State& state) {
    for (auto _ : state) {
        std::mutex m;
        // The _any variant is needed because std::condition_variable has no wait that takes a stop
        // token.
        std::condition_variable_any cv;
        std::atomic<bool> waiting{false}, caught{false};
        std::jthread t([&](std::stop_token st) {
            warm_up_worker();
            std::unique_lock<std::mutex> lk(m);
            waiting = true;
            // This wait does not throw on a stop request: it returns the predicate's value, here
            // false, so the negated test marks the stop as noticed.
            if (!cv.wait(lk, st, [] { return false; }))
                caught.store(true, std::memory_order_release);
        });
        while (!waiting)
            std::this_thread::yield();
        { std::lock_guard<std::mutex> lk(m); }
        const auto start = std::chrono::steady_clock::now();
        t.request_stop();
        while (!caught.load(std::memory_order_acquire))
            std::this_thread::yield();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        t.join();
    }
}
BENCHMARK(std_jthread_stop_latency)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
