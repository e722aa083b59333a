// Helpers shared by the lock-pool tests: a view of an entry's records and a
// time limit for runs that would hang on a lost wake-up.
#ifndef VANTLE_ATOMIC_TEST_POOL_TEST_UTIL_HPP
#define VANTLE_ATOMIC_TEST_POOL_TEST_UTIL_HPP

#include <vantle/atomic.hpp>

#include "atomic/src/pool_layout.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

namespace pool_test {

namespace ad = vantle::atomics::detail;

inline ad::pool_entry* entry_of(void* e) {
    return static_cast<ad::pool_entry*>(e);
}

inline std::uint32_t lock_word(void* e) {
    return entry_of(e)->lock.load();
}

// Runs body on its own thread; a run still going after the limit is a hang, so
// the process stops with a message instead of blocking the suite.
inline void run_bounded(const char* what, std::chrono::seconds limit, const std::function<void()>& body) {
    std::promise<void> finished;
    std::future<void> done = finished.get_future();
    std::thread runner([&] {
        body();
        finished.set_value();
    });
    if (done.wait_for(limit) == std::future_status::timeout) {
        std::fprintf(stderr, "%s: still running after %lld s, a wake-up was lost\n", what,
                     static_cast<long long>(limit.count()));
        std::fflush(stderr);
        std::_Exit(3);
    }
    runner.join();
}

}  // namespace pool_test

#endif
