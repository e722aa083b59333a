// The condition variable: timed waits on the clocks callers use, wake-ups,
// and a misused lock that must leave the condition usable.
#include "test_support.hpp"

#include <vantle/thread.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Drives the condition variable with real threads and checks timeouts, wake-ups and recovery from
// a misused lock. The timed cases run one by one against a helper thread that starts notifying
// only after the short deadlines have gone by, so a wait that misses its deadline shows up as a
// wrong result. The other two tests share plain variables between threads, guarded by the test's
// mutex or read only after a join.
TEST(ConditionVariable, TimedWaitsTimeOutOnEveryClock) {
    struct timed_case {
        const char* name;
        std::function<bool(vantle::condition_variable&, vantle::unique_lock<vantle::mutex>&)> times_out;
    };
    const std::vector<timed_case> cases = {
        {"wait_for", [](auto& cv, auto& lk) { return cv.wait_for(lk, 10ms) == vantle::cv_status::timeout; }},
        {"wait_until steady_clock",
         [](auto& cv, auto& lk) {
             // The deadline is computed when the row runs, not when the table is built. Each row
             // takes at least the notifier's 30 ms sleep, so a 10 ms deadline fixed up front would
             // have passed before this row began.
             return cv.wait_until(lk, std::chrono::steady_clock::now() + 10ms) == vantle::cv_status::timeout;
         }},
        {"wait_until system_clock",
         [](auto& cv, auto& lk) {
             return cv.wait_until(lk, std::chrono::system_clock::now() + 10ms) == vantle::cv_status::timeout;
         }},
        {"wait_for with predicate", [](auto& cv, auto& lk) { return !cv.wait_for(lk, 10ms, [] { return false; }); }},
        {"wait_until with predicate",
         [](auto& cv, auto& lk) {
             return !cv.wait_until(lk, std::chrono::steady_clock::now() + 10ms, [] { return false; });
         }},
        {"deadline already passed",
         [](auto& cv, auto& lk) { return cv.wait_for(lk, -1s) == vantle::cv_status::timeout; }},
        {"huge duration saturates instead of overflowing",
         [](auto& cv, auto& lk) {
             // Must block (and so be woken by the notifier below), not return at once.
             return cv.wait_for(lk, std::chrono::hours::max()) == vantle::cv_status::no_timeout;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vantle::mutex m;
        vantle::condition_variable cv;
        // Atomic because the notifier reads it without holding the mutex.
        std::atomic<bool> stop{false};
        std::thread notifier([&] {
            // Only a wait that runs past its deadline sees this.
            std::this_thread::sleep_for(30ms);
            while (!stop) {
                cv.notify_all();
                std::this_thread::sleep_for(1ms);
            }
        });
        const auto start = std::chrono::steady_clock::now();
        bool ok;
        {
            vantle::unique_lock<vantle::mutex> lk(m);
            ok = c.times_out(cv, lk);
            EXPECT_TRUE(lk.owns_lock());
        }
        // Must be set before the join, as the notifier loops until it sees it.
        stop = true;
        notifier.join();
        EXPECT_TRUE(ok);
        // A loose upper bound for slow machines; the elapsed time includes the notifier's 30 ms
        // sleep and its join.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    }
}

TEST(ConditionVariable, NotifyWakesEveryWaiter) {
    vantle::mutex m;
    vantle::condition_variable cv;
    bool go = false;
    std::atomic<int> woken{0};
    std::vector<vantle::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            vantle::unique_lock<vantle::mutex> lk(m);
            cv.wait(lk, [&] { return go; });
            ++woken;
        });
    // All three must be waiting before the flag is set. A late one would find it already true and
    // return without being woken, and the test would prove nothing about the notification.
    for (auto& w : waiters)
        ASSERT_TRUE(vantle_test::blocked_in_wait(w));
    {
        vantle::lock_guard<vantle::mutex> lk(m);
        go = true;
    }
    cv.notify_all();
    for (auto& w : waiters)
        w.join();
    EXPECT_EQ(woken, 3);
}

TEST(ConditionVariable, WaitWithAnUnownedLockFailsAndLeavesTheConditionUsable) {
    vantle::mutex m;
    vantle::condition_variable cv;
    int code = 0;
    bool deregistered = false;
    vantle::thread t([&] {
        vantle::unique_lock<vantle::mutex> lk(m, vantle::defer_lock);
        try {
            cv.wait(lk);
        } catch (const vantle::lock_error& e) {
            code = e.code().value();
        }
        // The record exists because the body runs on a library thread, whose entry routine stores
        // it first. A stale pointer left in it would make a later interrupt lock and broadcast on
        // a condition nobody waits for.
        vantle::detail::thread_data_base* self = vantle::detail::get_current_thread_data();
        vantle::lock_guard<vantle::mutex> guard(self->state_mutex);
        deregistered = self->waiting_cond == nullptr && self->waiting_mutex == nullptr;
    });
    t.join();
    EXPECT_EQ(code, EPERM);
    EXPECT_TRUE(deregistered);
    cv.notify_all();  // would block for ever on a leaked internal mutex
}

}  // namespace
