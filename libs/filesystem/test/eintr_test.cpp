// The library's system calls, interposed. Retries: every other call fails
// with EINTR (a local disk seldom interrupts on its own) while a timer fires
// every few microseconds, and every operation must still give its usual
// result. Unknown entry types: the directory stream stops telling types, as
// some file systems do, and walks must still match find(1).
#include <vantle/filesystem/directory.hpp>
#include <vantle/filesystem/operations.hpp>
#include <vantle/filesystem/resolution.hpp>

#include "temp_tree.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/time.h>

#include <atomic>
#include <cstdarg>
#include <set>
#include <string>
#include <vector>

namespace fs = vantle::filesystem;
namespace sys = vantle::system;

namespace {

// Off by default, so the calls made while a fixture builds its tree reach the real functions; the
// test turns it on just around the operations it checks.
std::atomic<bool> g_inject{false};
std::atomic<bool> g_unknown_types{false};
std::atomic<long> g_injected{0};
// One flag per thread, so calls made by another thread cannot disturb the strict fail, pass, fail
// order that a retrying caller sees.
thread_local bool t_flip = false;

// Every other call while injecting fails as if a signal had arrived.
bool interrupt_now() {
    if (!g_inject.load(std::memory_order_relaxed))
        return false;
    // Flipped before it is tested: starting from false, the first call fails, the second passes
    // and the third fails. A caller that retries at once therefore gets through on its second try,
    // while one that gives up on EINTR is caught.
    t_flip = !t_flip;
    if (!t_flip)
        return false;
    g_injected.fetch_add(1, std::memory_order_relaxed);
    errno = EINTR;
    return true;
}

template <class F>
F real(const char* name) {
    // RTLD_NEXT searches the objects after this one, which finds the C library's function. An
    // ordinary lookup could find the wrapper in this file, which would then call itself without
    // end.
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int open(const char* p, int flags, ...) {
    ::mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list ap;
        va_start(ap, flags);
        mode = static_cast<::mode_t>(va_arg(ap, int));
        va_end(ap);
    }
    // The failure comes before the real call, so a simulated interruption leaves no descriptor
    // open and no file created, and the retry starts from an unchanged state.
    if (interrupt_now())
        return -1;
    static auto fn = real<int (*)(const char*, int, ...)>("open");
    // The mode goes along in either case; it is 0 when the caller gave none, and the real function
    // ignores it when it creates nothing.
    return fn(p, flags, mode);
}

int openat(int dirfd, const char* p, int flags, ...) {
    ::mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list ap;
        va_start(ap, flags);
        mode = static_cast<::mode_t>(va_arg(ap, int));
        va_end(ap);
    }
    if (interrupt_now())
        return -1;
    static auto fn = real<int (*)(int, const char*, int, ...)>("openat");
    return fn(dirfd, p, flags, mode);
}

int fstatat(int dirfd, const char* __restrict p, struct stat* __restrict st, int flags) {
    if (interrupt_now())
        return -1;
    static auto fn = real<int (*)(int, const char*, struct stat*, int)>("fstatat");
    return fn(dirfd, p, st, flags);
}

int fstat(int fd, struct stat* st) {
    if (interrupt_now())
        return -1;
    static auto fn = real<int (*)(int, struct stat*)>("fstat");
    return fn(fd, st);
}

ssize_t readlink(const char* __restrict p, char* __restrict buf, size_t size) {
    if (interrupt_now())
        return -1;
    static auto fn = real<ssize_t (*)(const char*, char*, size_t)>("readlink");
    return fn(p, buf, size);
}

// Changes the type in the entry that the real readdir returned, so the caller sees the true name
// with no hint of its kind and has to ask the system for it. A null result, at the end of the
// stream or on error, is passed on untouched.
struct dirent* readdir(DIR* d) {
    static auto fn = real<struct dirent* (*)(DIR*)>("readdir");
    struct dirent* e = fn(d);
    if (e && g_unknown_types.load(std::memory_order_relaxed))
        e->d_type = DT_UNKNOWN;
    return e;
}

}  // extern "C"

namespace {

// Does nothing, yet has to exist: the default action of SIGALRM ends the process, and an ignored
// signal would not interrupt a call.
void on_alarm(int) {}

class Interrupted : public temp_tree::TempTree {
protected:
    void SetUp() override {
        TempTree::SetUp();
        dir("t");
        file("t/f", "hello");
        dir("t/d");
        file("t/d/g");
        dir("t/empty");
        file("t/empty_file");
        link("d", "t/l");
        dir("t/dots");
        // The name begins like the parent entry ".." but is an ordinary file, so t/dots must not
        // count as empty.
        file("t/dots/..a");
    }

    // A SIGALRM every 20 microseconds, its handler installed without
    // SA_RESTART so that slow calls do see EINTR.
    void start_storm() {
        struct sigaction sa {};
        sa.sa_handler = on_alarm;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;
        ASSERT_EQ(::sigaction(SIGALRM, &sa, &old_), 0);
        struct itimerval tv {};
        // Both fields are needed: the first value arms the timer, and the interval makes it fire
        // again. With a zero interval there would be a single signal.
        tv.it_interval.tv_usec = 20;
        tv.it_value.tv_usec = 20;
        ASSERT_EQ(::setitimer(ITIMER_REAL, &tv, nullptr), 0);
    }
    // The zeroed timer value disarms the timer before the old handler comes back. In the opposite
    // order a late tick could meet the default action and end the process.
    void stop_storm() {
        struct itimerval tv {};
        ::setitimer(ITIMER_REAL, &tv, nullptr);
        ::sigaction(SIGALRM, &old_, nullptr);
    }

