// The clocks: time_t conversions, tick arithmetic, error-code handling, and the
// readings checked against the kernel's own accounting.
#include <vantle/chrono.hpp>

#include "chrono/src/clock_error.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using vantle::chrono::nanoseconds;
namespace vc = vantle::chrono;
namespace vs = vantle::system;

TEST(SystemClock, TimeTConversions) {
    struct row {
        std::int64_t count;
        std::time_t seconds;
    };
    // Division truncates toward zero, also for times before the epoch.
    const std::vector<row> to = {
        {0, 0},
        {-1500000000, -1},
        {1999999999, 1},
        {-999999999, 0},
        {1000000000, 1},
        {-1000000000, -1},
        {INT64_MAX, INT64_MAX / 1000000000},
    };
    for (const row& r : to) {
        SCOPED_TRACE(r.count);
        EXPECT_EQ(vc::system_clock::to_time_t(vc::system_clock::time_point(nanoseconds(r.count))), r.seconds);
    }
    const std::vector<row> from = {
        {1000000000, 1},
        {-1000000000, -1},
        {0, 0},
        {4102444800000000000, 4102444800},
        {9223372036000000000, 9223372036},
        // The first second whose count does not fit wraps around.
        {INT64_MIN + 145224192, 9223372037},
    };
    for (const row& r : from) {
        SCOPED_TRACE(r.seconds);
        EXPECT_EQ(vc::system_clock::from_time_t(r.seconds).time_since_epoch().count(), r.count);
    }
}

TEST(SystemClock, AgreesWithTime) {
    std::time_t before = std::time(nullptr);
    std::time_t now = vc::system_clock::to_time_t(vc::system_clock::now());
    std::time_t after = std::time(nullptr);
    // time() may lag clock_gettime's second by a little on some kernels.
    EXPECT_GE(now + 1, before);
    EXPECT_LE(now, after + 1);
}

TEST(ProcessTicks, Conversion) {
    struct row {
        long rate;
        std::int64_t length;
    };
    const std::vector<row> lengths = {{100, 10000000}, {1000, 1000000}, {1, 1000000000}, {1000000000, 1},
                                      {3, 333333333},  {0, 0},          {-1, 0},         {1000000001, 0}};
    for (const row& r : lengths) {
        SCOPED_TRACE(r.rate);
        EXPECT_EQ(vc::detail::tick_length(r.rate), r.length);
    }
    struct tick_row {
        std::int64_t ticks;
        long rate;
        std::int64_t ns;
    };
    const std::vector<tick_row> ticks = {
        {250, 100, 2500000000},
        // Past 2^31 and 2^32 ticks: a 32-bit tick count would wrap here (at
        // 1000 ticks a second, after 24.8 and 49.7 days).
        {2147483648LL, 1000, 2147483648000000LL},
        {4294967297LL, 1000, 4294967297000000LL},
        {5000000000LL, 100, 50000000000000000LL},
    };
    for (const tick_row& r : ticks) {
        SCOPED_TRACE(r.ticks);
        EXPECT_EQ(vc::detail::ticks_to_nanoseconds(r.ticks, vc::detail::tick_length(r.rate)), r.ns);
    }
}

// Every clock's two forms, reduced to counts so one table covers them all.
struct clock_case {
    const char* name;
    std::function<std::int64_t()> plain;
    std::function<std::int64_t(vs::error_code&)> with_code;
};

std::vector<clock_case> all_clocks() {
    return {
        {"system_clock", [] { return vc::system_clock::now().time_since_epoch().count(); },
         [](vs::error_code& ec) { return vc::system_clock::now(ec).time_since_epoch().count(); }},
        {"steady_clock", [] { return vc::steady_clock::now().time_since_epoch().count(); },
         [](vs::error_code& ec) { return vc::steady_clock::now(ec).time_since_epoch().count(); }},
        {"thread_clock", [] { return vc::thread_clock::now().time_since_epoch().count(); },
         [](vs::error_code& ec) { return vc::thread_clock::now(ec).time_since_epoch().count(); }},
        {"process_real_cpu_clock", [] { return vc::process_real_cpu_clock::now().time_since_epoch().count(); },
         [](vs::error_code& ec) { return vc::process_real_cpu_clock::now(ec).time_since_epoch().count(); }},
        {"process_user_cpu_clock", [] { return vc::process_user_cpu_clock::now().time_since_epoch().count(); },
         [](vs::error_code& ec) { return vc::process_user_cpu_clock::now(ec).time_since_epoch().count(); }},
        {"process_system_cpu_clock", [] { return vc::process_system_cpu_clock::now().time_since_epoch().count(); },
         [](vs::error_code& ec) { return vc::process_system_cpu_clock::now(ec).time_since_epoch().count(); }},
        {"process_cpu_clock (real)", [] { return vc::process_cpu_clock::now().time_since_epoch().count().real; },
         [](vs::error_code& ec) { return vc::process_cpu_clock::now(ec).time_since_epoch().count().real; }},
    };
}

