// The clocks' failure paths and tick conversion as the library runs them: this
// executable stands in for clock_gettime, times and sysconf (the library's
// calls bind to these definitions), passing through to the system unless a
// test arms a failure or a fixed reading.
#include <vantle/chrono.hpp>

#include <vantle/exception/exception.hpp>
#include <vantle/system/system_error.hpp>

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <sys/times.h>
#include <time.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

extern "C" long int __sysconf(int name) noexcept;

namespace {

// What the stand-ins do; all off by default.
struct fake_state {
    bool clock_fails = false;
    clockid_t clock_id = 0;
    int clock_errno = 0;

    bool times_fixed = false;
    clock_t times_result = 0;
    ::tms times_values{};
    int times_errno = 0;

    bool rate_fixed = false;
    long rate = 0;
};
fake_state g_fake;

}  // namespace

extern "C" __attribute__((visibility("default"))) int clock_gettime(clockid_t id, struct timespec* ts) noexcept {
    if (g_fake.clock_fails && g_fake.clock_id == id) {
        errno = g_fake.clock_errno;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_clock_gettime, id, ts));
}

extern "C" __attribute__((visibility("default"))) clock_t times(struct tms* buffer) noexcept {
    if (g_fake.times_fixed) {
        if (g_fake.times_result == static_cast<clock_t>(-1))
            errno = g_fake.times_errno;
        else
            *buffer = g_fake.times_values;
        return g_fake.times_result;
    }
    return static_cast<clock_t>(::syscall(SYS_times, buffer));
}

extern "C" __attribute__((visibility("default"))) long int sysconf(int name) noexcept {
    if (g_fake.rate_fixed && name == _SC_CLK_TCK)
        return g_fake.rate;
    return __sysconf(name);
}

namespace {

namespace vc = vantle::chrono;
namespace vs = vantle::system;

// Restores the pass-through whatever a test armed.
class ClockFailures : public ::testing::Test {
protected:
    void TearDown() override { g_fake = fake_state(); }
};

// One clock reduced to counts; process_cpu_clock gives its three counts.
struct clock_form {
    const char* prefix;
    std::function<std::vector<std::int64_t>()> plain;
    std::function<std::vector<std::int64_t>(vs::error_code&)> with_code;
};

template <class Clock>
clock_form single(const char* prefix) {
    return {prefix, [] { return std::vector<std::int64_t>{Clock::now().time_since_epoch().count()}; },
            [](vs::error_code& ec) { return std::vector<std::int64_t>{Clock::now(ec).time_since_epoch().count()}; }};
}

clock_form combined() {
    auto counts = [](vc::process_cpu_clock::time_point t) {
        vc::process_cpu_clock::times c = t.time_since_epoch().count();
        return std::vector<std::int64_t>{c.real, c.user, c.system};
    };
    return {"chrono::process_clock", [counts] { return counts(vc::process_cpu_clock::now()); },
            [counts](vs::error_code& ec) { return counts(vc::process_cpu_clock::now(ec)); }};
}

// A failed reading: the code is stored and the counts are 0; with the
// sentinel, system_error with the clock's prefix is raised through the wrapper.
void expect_failure(const clock_form& c, int ev) {
    const vs::error_code expected(ev, vs::system_category());
    vs::error_code ec;
    for (std::int64_t count : c.with_code(ec)) {
        EXPECT_EQ(count, 0);
    }
    EXPECT_EQ(ec, expected);
    try {
        c.with_code(vs::throw_sentinel);
        ADD_FAILURE() << "no exception";
    } catch (const vs::system_error& e) {
        EXPECT_EQ(e.code(), expected);
        EXPECT_EQ(std::string(e.what()), std::string(c.prefix) + ": " + expected.what());
        const vantle::exception* located = dynamic_cast<const vantle::exception*>(&e);
        ASSERT_NE(located, nullptr) << "not raised through the wrapper";
        // The location is the clock's own, not that of a shared helper header.
        EXPECT_STREQ(located->throw_function(), "now");
        const std::string file = located->throw_file() ? located->throw_file() : "";
        EXPECT_EQ(file.substr(file.size() < 4 ? 0 : file.size() - 4), ".cpp") << file;
        EXPECT_GT(located->throw_line(), 0);
    }
    // The form that reports nothing gives count 0 as well.
    for (std::int64_t count : c.plain()) {
        EXPECT_EQ(count, 0);
    }
}

TEST_F(ClockFailures, ClockGettimeFailureNamesTheClock) {
    struct row {
        clockid_t id;
        clock_form clock;
    };
    const std::vector<row> rows = {
        {CLOCK_REALTIME, single<vc::system_clock>("chrono::system_clock")},
        {CLOCK_MONOTONIC, single<vc::steady_clock>("chrono::steady_clock")},
        {CLOCK_THREAD_CPUTIME_ID, single<vc::thread_clock>("chrono::thread_clock")},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.clock.prefix);
        g_fake.clock_fails = true;
        g_fake.clock_id = r.id;
        g_fake.clock_errno = EOVERFLOW;
        expect_failure(r.clock, EOVERFLOW);
        g_fake.clock_fails = false;
        vs::error_code ec(EIO, vs::system_category());
        EXPECT_GT(r.clock.with_code(ec)[0], 0);
        EXPECT_FALSE(ec);
    }
}

