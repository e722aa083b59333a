// Clocks over the process's CPU times as reported by times(): elapsed real
// time, user time, system time, and all three from one reading.
#ifndef VANTLE_CHRONO_PROCESS_CPU_CLOCKS_HPP
#define VANTLE_CHRONO_PROCESS_CPU_CLOCKS_HPP

#include <vantle/chrono/config.hpp>
#include <vantle/chrono/system_clocks.hpp>
#include <vantle/system/error_code.hpp>

#include <chrono>
#include <cstdint>
#include <limits>
#include <ostream>
#include <type_traits>

namespace vantle {
namespace chrono {

// Measures the real, user and system time of the process, through one clock per count or a
// combined clock. The single clocks use plain nanosecond durations; the combined one uses
// process_times as its representation, so std::chrono arithmetic acts on three counts at once.
// Each clock has its own time_point type, so time points of different clocks cannot be subtracted,
// while the single clocks' durations mix freely. Counts that must belong together come from one
// combined reading, since time passes between separate calls.
class VANTLE_CHRONO_DECL process_real_cpu_clock {
public:
    using duration = nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<process_real_cpu_clock, duration>;
    static constexpr bool is_steady = true;

    // A failed reading gives count 0.
    static time_point now() noexcept;
    // Not noexcept, unlike the overload without an argument: callers must allow for an exception.
    static time_point now(system::error_code& ec);
};

// Threads add up: two busy threads can gain about two seconds of user time in one real second, so
// a difference here is no measure of elapsed time.
class VANTLE_CHRONO_DECL process_user_cpu_clock {
public:
    using duration = nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<process_user_cpu_clock, duration>;
    static constexpr bool is_steady = true;

    static time_point now() noexcept;
    static time_point now(system::error_code& ec);
};

// Grows only while the kernel works for the process, so it stands still while every thread sleeps.
class VANTLE_CHRONO_DECL process_system_cpu_clock {
public:
    using duration = nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<process_system_cpu_clock, duration>;
    static constexpr bool is_steady = true;

    static time_point now() noexcept;
    static time_point now(system::error_code& ec);
};

// Real, user and system counts taken together; the representation of
// process_cpu_clock's durations. Arithmetic is component-wise; ordering is by
// real time first, so time points order chronologically.
template <class Rep>
struct process_times {
    Rep real;
    Rep user;
    Rep system;

    // Zeroes the counts even in a default-initialized duration, where a plain integer count would
    // be left indeterminate.
    constexpr process_times() : real(0), user(0), system(0) {}
    // Spreads one number over all three counts. duration_cast relies on this: it casts its
    // conversion factor to the common representation, so 1000 becomes {1000;1000;1000} and the
    // component-wise product scales each count alike. Being explicit, it keeps a bare number from
    // silently turning into three counts.
    constexpr explicit process_times(Rep all) : real(all), user(all), system(all) {}
    constexpr process_times(Rep r, Rep u, Rep s) : real(r), user(u), system(s) {}
    // Explicit because the count type may narrow; duration_cast still gets through, as it uses
    // static_cast.
    template <class Rep2>
    constexpr explicit process_times(const process_times<Rep2>& o)
        : real(static_cast<Rep>(o.real)), user(static_cast<Rep>(o.user)), system(static_cast<Rep>(o.system)) {}

    constexpr process_times operator+() const { return *this; }
    constexpr process_times operator-() const { return process_times(-real, -user, -system); }

    // Adding an object to itself works, since each step reads only the count it changes. Signed
    // counts must stay in range; nothing here checks for overflow.
    constexpr process_times& operator+=(const process_times& o) {
        real += o.real;
        user += o.user;
        system += o.system;
        return *this;
    }
    constexpr process_times& operator-=(const process_times& o) {
        real -= o.real;
        user -= o.user;
        system -= o.system;
        return *this;
    }
    constexpr process_times& operator*=(const process_times& o) {
        real *= o.real;
        user *= o.user;
        system *= o.system;
        return *this;
    }
    // f is a copy, so passing one of this object's own counts still scales all three by the same
    // number.
    constexpr process_times& operator*=(Rep f) {
        real *= f;
        user *= f;
        system *= f;
        return *this;
    }
    // With integer counts every component of o must be nonzero, and quotients truncate toward
    // zero: {10;9;8} / {5;3;3} gives {2;3;2}.
    constexpr process_times& operator/=(const process_times& o) {
        real /= o.real;
        user /= o.user;
        system /= o.system;
        return *this;
    }
    constexpr process_times& operator/=(Rep f) {
        real /= f;
        user /= f;
        system /= f;
        return *this;
    }
    // Integer-valued durations need % (std::chrono::duration::operator%=).
    constexpr process_times& operator%=(const process_times& o) {
        real %= o.real;
        user %= o.user;
        system %= o.system;
        return *this;
    }
    // {10;9;8} % 4 leaves {2;1;0}; an integer f must not be 0.
    constexpr process_times& operator%=(Rep f) {
        real %= f;
        user %= f;
        system %= f;
        return *this;
    }
    // std::chrono::duration increments and decrements its count.
    constexpr process_times& operator++() { return *this += process_times(1); }
    // Returns the counts from before the step: {4;2;1} is returned while the object becomes
    // {5;3;2}.
    constexpr process_times operator++(int) {
        process_times t = *this;
        ++*this;
        return t;
    }
    constexpr process_times& operator--() { return *this -= process_times(1); }
    constexpr process_times operator--(int) {
        process_times t = *this;
        --*this;
        return t;
    }