    // Every operation once; "" when each gave its usual result.
    std::string run_operations() {
        std::string bad;
        sys::error_code ec;
        const std::string t = at("t");
        if (fs::status(t + "/f", ec).type() != fs::ft_regular || ec)
            bad += "status; ";
        if (fs::symlink_status(t + "/l", ec).type() != fs::ft_symlink || ec)
            bad += "symlink_status; ";
        if (fs::file_size(t + "/f", ec) != 5 || ec)
            bad += "file_size; ";
        if (!fs::is_empty(t + "/empty", ec) || ec)
            bad += "is_empty folder; ";
        if (fs::is_empty(t + "/dots", ec) || ec)
            bad += "is_empty ..a; ";
        if (!fs::is_empty(t + "/empty_file", ec) || ec)
            bad += "is_empty file; ";
        if (fs::read_symlink(t + "/l", ec).native() != "d" || ec)
            bad += "read_symlink; ";
        // The link t/l holds "d", so t/l/g has to come out as t/d/g. The comparison relies on the
        // path of the temporary tree having no links of its own.
        if (fs::canonical(t + "/l/g", ec).native() != t + "/d/g" || ec)
            bad += "canonical: " + ec.message() + "; ";
        std::set<std::string> seen;
        for (fs::recursive_directory_iterator it(t, ec), end; !ec && it != end; it.increment(ec))
            seen.insert(it->path().native());
        // The eight are f, d, d/g, empty, empty_file, l, dots and dots/..a. A walk that went
        // through the link l would also report l/g and reach nine.
        if (ec || seen.size() != 8)
            bad += "recursive walk (" + std::to_string(seen.size()) + "): " + ec.message() + "; ";
        return bad;
    }

    struct sigaction old_ {};
};

TEST_F(Interrupted, EveryOperationRetries) {
    // A run without interruptions comes first, so a failure in the later rounds can be put down to
    // the injected errors and not to the tree.
    ASSERT_EQ(run_operations(), "");
    // Thirty rounds have to bring the count above 300, that is, more than ten injected failures a
    // round on average.
    g_injected = 0;
    start_storm();
    g_inject = true;
    std::string bad;
    for (int i = 0; i < 30 && bad.empty(); ++i)
        bad = run_operations();
    // Switched off before the checks and the teardown, whose own system calls are not meant to
    // meet made-up errors.
    g_inject = false;
    stop_storm();
    EXPECT_EQ(bad, "");
    // The calls did go through the interposed functions.
    EXPECT_GT(g_injected.load(), 300);
}

class UnknownTypes : public temp_tree::TempTree {
protected:
    void SetUp() override {
        TempTree::SetUp();
        g_unknown_types = true;
    }
    void TearDown() override {
        // Reset before the base class tears down, so its work sees the real entry types again.
        g_unknown_types = false;
        TempTree::TearDown();
    }

    // Gives the paths find prints for the tree, with -P or -L as the mode. The option -mindepth 1
    // leaves out t itself, which the iterator does not report either, and NUL separators keep
    // unusual names whole.
    std::set<std::string> find_set(const char* mode) {
        const std::vector<std::string> v = temp_tree::run_tool(
            std::string("find ") + mode + " " + temp_tree::shell_quote(at("t")) + " -mindepth 1 -print0 2>/dev/null");
        return std::set<std::string>(v.begin(), v.end());
    }
};

TEST_F(UnknownTypes, WalksMatchFind) {
    if (!temp_tree::tool_available("find"))
        GTEST_SKIP() << "find not installed";
    dir("t");
    file("t/f");
    dir("t/d");
    file("t/d/g");
    dir("t/d/e");
    file("t/d/e/h");
    fifo("t/p");
    link("d", "t/dir_link");
    link("f", "t/file_link");
    link("nowhere", "t/dangling");
    dir("o");
    file("o/x");
    // Leads out of t, so with links followed both sides must list t/d/out/x and, through dir_link,
    // t/dir_link/out/x as well. With links not followed, out and dir_link are plain leaves.
    link("../o", "t/d/out");

    sys::error_code ec;
    struct Case {
        const char* name;
        fs::directory_options opts;
        const char* mode;
    } cases[] = {
        {"links not followed", fs::directory_options::none, "-P"},
        {"links followed",
         fs::directory_options::follow_directory_symlink | fs::directory_options::skip_broken_symlinks, "-L"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::set<std::string> seen;
        for (fs::recursive_directory_iterator it(at("t"), c.opts, ec), end; !ec && it != end; it.increment(ec))
            seen.insert(it->path().native());
        EXPECT_FALSE(ec) << ec.message();
        EXPECT_EQ(seen, find_set(c.mode));
    }
}

TEST_F(UnknownTypes, CachedStatusIsUndeterminedUntilAsked) {
    dir("t");
    file("t/f");
    // The folder holds a single file, so the first entry read has to be t/f.
    fs::directory_iterator it(at("t"));
    ASSERT_NE(it, fs::directory_iterator());
    const fs::directory_entry as_read = *it;
    // Gone before anything was asked: the entry has to ask the system.
    ASSERT_EQ(::unlink(at("t/f").c_str()), 0);
    sys::error_code ec;
    // Had a type from the directory stream been kept, the answer could still be a regular file.
    // With the type unknown the status is looked up now, after the unlink, and finds nothing.
    EXPECT_EQ(as_read.status(ec).type(), fs::ft_not_found);
    EXPECT_EQ(ec, sys::error_code(ENOENT, sys::system_category()));
}

}  // namespace