std::vector<clock_form> times_clocks() {
    return {single<vc::process_real_cpu_clock>("chrono::process_real_cpu_clock"),
            single<vc::process_user_cpu_clock>("chrono::process_user_cpu_clock"),
            single<vc::process_system_cpu_clock>("chrono::process_system_cpu_clock"), combined()};
}

TEST_F(ClockFailures, TimesFailureNamesTheClock) {
    for (const clock_form& c : times_clocks()) {
        SCOPED_TRACE(c.prefix);
        g_fake.times_fixed = true;
        g_fake.times_result = static_cast<clock_t>(-1);
        g_fake.times_errno = EFAULT;
        expect_failure(c, EFAULT);
    }
}

TEST_F(ClockFailures, UnusableTickRateIsAFailure) {
    // sysconf leaves errno 0 here; the reading must still report an error.
    const long rates[] = {0, -1, 1000000001};
    for (long rate : rates)
        for (const clock_form& c : times_clocks()) {
            SCOPED_TRACE(std::string(c.prefix) + " at " + std::to_string(rate) + " ticks a second");
            g_fake.rate_fixed = true;
            g_fake.rate = rate;
            expect_failure(c, EINVAL);
        }
}

TEST_F(ClockFailures, TicksBecomeNanoseconds) {
    struct row {
        long rate;
        clock_t elapsed;
        ::tms values;                        // utime, stime, cutime, cstime
        std::vector<std::int64_t> expected;  // real, user, system
    };
    const std::vector<row> rows = {
        {100, 250, {3, 5, 4, 6}, {2500000000, 70000000, 110000000}},
        {1000000000, 7, {1, 2, 3, 4}, {7, 4, 6}},
        {3, 3, {1, 0, 0, 1}, {999999999, 333333333, 333333333}},
        // Ticks beyond 32 bits (49.7 days at 1000 a second), also in the sums.
        {1000, 4294967297, {2147483647, 0, 2147483647, 0}, {4294967297000000, 4294967294000000, 0}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.elapsed) + " ticks at " + std::to_string(r.rate));
        g_fake.times_fixed = true;
        g_fake.times_result = r.elapsed;
        g_fake.times_values = r.values;
        g_fake.rate_fixed = true;
        g_fake.rate = r.rate;
        const std::vector<clock_form> clocks = times_clocks();
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(clocks[i].prefix);
            EXPECT_EQ(clocks[i].plain()[0], r.expected[i]);
            vs::error_code ec(EIO, vs::system_category());
            EXPECT_EQ(clocks[i].with_code(ec)[0], r.expected[i]);
            EXPECT_FALSE(ec);
        }
        EXPECT_EQ(clocks[3].plain(), r.expected);
        vs::error_code ec(EIO, vs::system_category());
        EXPECT_EQ(clocks[3].with_code(ec), r.expected);
        EXPECT_FALSE(ec);
    }
}

}  // namespace