    // The left operand is taken by value and serves as the working copy, so the compound operators
    // hold the only arithmetic.
    friend constexpr process_times operator+(process_times a, const process_times& b) { return a += b; }
    friend constexpr process_times operator-(process_times a, const process_times& b) { return a -= b; }
    friend constexpr process_times operator*(process_times a, const process_times& b) { return a *= b; }
    friend constexpr process_times operator*(process_times a, Rep f) { return a *= f; }
    friend constexpr process_times operator/(process_times a, const process_times& b) { return a /= b; }
    friend constexpr process_times operator/(process_times a, Rep f) { return a /= f; }

    friend constexpr bool operator==(const process_times& a, const process_times& b) {
        return a.real == b.real && a.user == b.user && a.system == b.system;
    }
    friend constexpr bool operator!=(const process_times& a, const process_times& b) { return !(a == b); }
    // User time decides only when real times tie, and system time only when both tie: {5;9;9} <
    // {6;0;0}, and {5;2;7} < {5;3;0}. The other orderings derive from this one, so a change here
    // changes them too.
    friend constexpr bool operator<(const process_times& a, const process_times& b) {
        if (a.real != b.real)
            return a.real < b.real;
        if (a.user != b.user)
            return a.user < b.user;
        return a.system < b.system;
    }
    friend constexpr bool operator>(const process_times& a, const process_times& b) { return b < a; }
    friend constexpr bool operator<=(const process_times& a, const process_times& b) { return !(b < a); }
    friend constexpr bool operator>=(const process_times& a, const process_times& b) { return !(a < b); }

    template <class Char, class Traits>
    friend std::basic_ostream<Char, Traits>& operator<<(std::basic_ostream<Char, Traits>& os, const process_times& t) {
        // Prints as {real;user;system}. A field width set on the stream pads only the opening
        // brace, because the first insertion resets it.
        return os << '{' << t.real << ';' << t.user << ';' << t.system << '}';
    }
};

}  // namespace chrono
}  // namespace vantle

namespace std {

// Process times combine with each other and with a scalar count component-wise,
// so durations of process times convert between periods (duration_cast) and
// compare across periods.
template <class Rep1, class Rep2>
struct common_type<vantle::chrono::process_times<Rep1>, vantle::chrono::process_times<Rep2>> {
    using type = vantle::chrono::process_times<typename common_type<Rep1, Rep2>::type>;
};
template <class Rep1, class Rep2>
struct common_type<vantle::chrono::process_times<Rep1>, Rep2> {
    using type = vantle::chrono::process_times<typename common_type<Rep1, Rep2>::type>;
};
// The mirror of the specialization above: common_type does not swap its arguments, so each order
// needs its own.
template <class Rep1, class Rep2>
struct common_type<Rep1, vantle::chrono::process_times<Rep2>> {
    using type = vantle::chrono::process_times<typename common_type<Rep1, Rep2>::type>;
};

namespace chrono {

// A process_times duration's zero, min and max apply to all three counts
// (the primary template would take numeric_limits of the class, which is 0).
template <class Rep>
struct duration_values<vantle::chrono::process_times<Rep>> {
    using times = vantle::chrono::process_times<Rep>;
    static constexpr times zero() { return times(Rep(0)); }
    static constexpr times max() { return times(duration_values<Rep>::max()); }
    // For a floating-point Rep this is the lowest negative value, not the smallest positive one.
    static constexpr times min() { return times(duration_values<Rep>::min()); }
};

}  // namespace chrono
}  // namespace std

namespace vantle {
namespace chrono {

// Stands after the std specializations because they must be declared before a duration over
// process_times first uses them. Subtracting readings {100;40;10} and {350;90;30} gives
// {250;50;20}: 70 ns of CPU time in 250 ns of real time.
class VANTLE_CHRONO_DECL process_cpu_clock {
public:
    using times = process_times<std::int64_t>;
    using duration = std::chrono::duration<times, std::nano>;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<process_cpu_clock, duration>;
    static constexpr bool is_steady = true;

    // A failed reading gives all three counts 0.
    static time_point now() noexcept;
    static time_point now(system::error_code& ec);
};

}  // namespace chrono
}  // namespace vantle

#endif