void burn_cpu(std::int64_t ns) {
    auto start = vc::thread_clock::now();
    volatile std::uint64_t x = 1;
    while ((vc::thread_clock::now() - start).count() < ns)
        for (int i = 0; i < 1000; ++i)
            x = x * 6364136223846793005ULL + 1;
}

TEST(Clocks, SuccessClearsAnEarlierError) {
    for (const clock_case& c : all_clocks()) {
        SCOPED_TRACE(c.name);
        vs::error_code ec(EIO, vs::system_category());
        std::int64_t count = c.with_code(ec);
        EXPECT_FALSE(ec) << ec.message();
        EXPECT_GE(count, 0);
        // The sentinel is never written to; a successful reading just returns.
        EXPECT_GE(c.with_code(vs::throw_sentinel), 0);
    }
}

TEST(Clocks, ReadingsNeverDecrease) {
    for (const clock_case& c : all_clocks()) {
        if (std::string(c.name) == "system_clock")
            continue;  // the wall clock may be set back
        SCOPED_TRACE(c.name);
        std::int64_t last = c.plain();
        for (int i = 0; i < 2000; ++i) {
            std::int64_t now = i % 2 ? c.plain() : [&] {
                vs::error_code ec;
                return c.with_code(ec);
            }();
            ASSERT_GE(now, last);
            last = now;
        }
    }
}

TEST(Clocks, ClockTraits) {
    static_assert(!vc::system_clock::is_steady, "the wall clock may be set");
    static_assert(vc::steady_clock::is_steady, "");
    static_assert(std::is_same<vc::steady_clock::rep, std::int64_t>::value, "");
    static_assert(std::is_same<vc::thread_clock::period, std::nano>::value, "");
    // std::chrono arithmetic on the time points.
    auto a = vc::steady_clock::now();
    auto b = a + std::chrono::milliseconds(3);
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::microseconds>(b - a).count(), 3000);
    EXPECT_EQ((b - std::chrono::seconds(1)).time_since_epoch().count(), a.time_since_epoch().count() - 997000000);
}

