// Time a piece of work with the steady clock and see how much of it was CPU
// time of this thread and of the process, reading the clocks without throwing.
#include <vantle/chrono.hpp>

#include <chrono>
#include <cstdio>
#include <ctime>

int main() {
    namespace vc = vantle::chrono;
    vantle::system::error_code ec;
    auto wall = vc::steady_clock::now(ec);
    auto cpu = vc::process_cpu_clock::now(ec);
    auto mine = vc::thread_clock::now();

    volatile unsigned long sum = 0;
    for (unsigned long i = 0; i < 20000000; ++i)
        sum = sum + i;

    auto took = std::chrono::duration_cast<std::chrono::microseconds>(vc::steady_clock::now(ec) - wall);
    if (ec) {
        std::printf("clock failed: %s\n", ec.message().c_str());
        return 1;
    }
    vc::process_cpu_clock::times used = (vc::process_cpu_clock::now(ec) - cpu).count();
    std::printf("elapsed %lld us, thread CPU %lld us\n", static_cast<long long>(took.count()),
                static_cast<long long>((vc::thread_clock::now() - mine).count() / 1000));
    std::printf("process: real %lld us, user %lld us, system %lld us\n", static_cast<long long>(used.real / 1000),
                static_cast<long long>(used.user / 1000), static_cast<long long>(used.system / 1000));

    std::time_t now = vc::system_clock::to_time_t(vc::system_clock::now());
    std::printf("wall clock: %s", std::ctime(&now));
    return 0;
}
