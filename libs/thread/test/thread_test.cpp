// Thread lifecycle: start, join (once, however many parties), timed join,
// detach, destruction, failures to start, and foreign threads.
#include "test_support.hpp"

#include <vantle/thread.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using vantle_test::eventually;
using vantle_test::gate;

namespace {

// Starts threads, ends them in different ways and checks both the handle and the shared record
// behind it. A handle holds a counted reference to a record; the running thread keeps its own
// reference until it ends, and joining or detaching empties the handle. Several tests therefore
// copy the record pointer, or a weak one, before the join in order to inspect it afterwards. Gates
// hold a body at a known place so that the order of events does not depend on timing. The last
// tests cover sleeping, saturating time arithmetic, processor counts and the shared pointers that
// carry the records.
TEST(ThreadLifecycle, DefaultConstructedRefersToNoThread) {
    vantle::thread t;
    EXPECT_FALSE(t.joinable());
    EXPECT_FALSE(t.join_noexcept());
    // Starts as true so that a call that wrote false would show; with no thread to join, the
    // output stays as it was.
    bool joined = true;
    EXPECT_FALSE(t.do_try_join_until_noexcept(vantle::detail::mono_platform_timepoint::now(), joined));
    EXPECT_TRUE(joined) << "untouched";
    t.detach();
    t.interrupt();
    EXPECT_FALSE(t.interruption_requested());
    EXPECT_EQ(t.native_handle(), pthread_t());
    EXPECT_EQ(t.get_id(), vantle::thread::id());
    try {
        t.join();
        FAIL() << "join of an empty thread must throw";
    } catch (const vantle::thread_resource_error& e) {
        EXPECT_EQ(e.code().value(), EINVAL);
    }
}

// Arguments are stored for the new thread and handed to the callable there. The move-only pointer
// shows that they are moved along and not copied: 35 plus the 7 it owns gives 42.
TEST(ThreadLifecycle, RunsCallableWithDecayedArguments) {
    int seen_int = 0;
    std::string seen_text;
    std::unique_ptr<int> moved_in(new int(7));
    vantle::thread t(
        [&](int a, const std::string& s, std::unique_ptr<int> p) {
            seen_int = a + *p;
            seen_text = s;
        },
        35, std::string("text"), std::move(moved_in));
    EXPECT_TRUE(t.joinable());
    EXPECT_NE(t.get_id(), vantle::this_thread::get_id());
    t.join();
    EXPECT_FALSE(t.joinable());
    EXPECT_EQ(seen_int, 42);
    EXPECT_EQ(seen_text, "text");
}

TEST(ThreadLifecycle, RecordIsFreedAfterJoin) {
    gate g;
    vantle::thread t([&] { g.wait(); });
    // A weak reference watches the record without keeping it alive; a strong one would make the
    // expiry check below fail.
    vantle::weak_ptr<vantle::detail::thread_data_base> record = t.get_thread_info();
    EXPECT_FALSE(record.expired());
    g.open();
    t.join();
    // The self-reference must be gone once the thread ran: no leaked record.
    EXPECT_TRUE(record.expired());
}

TEST(ThreadLifecycle, RecordSeesItselfAsCurrent) {
    vantle::detail::thread_data_base* inside = nullptr;
    vantle::thread t([&] { inside = vantle::detail::get_current_thread_data(); });
    // Read before the join, which empties the handle. Only the address is compared later, so the
    // record need not still exist.
    vantle::detail::thread_data_base* const record = t.get_thread_info().get();
    t.join();
    EXPECT_EQ(inside, record);
}

// Two handles share one record and both join it. One party claims the platform join and the other
// waits for it to complete, so both calls succeed.
TEST(ThreadLifecycle, TwoPartiesJoinTheSameThread) {
    gate g;
    vantle::thread t([&] { g.wait(); });
    vantle::thread second(t.get_thread_info());
    std::atomic<bool> second_joined{false};
    std::thread other([&] {
        EXPECT_TRUE(second.join_noexcept());
        second_joined = true;
    });
    std::this_thread::sleep_for(5ms);  // let the other party start waiting
    // Keeps the record alive past both joins, so that its flags can be read at the end.
    vantle::detail::thread_data_ptr info = t.get_thread_info();
    g.open();
    EXPECT_TRUE(t.join_noexcept());
    other.join();
    EXPECT_TRUE(second_joined);
    EXPECT_FALSE(t.joinable());
    EXPECT_FALSE(second.joinable());
    EXPECT_TRUE(info->finished);
    EXPECT_TRUE(info->join_claimed);
    EXPECT_TRUE(info->join_complete);
}

TEST(ThreadLifecycle, TimedJoinBeforeAndAfterTheThreadEnds) {
    gate g;
    vantle::thread t([&] { g.wait(); });

    // A deadline already passed: answered at once, the thread stays joinable.
    bool joined = true;
    // The call gives two answers: the return value says whether there was a thread to join, and
    // the output whether it was joined. A timeout is therefore true with joined false, and the
    // handle keeps its thread.
    EXPECT_TRUE(t.do_try_join_until_noexcept(vantle::detail::mono_platform_timepoint::now(), joined));
    EXPECT_FALSE(joined);
    EXPECT_TRUE(t.joinable());

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(t.try_join_for(20ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
    EXPECT_TRUE(t.joinable());

    g.open();
    // The limit is only a bound against a hang; the open gate lets the join succeed well before
    // it.
    EXPECT_TRUE(t.try_join_until(std::chrono::steady_clock::now() + 10s));
    EXPECT_FALSE(t.joinable());
}

// An end that has already happened wins over the deadline: the join must look at the thread's
// state before it gives up on time.
TEST(ThreadLifecycle, TimedJoinOfAFinishedThreadJoinsDespiteAPassedDeadline) {
    std::atomic<bool> done{false};
    vantle::thread t([&] { done = true; });
    vantle::detail::thread_data_ptr info = t.get_thread_info();
    // Waits for the record's own flag, not for "done", because the body sets "done" before the
    // library marks the thread as finished.
    ASSERT_TRUE(eventually([&] {
        vantle::lock_guard<vantle::mutex> lk(info->state_mutex);
        return info->finished;
    }));
    bool joined = false;
    EXPECT_TRUE(t.do_try_join_until_noexcept(vantle::detail::mono_platform_timepoint(), joined));
    EXPECT_TRUE(joined);
    EXPECT_FALSE(t.joinable());
}

// The second handle arrives when the join is already complete. It has to report success from the
// record and must not join the platform thread again.
TEST(ThreadLifecycle, TimedJoinAfterAnotherPartyJoined) {
    vantle::thread t([] {});
    vantle::thread second(t.get_thread_info());
    t.join();
    bool joined = false;
    EXPECT_TRUE(second.do_try_join_until_noexcept(vantle::detail::mono_platform_timepoint(), joined));
    EXPECT_TRUE(joined);
    EXPECT_FALSE(second.joinable());
}

TEST(ThreadLifecycle, DetachLetsTheThreadRunAndFreesItsRecord) {
    gate g;
    std::atomic<bool> ran{false};
    vantle::thread t([&] {
        g.wait();
        ran = true;
    });
    // Taken before the detach, which drops the handle's reference and leaves nothing to ask for
    // the record.
    vantle::weak_ptr<vantle::detail::thread_data_base> record = t.get_thread_info();
    t.detach();
    EXPECT_FALSE(t.joinable());
    t.detach();  // a second detach does nothing
    g.open();
    // A detached thread cannot be joined, so its end is observed by polling until the last
    // reference to the record is gone.
    EXPECT_TRUE(eventually([&] { return record.expired(); }));
    EXPECT_TRUE(ran);
}

struct destruction_flag {
    std::shared_ptr<std::atomic<bool>> destroyed;
    void operator()() const {}
    ~destruction_flag() {
        if (destroyed)
            *destroyed = true;
    }
};

TEST(ThreadLifecycle, DetachedAttributesLeaveTheObjectEmpty) {
    auto destroyed = std::make_shared<std::atomic<bool>>(false);
    vantle::thread_attributes attrs;
    // The detached state is set directly on the platform's attribute object, so the library has to
    // read it back from there when it starts the thread.
    ASSERT_EQ(pthread_attr_setdetachstate(attrs.native_handle(), PTHREAD_CREATE_DETACHED), 0);
    vantle::thread t(attrs, destruction_flag{destroyed});
    EXPECT_FALSE(t.joinable());
    // The record (and the callable in it) goes when the thread ends.
    EXPECT_TRUE(eventually([&] { return destroyed->load(); }));
}

TEST(ThreadLifecycle, StackSizeAttribute) {
    vantle::thread_attributes attrs;
    attrs.set_stack_size(1);  // rounded up to the platform minimum
    EXPECT_GE(attrs.get_stack_size(), static_cast<std::size_t>(PTHREAD_STACK_MIN));
    // A size of 1048576 bytes is above the minimum and is kept as given.
    attrs.set_stack_size(1 << 20);
    EXPECT_EQ(attrs.get_stack_size(), std::size_t(1) << 20);
    std::atomic<bool> ran{false};
    vantle::thread t(attrs, [&] { ran = true; });
    t.join();
    EXPECT_TRUE(ran);
}

TEST(ThreadLifecycle, FailedStartKeepsTheRecordAndDoesNotRun) {
    vantle::thread_attributes attrs;
    // No address space holds a stack this size: creation fails.
    attrs.set_stack_size(std::size_t(1) << 50);
    std::atomic<bool> ran{false};
    EXPECT_THROW(vantle::thread(attrs, [&] { ran = true; }), vantle::thread_resource_error);

    using data = vantle::detail::thread_data<std::function<void()>>;
    // Builds the handle around a record made by hand, so that the start can fail without a
    // constructor throwing and the record can still be examined.
    vantle::thread t(vantle::detail::thread_data_ptr(new data([&] { ran = true; })));
    EXPECT_FALSE(t.start_thread_noexcept(attrs));
    // Joinable here means only that the handle has a record, not that a thread is running.
    EXPECT_TRUE(t.joinable());
    // The two references are the handle's and the temporary returned by this call. A
    // self-reference left over from the failed start would make it 3, and the record would never
    // be freed.
    EXPECT_EQ(t.get_thread_info().use_count(), 2) << "self_ref must be cleared";
    EXPECT_FALSE(ran);
    // Destroying it must not wait for a thread that never ran.
}

// A record whose start failed has no platform thread: joining or detaching it
// must neither hand handle 0 to the platform (a crash) nor wait for an end
// that never comes (a hang).
TEST(ThreadLifecycle, RecordWhoseStartFailedIsNeitherJoinedNorDetached) {
    using data = vantle::detail::thread_data<std::function<void()>>;
    // Puts a record that never started into the given handle and returns true when the start
    // failed, as the cases need.
    const auto failed_start = [](vantle::thread& t) {
        vantle::thread_attributes attrs;
        attrs.set_stack_size(std::size_t(1) << 50);
        t = vantle::thread(vantle::detail::thread_data_ptr(new data([] {})));
        return !t.start_thread_noexcept(attrs);
    };
    struct never_started_case {
        const char* name;
        // Runs in a forked child and returns true for the expected outcome; a crash or hang there
        // counts as a failure too.
        std::function<bool(vantle::thread&)> check;
    };
    const std::vector<never_started_case> cases = {
        {"join_noexcept from a thread without a record",
         [](vantle::thread& t) { return !t.join_noexcept() && t.joinable(); }},
        {"join_noexcept from an interruptible thread",
         [](vantle::thread& t) {
             vantle::at_thread_exit([] {});  // gives this thread a record
             // Turned on by hand so that the join runs as it would on an interruptible thread. The
             // change is made in the child's copy of memory, so the test process is not affected.
             vantle::detail::get_current_thread_data()->interrupts_enabled = true;
             return !t.join_noexcept() && t.joinable();
         }},
        {"join",
         [](vantle::thread& t) {
             try {
                 t.join();
             } catch (const vantle::thread_resource_error& e) {
                 return e.code().value() == EINVAL;
             }
             // Reached when join returned normally, which would claim an end that never happened.
             return false;
         }},
        {"detach",
         [](vantle::thread& t) {
             // Has no platform thread to release, but still empties the handle.
             t.detach();
             return !t.joinable();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vantle::thread t;
        ASSERT_TRUE(failed_start(t));
        // Only the check runs in the child, which then starts no thread.
        EXPECT_TRUE(vantle_test::passes_in_child([&] { return c.check(t); }));
    }
}

// Exit work runs after the body; an interrupt that arrives then (as the
// destruction policy sends one) must not throw out of it, where nothing could
// catch it but std::terminate.
TEST(ThreadLifecycle, ExitWorkIsNotInterrupted) {
    struct ending_case {
        const char* name;
        // Ends the thread while its exit work is sleeping; both ways send an interrupt and then
        // wait for the end.
        std::function<void(vantle::thread&)> end;
    };
    const std::vector<ending_case> cases = {
        {"interrupt and join",
         [](vantle::thread& t) {
             t.interrupt();
             t.join();
         }},
        {"destruction", [](vantle::thread& t) { vantle::thread(std::move(t)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Opened from the exit work itself, so the interrupt below is sent only after the body has
        // returned.
        gate in_exit;
        std::atomic<bool> interrupted{false}, completed{false};
        vantle::thread t([&] {
            vantle::at_thread_exit([&] {
                in_exit.open();
                try {
                    // Normally an interruption point, and long enough for the interrupt to arrive
                    // while it sleeps.
                    vantle::this_thread::sleep_for(20ms);
                    completed = true;
                } catch (const vantle::thread_interrupted&) {
                    interrupted = true;
                }
            });
        });
        in_exit.wait();
        c.end(t);
        EXPECT_FALSE(t.joinable());
        EXPECT_FALSE(interrupted);
        // True only if the join, explicit or in the destructor, also waited for the exit work.
        EXPECT_TRUE(completed);
    }
}

// The thread tries to join itself through a second handle to its own record, once untimed and once
// timed. Both attempts must be refused with EDEADLK, since it would be waiting for its own end.
TEST(ThreadLifecycle, JoiningItselfFailsInsteadOfHanging) {
    // The second handle can be made only after the thread has started, so its address is passed in
    // through a promise, and the body waits for it.
    std::promise<vantle::thread*> handle;
    std::future<vantle::thread*> handle_ready = handle.get_future();
    std::vector<int> errors;
    std::string message;
    vantle::thread t([&] {
        vantle::thread* self = handle_ready.get();
        try {
            self->join();
        } catch (const vantle::thread_resource_error& e) {
            errors.push_back(e.code().value());
            message = e.what();
        }
        try {
            self->try_join_for(1s);
        } catch (const vantle::thread_resource_error& e) {
            errors.push_back(e.code().value());
        }
    });
    vantle::thread second(t.get_thread_info());
    handle.set_value(&second);
    t.join();  // the fault this catches is a hang (the record's own mutex taken twice)
    EXPECT_EQ(errors, (std::vector<int>{EDEADLK, EDEADLK}));
    EXPECT_NE(message.find(std::strerror(EDEADLK)), std::string::npos) << message;
    // The thread is already joined through the first handle; this only drops the second one's
    // reference.
    second.detach();
}

// pthread_exit leaves the body without returning to the library's code after it, so the work done
// at thread end, here the exit callback, must not depend on a normal return.
TEST(ThreadLifecycle, BodyLeavingByPthreadExitStillEndsTheThread) {
    std::atomic<bool> exit_callback_ran{false};
    vantle::thread t([&] {
        vantle::at_thread_exit([&] { exit_callback_ran = true; });
        pthread_exit(nullptr);
    });
    // A join that waited for `finished` would hang here.
    EXPECT_TRUE(t.try_join_for(10s));
    EXPECT_TRUE(exit_callback_ran);
}

// The destructor has to wake a body that would otherwise wait forever, and then wait for it to
// end.
TEST(ThreadLifecycle, DestructionInterruptsAndJoins) {
    // Declared outside the block so that it can be read after the handle has been destroyed.
    std::atomic<bool> interrupted{false};
    {
        vantle::thread t([&] {
            vantle::mutex m;
            vantle::condition_variable cv;
            vantle::unique_lock<vantle::mutex> lk(m);
            try {
                cv.wait(lk, [] { return false; });
            } catch (const vantle::thread_interrupted&) {
                interrupted = true;
                // Passed on after recording; the library ends the thread quietly when this
                // exception leaves the body.
                throw;
            }
        });
        ASSERT_TRUE(vantle_test::blocked_in_wait(t));
    }
    EXPECT_TRUE(interrupted) << "the destructor returned before the thread ended";
}

// Assigning over a handle that still has a thread ends that thread as destruction would, before
// the new one is taken over.
TEST(ThreadLifecycle, MoveAssignmentReleasesTheOldThread) {
    std::atomic<int> finished{0};
    gate g;
    vantle::thread a([&] { ++finished; });
    vantle::thread b([&] {
        g.wait();
        ++finished;
    });
    a = std::move(b);
    // Exactly 1, because the other body is still held at the gate and cannot have counted yet.
    EXPECT_EQ(finished, 1) << "the thread a referred to was joined";
    EXPECT_FALSE(b.joinable());
    g.open();
    a.join();
    EXPECT_EQ(finished, 2);
}

// A thread not started by the library has no record. The queries must cope with that and answer
// "no", without creating one as a side effect.
TEST(ThreadLifecycle, ForeignThreadGetsNoRecordFromQueries) {
    bool enabled = true, requested = true, threw = false;
    // A non-null marker that is never dereferenced: the null check at the end passes only if the
    // foreign thread really wrote its result.
    vantle::detail::thread_data_base* record = reinterpret_cast<vantle::detail::thread_data_base*>(1);
    std::thread foreign([&] {
        try {
            vantle::this_thread::interruption_point();
        } catch (...) {
            threw = true;
        }
        enabled = vantle::this_thread::interruption_enabled();
        requested = vantle::this_thread::interruption_requested();
        // Even the disable scope must leave the thread without a record, which the next line reads
        // back.
        vantle::this_thread::disable_interruption d;
        record = vantle::detail::get_current_thread_data();
    });
    foreign.join();
    EXPECT_FALSE(threw);
    EXPECT_FALSE(enabled);
    EXPECT_FALSE(requested);
    EXPECT_EQ(record, nullptr);
}

TEST(ThreadLifecycle, ForeignThreadCanJoinLibraryThreads) {
    gate g;
    vantle::thread t([&] { g.wait(); });
    std::thread foreign([&] {
        // Opened only here, so the library thread cannot have ended before the foreign thread got
        // to run.
        g.open();
        t.join();
    });
    foreign.join();
    EXPECT_FALSE(t.joinable());
}

TEST(ThisThread, SleepsAtLeastTheDuration) {
    const auto start = std::chrono::steady_clock::now();
    vantle::this_thread::sleep_for(10ms);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 10ms);

    const auto start2 = std::chrono::steady_clock::now();
    vantle::this_thread::no_interruption_point::sleep_for(5ms);
    EXPECT_GE(std::chrono::steady_clock::now() - start2, 5ms);

    // Zero and negative durations return at once.
    for (const auto d : {vantle::detail::platform_duration(), vantle::detail::platform_duration(-1s)}) {
        const auto t0 = std::chrono::steady_clock::now();
        vantle::this_thread::no_interruption_point::hidden::sleep_for_internal(d);
        // A wide bound: it only tells "returned at once" from a negative value taken as a huge
        // wait.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
    }
    vantle::this_thread::sleep_for(-5s);
    vantle::this_thread::yield();
}

// Timespecs from callers may hold any 64-bit seconds count; the nanosecond
// count saturates instead of overflowing (which would turn "far future" into
// "long past").
TEST(PlatformTime, NanosecondCountsSaturate) {
    constexpr auto max_ns = std::numeric_limits<std::int64_t>::max();
    constexpr auto min_ns = std::numeric_limits<std::int64_t>::min();
    constexpr auto max_s = std::numeric_limits<time_t>::max();
    constexpr auto min_s = std::numeric_limits<time_t>::min();
    struct ns_case {
        const char* name;
        timespec ts;
        std::int64_t ns;
    };
    // The limit is 9223372036854775807 ns, so 9223372036 s plus 854775807 ns fits exactly and one
    // more nanosecond is clamped. At the other end, -9223372037 s plus 145224191 ns is
    // -9223372036854775809, one below the minimum, and is clamped as well. The nanosecond part is
    // added, so -1 s plus 500000000 ns is half a second before zero.
    const std::vector<ns_case> cases = {
        {"ordinary", {2, 5}, 2000000005},
        {"negative", {-1, 500000000}, -500000000},
        {"last representable", {9223372036, 854775807}, max_ns},
        {"one past the last", {9223372036, 854775808}, max_ns},
        {"largest seconds", {max_s, 999999999}, max_ns},
        {"smallest seconds", {min_s, 0}, min_ns},
        {"first below the smallest", {-9223372037, 145224191}, min_ns},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vantle::detail::platform_duration(c.ts).get_ns(), c.ns);
        EXPECT_EQ(vantle::detail::mono_platform_timepoint(c.ts).get_ns(), c.ns);
    }
    const vantle::detail::mono_platform_timepoint far(timespec{max_s, 0});
    EXPECT_TRUE(vantle::detail::mono_platform_timepoint::now() < far);
    // The far point already sits at the maximum, so adding an hour has to saturate too; wrapping
    // round would make it negative and earlier than now.
    EXPECT_TRUE(vantle::detail::mono_platform_timepoint::now() <
                far + vantle::detail::platform_duration(std::chrono::hours(1)));
    // A duration far in the past is not a sleep.
    const auto t0 = std::chrono::steady_clock::now();
    vantle::this_thread::no_interruption_point::hidden::sleep_for_internal(
        vantle::detail::platform_duration(timespec{min_s, 0}));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
}

TEST(ThisThread, ProcessorCounts) {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    EXPECT_EQ(vantle::thread::hardware_concurrency(), static_cast<unsigned>(online));
    // Only a lower bound, since the number of physical cores may be smaller than the number of
    // logical processors.
    EXPECT_GE(vantle::thread::physical_concurrency(), 1u);
}

TEST(SharedPtr, WeakReferencesAndSharedFromThis) {
    struct node : vantle::enable_shared_from_this<node> {};
    vantle::weak_ptr<node> weak;
    {
        vantle::shared_ptr<node> p(new node);
        weak = p;
        EXPECT_EQ(p->shared_from_this(), p);
        // The temporaries from shared_from_this and the comparison are gone again, and the weak
        // reference does not count.
        EXPECT_EQ(p.use_count(), 1);
        EXPECT_EQ(weak.lock(), p);
    }
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(weak.lock());
    try {
        // Construction from an expired weak reference throws, where lock() returns an empty
        // pointer.
        vantle::shared_ptr<node> revived(weak);
        FAIL();
    } catch (const vantle::bad_weak_ptr& e) {
        EXPECT_STREQ(e.what(), "tr1::bad_weak_ptr");
    }
    // Not owned by a shared pointer, so there is no count that shared_from_this could join.
    node unowned;
    EXPECT_THROW(unowned.shared_from_this(), vantle::bad_weak_ptr);
}

// Four threads take and drop two references in each of 2000 rounds, 16000 in all. One lost update
// would leave a count other than 1 or free the object too early. The threads only read p and w
// themselves; the shared part is the count.
TEST(SharedPtr, CountsStayExactUnderConcurrentCopies) {
    vantle::shared_ptr<int> p(new int(1));
    vantle::weak_ptr<int> w = p;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            for (int j = 0; j < 2000; ++j) {
                vantle::shared_ptr<int> copy = p;
                vantle::shared_ptr<int> locked = w.lock();
                EXPECT_TRUE(locked);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(p.use_count(), 1);
}

}  // namespace