// utime, stime, cutime, cstime of the process, in ticks (fields 14 to 17).
std::vector<std::int64_t> proc_times() {
    std::ifstream in("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name may hold spaces; fields are counted after its ')'.
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::vector<std::string> fields;
    for (std::string f; rest >> f;)
        fields.push_back(f);
    // rest starts at field 3 (state).
    return {std::stoll(fields[11]), std::stoll(fields[12]), std::stoll(fields[13]), std::stoll(fields[14])};
}

TEST(ProcessClocks, AgreeWithProcSelfStat) {
    const std::int64_t tick = vc::detail::tick_length(::sysconf(_SC_CLK_TCK));
    ASSERT_GT(tick, 0);
    // User time is sampled per tick, so burn until at least one tick has been
    // charged to user mode (bounded: a loaded machine may need a few rounds).
    burn_cpu(30000000);
    for (int round = 0; round < 200 && proc_times()[0] == 0; ++round)
        burn_cpu(10000000);
    std::vector<std::int64_t> before = proc_times();
    std::int64_t user = vc::process_user_cpu_clock::now().time_since_epoch().count();
    std::int64_t sys = vc::process_system_cpu_clock::now().time_since_epoch().count();
    vc::process_cpu_clock::times all = vc::process_cpu_clock::now().time_since_epoch().count();
    std::vector<std::int64_t> after = proc_times();

    EXPECT_GT(user, 0);
    EXPECT_GE(user, (before[0] + before[2]) * tick);
    EXPECT_LE(user, (after[0] + after[2]) * tick);
    EXPECT_GE(sys, (before[1] + before[3]) * tick);
    EXPECT_LE(sys, (after[1] + after[3]) * tick);
    EXPECT_GE(all.user, user);
    EXPECT_LE(all.user, (after[0] + after[2]) * tick);
    EXPECT_GE(all.system, sys);
    EXPECT_LE(all.system, (after[1] + after[3]) * tick);
}

TEST(ProcessClocks, RealTimeFollowsTheSteadyClock) {
    const std::int64_t tick = vc::detail::tick_length(::sysconf(_SC_CLK_TCK));
    // Each elapsed-time reading is bracketed by steady readings, so being
    // preempted between two calls widens the bounds instead of failing.
    auto before0 = vc::steady_clock::now();
    auto real0 = vc::process_real_cpu_clock::now();
    auto after0 = vc::steady_clock::now();
    ::usleep(30000);
    auto before1 = vc::steady_clock::now();
    auto real1 = vc::process_real_cpu_clock::now();
    auto after1 = vc::steady_clock::now();
    std::int64_t real = (real1 - real0).count();
    // Tick granularity: each reading may be off by up to one tick.
    EXPECT_GE(real, (before1 - after0).count() - 2 * tick);
    EXPECT_LE(real, (after1 - before0).count() + 2 * tick);
    EXPECT_GT(real, 0);
    EXPECT_EQ(real % tick, 0);
}

TEST(ProcessClocks, ThreadClockCountsOnlyThisThread) {
    auto t0 = vc::thread_clock::now();
    auto s0 = vc::steady_clock::now();
    ::usleep(20000);  // sleeping uses no CPU
    auto t1 = vc::thread_clock::now();
    auto s1 = vc::steady_clock::now();
    EXPECT_LT((t1 - t0).count(), (s1 - s0).count() / 2);
}

TEST(ProcessTimes, Arithmetic) {
    using times = vc::process_cpu_clock::times;
    using duration = vc::process_cpu_clock::duration;
    times a(10, 20, 30), b(1, 2, 3);
    EXPECT_EQ(a + b, times(11, 22, 33));
    EXPECT_EQ(a - b, times(9, 18, 27));
    EXPECT_EQ(a * 2, times(20, 40, 60));
    EXPECT_EQ(a / b, times(10, 10, 10));
    EXPECT_EQ(-b, times(-1, -2, -3));
    EXPECT_TRUE(b < a);
    EXPECT_TRUE(times(1, 5, 5) < times(2, 0, 0));  // real time decides first
    EXPECT_FALSE(a != times(10, 20, 30));

    EXPECT_EQ(duration::zero().count(), times(0, 0, 0));
    EXPECT_EQ(duration::max().count(), times(INT64_MAX));
    EXPECT_EQ(duration::min().count(), times(INT64_MIN));

    vc::process_cpu_clock::time_point p{duration(a)}, q{duration(b)};
    EXPECT_EQ((p - q).count(), times(9, 18, 27));
    EXPECT_EQ((q + duration(b)).time_since_epoch().count(), times(2, 4, 6));

    // Durations of process times change period like any other duration.
    using micro = std::chrono::duration<times, std::micro>;
    EXPECT_EQ(std::chrono::duration_cast<micro>(duration(times(1500000, 2999, -4000))).count(), times(1500, 2, -4));
    EXPECT_EQ(std::chrono::duration_cast<duration>(micro(times(3, 2, 1))).count(), times(3000, 2000, 1000));
    EXPECT_TRUE(micro(times(1, 1, 1)) == duration(times(1000, 1000, 1000)));
    EXPECT_TRUE(micro(times(1, 0, 0)) > duration(times(999, 5000, 5000)));

    std::ostringstream os;
    os << a;
    EXPECT_EQ(os.str(), "{10;20;30}");
}

TEST(ClockErrors, FailedReadingReports) {
    struct row {
        int saved_errno;
        int reported;
    };
    // A call that failed without setting errno still yields a failed code.
    const std::vector<row> rows = {{EINVAL, EINVAL}, {EFAULT, EFAULT}, {0, EINVAL}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.saved_errno);
        vs::error_code ec;
        vc::detail::report_error(ec, r.saved_errno, "chrono::process_clock", "now", "clock.cpp", 1);
        EXPECT_TRUE(ec.failed());
        EXPECT_EQ(ec.value(), r.reported);
        EXPECT_EQ(ec, vs::error_code(r.reported, vs::system_category()));

        vs::error_code expected(r.reported, vs::system_category());
        try {
            vc::detail::report_error(vs::throw_sentinel, r.saved_errno, "chrono::process_clock", "now", "clock.cpp", 7);
            ADD_FAILURE() << "no exception";
        } catch (const vs::system_error& e) {
            EXPECT_EQ(e.code(), expected);
            EXPECT_EQ(std::string(e.what()), "chrono::process_clock: " + expected.what());
            // Raised through the wrapper, so the location is attached.
            EXPECT_NE(dynamic_cast<const vantle::exception*>(&e), nullptr);
        }
    }
}

}  // namespace
