// Hand work between threads by waiting on a value's address, and keep a
// 32-byte record atomically with the lock-based atomic.
#include <vantle/atomic.hpp>

#include <cstdint>
#include <cstdio>
#include <thread>

struct stats {
    std::uint64_t count, sum, min, max;
};

int main() {
    namespace va = vantle::atomics;
    int stage = 0;  // accessed only atomically
    va::locked_atomic<stats> totals(stats{0, 0, UINT64_MAX, 0});

    std::thread worker([&] {
        va::wait(stage, 0);  // until the main thread says go
        for (std::uint64_t v = 1; v <= 100; ++v) {
            stats s = totals.load();
            stats next;
            do {
                next = {s.count + 1, s.sum + v, v < s.min ? v : s.min, v > s.max ? v : s.max};
            } while (!totals.compare_exchange_weak(s, next));
        }
        __atomic_store_n(&stage, 2, __ATOMIC_SEQ_CST);
        va::notify_one(stage);
    });

    __atomic_store_n(&stage, 1, __ATOMIC_SEQ_CST);
    va::notify_one(stage);
    for (int now; (now = __atomic_load_n(&stage, __ATOMIC_SEQ_CST)) != 2;)
        va::wait(stage, now);
    worker.join();

    stats s = totals.load();
    std::printf("count %llu, sum %llu, min %llu, max %llu\n", static_cast<unsigned long long>(s.count),
                static_cast<unsigned long long>(s.sum), static_cast<unsigned long long>(s.min),
                static_cast<unsigned long long>(s.max));
    return s.count == 100 && s.sum == 5050 ? 0 : 1;
}
