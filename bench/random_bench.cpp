// libvantle_random's random_device against std::random_device and
// getrandom(2), four bytes per call.
#include <vantle/random.hpp>

#include <benchmark/benchmark.h>

#include <sys/random.h>
#include <cstdint>
#include <random>

namespace {

void vantle_random_device(benchmark::State& state) {
    vantle::random::random_device rd;
    for (auto _ : state)
        benchmark::DoNotOptimize(rd());
    state.SetBytesProcessed(state.iterations() * 4);
}
BENCHMARK(vantle_random_device);

void std_random_device(benchmark::State& state) {
    // What the token means is up to the library; libstdc++ takes it as the device to read. The
    // object is built before the loop, so opening the device is not timed.
    std::random_device rd("/dev/urandom");
    for (auto _ : state)
        benchmark::DoNotOptimize(rd());
    state.SetBytesProcessed(state.iterations() * 4);
}
BENCHMARK(std_random_device);

void std_random_device_default(benchmark::State& state) {
    // With the default token the library picks its own source, which may be a CPU instruction
    // instead of a system call.
    std::random_device rd;
    for (auto _ : state)
        benchmark::DoNotOptimize(rd());
    state.SetBytesProcessed(state.iterations() * 4);
}
BENCHMARK(std_random_device_default);

void raw_getrandom(benchmark::State& state) {
    for (auto _ : state) {
        std::uint32_t v;
        // With flags 0, a four-byte request is filled whole once the kernel's pool is initialised.
        benchmark::DoNotOptimize(getrandom(&v, sizeof v, 0));
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(state.iterations() * 4);
}
BENCHMARK(raw_getrandom);

}  // namespace

BENCHMARK_MAIN();
