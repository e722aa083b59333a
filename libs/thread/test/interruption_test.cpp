// Interruption: delivery at every interruption point, pending and while
// blocked, exactly once; the disable and restore scopes.
#include "test_support.hpp"

#include <vantle/thread.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using vantle_test::gate;

namespace {

// Each point is run on a library thread; it must end with
// thread_interrupted, which the case records.
struct point_case {
    const char* name;
    std::function<void()> point;
};

// Shared by the two tests that go through the points. Apart from the first, each case blocks with
// nothing to wake it: its mutex and condition variable are local, so nobody can notify, and one
// hour is far beyond a test run. The exception is what must end it.
std::vector<point_case> interruption_points() {
    return {
        {"interruption_point", [] { vantle::this_thread::interruption_point(); }},
        {"condition wait",
         [] {
             vantle::mutex m;
             vantle::condition_variable cv;
             vantle::unique_lock<vantle::mutex> lk(m);
             cv.wait(lk, [] { return false; });
         }},
        {"timed condition wait",
         [] {
             vantle::mutex m;
             vantle::condition_variable cv;
             vantle::unique_lock<vantle::mutex> lk(m);
             cv.wait_for(lk, 1h, [] { return false; });
         }},
        // Without a predicate there is no loop to hide a wait that returns
        // as if notified when it was interrupted.
        {"condition wait, no predicate",
         [] {
             vantle::mutex m;
             vantle::condition_variable cv;
             vantle::unique_lock<vantle::mutex> lk(m);
             cv.wait(lk);
         }},
        {"timed condition wait, no predicate",
         [] {
             vantle::mutex m;
             vantle::condition_variable cv;
             vantle::unique_lock<vantle::mutex> lk(m);
             cv.wait_for(lk, 1h);
         }},
        {"sleep", [] { vantle::this_thread::sleep_for(1h); }},
        {"join",
         [] {
             gate never;
             vantle::thread other([&] { never.wait(); });
             // The exception leaves join while other still waits at the gate. Locals are destroyed
             // in reverse order, so open_on_exit opens the gate before other's destructor runs,
             // and the inner thread can finish.
             struct opener {
                 gate& g;
                 ~opener() { g.open(); }
             } open_on_exit{never};
             other.join();
         }},
        {"timed join",
         [] {
             gate never;
             vantle::thread other([&] { never.wait(); });
             struct opener {
                 gate& g;
                 ~opener() { g.open(); }
             } open_on_exit{never};
             other.try_join_for(1h);
         }},
    };
}

// The request is made while the thread is held at a gate, which is not an interruption point, so
// it is still pending when the case's point is reached. That point must throw instead of blocking
// for its hour, and throwing uses the request up.
TEST(Interruption, PendingRequestIsDeliveredByTheNextPointOnce) {
    for (const auto& c : interruption_points()) {
        SCOPED_TRACE(c.name);
        gate interrupted;
        bool first_threw = false, second_threw = false, requested_before = false;
        vantle::thread t([&] {
            interrupted.wait();
            requested_before = vantle::this_thread::interruption_requested();
            try {
                c.point();
            } catch (const vantle::thread_interrupted&) {
                first_threw = true;
            }
            try {
                // A pending flag that was not cleared on delivery would make this second point
                // throw as well.
                vantle::this_thread::interruption_point();
            } catch (const vantle::thread_interrupted&) {
                second_threw = true;
            }
        });
        t.interrupt();
        EXPECT_TRUE(t.interruption_requested());
        // Opened only after the request is in place; the other way round the thread could reach
        // its point first, and the test would cover a blocked wait instead of a pending request.
        interrupted.open();
        t.join();
        EXPECT_TRUE(requested_before);
        EXPECT_TRUE(first_threw);
        EXPECT_FALSE(second_threw) << "an interruption is delivered once";
    }
}

TEST(Interruption, BlockedThreadWakesAndThrows) {
    for (const auto& c : interruption_points()) {
        // With this case blocked_in_wait would poll in vain for its five seconds and fail the
        // assertion.
        if (std::string(c.name) == "interruption_point")
            continue;  // does not block
        SCOPED_TRACE(c.name);
        bool threw = false;
        vantle::thread t([&] {
            try {
                c.point();
            } catch (const vantle::thread_interrupted&) {
                threw = true;
            }
        });
        // Returns once waiting_cond is set on the record, so interrupt meets a registered wait.
        // Without this the request could arrive first and merely be pending.
        ASSERT_TRUE(vantle_test::blocked_in_wait(t));
        // Taken before the join, so that the record's fields can be read after the thread has
        // ended.
        vantle::detail::thread_data_ptr info = t.get_thread_info();
        t.interrupt();
        t.join();
        EXPECT_TRUE(threw);
        EXPECT_EQ(info->waiting_cond, nullptr) << "deregistered";
        EXPECT_EQ(info->waiting_mutex, nullptr);
        EXPECT_FALSE(info->interrupt_pending);
    }
}

TEST(Interruption, WaitRelocksBeforeThrowing) {
    bool owned_after = false;
    vantle::mutex m;
    vantle::thread t([&] {
        vantle::condition_variable cv;
        vantle::unique_lock<vantle::mutex> lk(m);
        try {
            cv.wait(lk);
            cv.wait(lk);  // a spurious wake-up must not end the test early
        } catch (const vantle::thread_interrupted&) {
            // lk is declared outside the try block, so it outlives the unwinding and still shows
            // the state in which wait left it.
            owned_after = lk.owns_lock();
        }
    });
    ASSERT_TRUE(vantle_test::blocked_in_wait(t));
    {
        // The waiter released the caller's mutex while it waits.
        vantle::lock_guard<vantle::mutex> lk(m);
    }
    // The guard's block has ended by now: the waiter needs m again before it can throw, so
    // interrupting and joining with m held would never return.
    t.interrupt();
    t.join();
    EXPECT_TRUE(owned_after);
}

// Nothing in the body catches the exception, so it leaves the thread function. The library has to
// absorb it there: join returns as usual, and after_point staying false shows that the rest of the
// body was skipped.
TEST(Interruption, BodyEndedByInterruptionEndsTheThreadNormally) {
    std::atomic<bool> after_point{false};
    gate g;
    vantle::thread t([&] {
        g.wait();
        vantle::this_thread::interruption_point();
        after_point = true;
    });
    t.interrupt();
    g.open();
    t.join();
    EXPECT_FALSE(after_point);
}

TEST(Interruption, NotifyStillWakesAnInterruptibleWaiter) {
    vantle::mutex m;
    vantle::condition_variable cv;
    bool ready = false;
    vantle::thread t([&] {
        vantle::unique_lock<vantle::mutex> lk(m);
        cv.wait(lk, [&] { return ready; });
    });
    ASSERT_TRUE(vantle_test::blocked_in_wait(t));
    {
        vantle::lock_guard<vantle::mutex> lk(m);
        // Written under m, which the waiter holds whenever it tests the predicate, so the change
        // cannot fall between its test and its sleep.
        ready = true;
    }
    cv.notify_one();
    t.join();
}

TEST(Interruption, DisabledScopeKeepsTheRequestPending) {
    // Apart from threw_inside and threw_after_scope, the fields start at the opposite of the
    // expected value, so a step that is skipped fails its check.
    struct observations {
        bool enabled_outside = false;
        bool enabled_inside = true;
        bool threw_inside = false;
        bool requested_inside = false;
        bool wait_timed_out_inside = false;
        bool threw_in_restore = false;
        bool enabled_in_restore = false;
        bool enabled_after_restore = true;
        bool threw_after_scope = false;
    } o;
    gate interrupted;
    vantle::thread t([&] {
        o.enabled_outside = vantle::this_thread::interruption_enabled();
        {
            vantle::this_thread::disable_interruption d;
            interrupted.wait();
            o.enabled_inside = vantle::this_thread::interruption_enabled();
            try {
                vantle::this_thread::interruption_point();
                vantle::mutex m;
                vantle::condition_variable cv;
                vantle::unique_lock<vantle::mutex> lk(m);
                // The request is pending during this wait, yet the wait has to run to its 10 ms
                // limit and report a timeout rather than throw.
                o.wait_timed_out_inside = cv.wait_for(lk, 10ms) == vantle::cv_status::timeout;
            } catch (const vantle::thread_interrupted&) {
                o.threw_inside = true;
            }
            o.requested_inside = vantle::this_thread::interruption_requested();
            {
                vantle::this_thread::disable_interruption nested;  // already disabled: restores to disabled
            }
            {
                // Built from d, r brings back the state d replaced, which was enabled. The pending
                // request is delivered by the next point, and when r ends interruption is disabled
                // again until d ends too.
                vantle::this_thread::restore_interruption r(d);
                o.enabled_in_restore = vantle::this_thread::interruption_enabled();
                try {
                    vantle::this_thread::interruption_point();
                } catch (const vantle::thread_interrupted&) {
                    o.threw_in_restore = true;
                }
            }
            o.enabled_after_restore = vantle::this_thread::interruption_enabled();
        }
        try {
            vantle::this_thread::interruption_point();
        } catch (const vantle::thread_interrupted&) {
            o.threw_after_scope = true;
        }
    });
    t.interrupt();
    interrupted.open();
    t.join();
    EXPECT_TRUE(o.enabled_outside);
    EXPECT_FALSE(o.enabled_inside);
    EXPECT_FALSE(o.threw_inside);
    EXPECT_TRUE(o.wait_timed_out_inside);
    EXPECT_TRUE(o.requested_inside);
    EXPECT_TRUE(o.enabled_in_restore);
    EXPECT_TRUE(o.threw_in_restore);
    EXPECT_FALSE(o.enabled_after_restore);
    EXPECT_FALSE(o.threw_after_scope) << "delivered once, inside the restore scope";
}

// Unlike in the test above no restore scope intervenes, so the inner point must neither throw nor
// consume the request, which survives until the first point after d has ended.
TEST(Interruption, RequestDuringDisabledScopeIsDeliveredAfterIt) {
    bool threw_inside = false, threw_after = false;
    gate interrupted;
    vantle::thread t([&] {
        {
            vantle::this_thread::disable_interruption d;
            interrupted.wait();
            try {
                vantle::this_thread::interruption_point();
            } catch (const vantle::thread_interrupted&) {
                threw_inside = true;
            }
        }
        try {
            vantle::this_thread::interruption_point();
        } catch (const vantle::thread_interrupted&) {
            threw_after = true;
        }
    });
    t.interrupt();
    interrupted.open();
    t.join();
    EXPECT_FALSE(threw_inside);
    EXPECT_TRUE(threw_after);
}

}  // namespace
