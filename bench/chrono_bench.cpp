// libvantle_chrono's now() of each clock against a raw clock_gettime or
// times() call and the standard library's clocks.
#include <vantle/chrono.hpp>

#include <benchmark/benchmark.h>

#include <sys/times.h>
#include <time.h>
#include <chrono>

namespace {

void raw_clock_gettime_realtime(benchmark::State& state) {
    for (auto _ : state) {
        timespec ts;
        // This is the floor for the system clock rows below. On Linux the call is usually answered
        // in user space without entering the kernel.
        clock_gettime(CLOCK_REALTIME, &ts);
        benchmark::DoNotOptimize(ts);
    }
}
BENCHMARK(raw_clock_gettime_realtime);

void vantle_system_clock(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(vantle::chrono::system_clock::now());
}
BENCHMARK(vantle_system_clock);

void vantle_system_clock_ec(benchmark::State& state) {
    // One error_code serves the whole loop, so its construction is not timed. It is passed on each
    // call but not examined.
    vantle::system::error_code ec;
    for (auto _ : state)
        benchmark::DoNotOptimize(vantle::chrono::system_clock::now(ec));
}
BENCHMARK(vantle_system_clock_ec);

void std_system_clock(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(std::chrono::system_clock::now());
}
BENCHMARK(std_system_clock);

void raw_clock_gettime_monotonic(benchmark::State& state) {
    for (auto _ : state) {
        timespec ts;
        // The monotonic clock is the baseline for the steady clock rows, which again come with and
        // without an error_code.
        clock_gettime(CLOCK_MONOTONIC, &ts);
        benchmark::DoNotOptimize(ts);
    }
}
BENCHMARK(raw_clock_gettime_monotonic);

void vantle_steady_clock(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(vantle::chrono::steady_clock::now());
}
BENCHMARK(vantle_steady_clock);

void vantle_steady_clock_ec(benchmark::State& state) {
    vantle::system::error_code ec;
    for (auto _ : state)
        benchmark::DoNotOptimize(vantle::chrono::steady_clock::now(ec));
}
BENCHMARK(vantle_steady_clock_ec);

void std_steady_clock(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(std::chrono::steady_clock::now());
}
BENCHMARK(std_steady_clock);

void raw_clock_gettime_thread(benchmark::State& state) {
    for (auto _ : state) {
        timespec ts;
        // CPU time of the calling thread normally has to be asked of the kernel on Linux, so this
        // row and its vantle partner are not comparable with the wall-clock rows above.
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        benchmark::DoNotOptimize(ts);
    }
}
BENCHMARK(raw_clock_gettime_thread);

void vantle_thread_clock(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(vantle::chrono::thread_clock::now());
}
BENCHMARK(vantle_thread_clock);

void raw_times(benchmark::State& state) {
    for (auto _ : state) {
        tms t;
        // times() gives two results, the elapsed ticks it returns and the CPU times it writes to
        // t. Both are marked as used.
        benchmark::DoNotOptimize(times(&t));
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(raw_times);

void vantle_process_real_cpu_clock(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(vantle::chrono::process_real_cpu_clock::now());
}
BENCHMARK(vantle_process_real_cpu_clock);

void vantle_process_cpu_clock(benchmark::State& state) {
    // This clock is measured through the error_code overload alone, while the system and steady
    // clocks have a row for each form.
    vantle::system::error_code ec;
    for (auto _ : state)
        benchmark::DoNotOptimize(vantle::chrono::process_cpu_clock::now(ec));
}
BENCHMARK(vantle_process_cpu_clock);

}  // namespace

BENCHMARK_MAIN();
