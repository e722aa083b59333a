// Once regions: one run however many threads ask, a retry after a failed
// first attempt, and the region primitives themselves.
#include "test_support.hpp"

#include <vantle/thread.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Races threads into one once_flag and checks who runs the callable, who waits, and what a failed
// attempt leaves behind. The first two tests go through call_once, with a gate that releases six
// threads together; the last drives the enter, commit and rollback steps by hand. A successful
// enter makes the caller the owner, who has to commit or roll back, and other entrants block until
// then. After a commit the flag stays complete and later callers return without running anything.
TEST(CallOnce, RunsOnceUnderContention) {
    vantle::once_flag flag;
    std::atomic<int> runs{0};
    std::atomic<int> saw_unfinished{0};
    std::atomic<bool> finished{false};
    vantle_test::gate start;
    std::vector<vantle::thread> threads;
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([&] {
            start.wait();
            vantle::call_once(
                flag,
                [&](int step) {
                    // The extra argument 1 arrives as step, so one run leaves 1 and a second would
                    // leave 2.
                    runs += step;
                    // Holds the region open so that the other threads arrive while the run is
                    // still in progress.
                    std::this_thread::sleep_for(2ms);
                    finished = true;
                },
                1);
            // Nobody returns before the one run is complete.
            if (!finished)
                ++saw_unfinished;
        });
    start.open();
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(saw_unfinished, 0);
    EXPECT_EQ(flag.epoch.load(), vantle::thread_detail::once_complete);
}

// The exception reaches only the thread whose attempt threw, and the flag goes back to "not run"
// so that one waiting or later caller tries again.
TEST(CallOnce, ExceptionInTheFirstAttemptLetsTheNextCallerRun) {
    vantle::once_flag flag;
    std::atomic<int> attempts{0};
    std::atomic<int> failures{0};
    std::atomic<int> successes{0};
    vantle_test::gate start;
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([&] {
            start.wait();
            try {
                vantle::call_once(flag, [&] {
                    // The post-increment hands 0 to the first attempt, which throws, and 1 to the
                    // second, which succeeds. The other four threads find the flag complete,
                    // giving 2 attempts, 1 failure and 1 success.
                    if (attempts++ == 0) {
                        std::this_thread::sleep_for(2ms);  // let the others queue up
                        throw std::runtime_error("first attempt");
                    }
                    ++successes;
                });
            } catch (const std::runtime_error&) {
                ++failures;
            }
        });
    start.open();
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(flag.epoch.load(), vantle::thread_detail::once_complete);
}

TEST(OnceRegion, SecondEntrantWaitsForCommitOrRollback) {
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "commit" : "rollback");
        vantle::once_flag flag;
        // Asserted before the second thread exists: a fatal failure returns from the test, and
        // destroying a joinable std::thread would end the process.
        ASSERT_TRUE(vantle::thread_detail::enter_once_region(flag));
        std::atomic<bool> returned{false};
        bool second_entered = false;
        std::thread second([&] {
            second_entered = vantle::thread_detail::enter_once_region(flag);
            returned = true;
            if (second_entered)
                vantle::thread_detail::commit_once_region(flag);
        });
        // Gives the second thread time to reach the region and block there.
        std::this_thread::sleep_for(10ms);
        EXPECT_FALSE(returned) << "must block while the region runs";
        if (commit)
            vantle::thread_detail::commit_once_region(flag);
        else
            vantle::thread_detail::rollback_once_region(flag);
        second.join();
        // A commit tells the waiter that the work is done (false); a rollback makes it the new
        // owner (true), and it then commits itself.
        EXPECT_EQ(second_entered, !commit);
        // Complete in both cases by now, through this thread's commit or the second thread's.
        EXPECT_FALSE(vantle::thread_detail::enter_once_region(flag));
    }
}

}  // namespace
