// The library's failures and fixed texts: scoped-lock errors, the system-error
// messages, the futures category and the exception objects built at load.
#include <vantle/thread.hpp>
#include <vantle/thread/detail/exception_ptr.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

namespace {

// Pins down what callers can observe of the library's failures: codes, texts, exception types and
// attached throw locations. Lock misuse is provoked for real, other exceptions are built directly,
// and the futures category and the prebuilt exception objects are queried in place. The expected
// system-error texts are assembled here from a prefix, the platform's own message and the code, so
// code 11 ends in "[generic:11]" whatever wording the platform uses.
std::string system_text(const char* prefix, int ev) {
    return std::string(prefix) + ": " + std::strerror(ev) + " [generic:" + std::to_string(ev) + "]";
}

TEST(ScopedLockErrors, PreconditionsRaiseLockErrors) {
    // Shared by the rows that need a real mutex, so each row has to leave it unlocked for the
    // next.
    vantle::mutex m;
    struct lock_case {
        const char* name;
        std::function<void()> misuse;
        int code;
        const char* literal;
    };
    const std::vector<lock_case> cases = {
        {"lock without mutex", [] { vantle::unique_lock<vantle::mutex>().lock(); }, EPERM,
         "vantle unique_lock has no mutex"},
        {"try_lock without mutex", [] { vantle::unique_lock<vantle::mutex>().try_lock(); }, EPERM,
         "vantle unique_lock has no mutex"},
        {"unlock without mutex", [] { vantle::unique_lock<vantle::mutex>().unlock(); }, EPERM,
         "vantle unique_lock has no mutex"},
        {"lock while owning",
         [&] {
             // This lock really holds the mutex when the second call throws; unwinding destroys it
             // and releases the mutex. The ownership check has to come before the mutex is
             // touched, since locking it again from the owning thread could hang.
             vantle::unique_lock<vantle::mutex> lk(m);
             lk.lock();
         },
         EDEADLK, "vantle unique_lock owns already the mutex"},
        {"unlock while not owning",
         [&] {
             // Deferred, so the lock knows its mutex but does not own it. That separates this
             // error from the one for having no mutex, although both carry EPERM.
             vantle::unique_lock<vantle::mutex> lk(m, vantle::defer_lock);
             lk.unlock();
         },
         EPERM, "vantle unique_lock doesn't own the mutex"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.misuse();
            ADD_FAILURE() << "no exception";
        } catch (const vantle::lock_error& e) {
            EXPECT_EQ(e.code().value(), c.code);
            EXPECT_EQ(e.code().to_string(), "generic:" + std::to_string(c.code));
            // A caller linking only this library can use every error_code operation.
            EXPECT_STREQ(e.code().category().name(), "generic");
            EXPECT_TRUE(e.code() == vantle::system::error_condition(c.code, vantle::system::generic_category()));
            EXPECT_EQ(e.what(), system_text(c.literal, c.code));
            // Raised through the wrapper: the throw location is attached.
            const auto* located = dynamic_cast<const vantle::exception*>(&e);
            // Fatal on purpose, because the next check dereferences the pointer.
            ASSERT_NE(located, nullptr);
            EXPECT_NE(located->throw_line(), -1);
        }
        // Taking the mutex is the probe: it succeeds only if the misuse released whatever it held.
        // The unlock that follows restores the free state for the next row.
        EXPECT_TRUE(m.try_lock()) << "the misuse left the mutex locked";
        m.unlock();
    }
}

TEST(ScopedLockErrors, ExceptionHierarchy) {
    try {
        vantle::unique_lock<vantle::mutex>().lock();
    } catch (const vantle::thread_exception& e) {
        EXPECT_EQ(e.native_error(), EPERM);
    }
    const vantle::condition_error c(EINVAL, "vantle::condition_variable::wait failed in pthread_cond_wait");
    // Read through the base class, the text must still be the full one with prefix, platform
    // message and code.
    const vantle::system::system_error& as_system = c;
    EXPECT_EQ(as_system.what(), system_text("vantle::condition_variable::wait failed in pthread_cond_wait", EINVAL));
    const vantle::thread_resource_error r(EAGAIN, "vantle:: mutex constructor failed in pthread_mutex_init");
    EXPECT_EQ(std::string(r.what()), system_text("vantle:: mutex constructor failed in pthread_mutex_init", EAGAIN));
}

TEST(FutureCategory, NameAndMessages) {
    const vantle::system::error_category& cat = vantle::future_category();
    EXPECT_STREQ(cat.name(), "future");
    // Both calls must yield the same object, not merely equal ones.
    EXPECT_EQ(&cat, &vantle::future_category());
    // Codes 1 to 4 are the defined ones; 0 and 5 probe just outside that range and -1 checks a
    // negative value. The trailing newline belongs to the text for unknown codes and is compared
    // too.
    const std::vector<std::pair<int, std::string>> messages = {
        {1, "The associated promise has been destructed prior to the associated state becoming ready."},
        {2, "The future has already been retrieved from the promise or packaged_task."},
        {3, "The state of the promise has already been set."},
        {4, "Operation not permitted on an object without an associated state."},
        {0, "unspecified future_errc value\n"},
        {5, "unspecified future_errc value\n"},
        {-1, "unspecified future_errc value\n"},
    };
    for (const auto& m : messages) {
        SCOPED_TRACE(m.first);
        EXPECT_EQ(cat.message(m.first), m.second);
    }

    char buffer[16];
    // The filler makes a stray write visible in the zero-length case.
    std::memset(buffer, 'x', sizeof buffer);
    // This compares addresses: the call must hand back the caller's own buffer even when it may
    // write nothing into it.
    EXPECT_EQ(cat.message(3, buffer, 0), buffer);
    EXPECT_EQ(buffer[0], 'x') << "length 0 leaves the buffer untouched";
    EXPECT_STREQ(cat.message(3, buffer, 1), "");
    // The length includes the terminating null. Ten bytes hold the nine characters of "The state"
    // plus the terminator, and a length of 1 leaves room for the terminator alone.
    EXPECT_STREQ(cat.message(3, buffer, 10), "The state");

    const vantle::system::error_code ec = vantle::make_error_code(vantle::future_errc::no_state);
    EXPECT_EQ(ec.value(), 4);
    // The printed form joins the category's name and the value, here "future" and 4.
    EXPECT_EQ(ec.to_string(), "future:4");
    EXPECT_EQ(ec.message(), "Operation not permitted on an object without an associated state.");
    EXPECT_TRUE(ec.failed());
    // Identifier 0: equal only to itself, not to a category with an identifier.
    EXPECT_TRUE(vantle::future_category() == vantle::future_category());
    EXPECT_FALSE(vantle::system::generic_category() == vantle::future_category());
}

TEST(StaticExceptionObjects, BuiltAtLoadWithTheirLocation) {
    using namespace vantle::exception_detail;
    struct static_case {
        const exception_ptr& ptr;
        const char* function;
        std::function<void(const clone_base&)> check_type;
    };
    // The function text is the one recorded as the throw location, compared literally, so the
    // spelling and spacing matter.
    const std::vector<static_case> cases = {
        {static_bad_alloc_exception(),
         "exception_ptr vantle::exception_detail::get_static_exception_object() [Exception = "
         "vantle::exception_detail::bad_alloc_]",
         [](const clone_base& c) { EXPECT_THROW(c.rethrow(), std::bad_alloc); }},
        {static_bad_exception_exception(),
         "exception_ptr vantle::exception_detail::get_static_exception_object() [Exception = "
         "vantle::exception_detail::bad_exception_]",
         [](const clone_base& c) { EXPECT_THROW(c.rethrow(), std::bad_exception); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        // Stops before the pointer is dereferenced below.
        ASSERT_TRUE(c.ptr);
        c.check_type(*c.ptr);
        try {
            // The type check above catches the standard exception and this handler catches the
            // library's base, so the rethrown object has to be both. Only the latter gives access
            // to the location.
            c.ptr->rethrow();
        } catch (const vantle::exception& e) {
            EXPECT_STREQ(e.throw_function(), c.function);
            EXPECT_STREQ(e.throw_file(), "libs/exception/include/vantle/exception/detail/exception_ptr");
            EXPECT_EQ(e.throw_line(), 183);
        }
        // The clone is owned by the caller, hence the unique_ptr. It must rethrow the same
        // standard type as the object it was copied from.
        std::unique_ptr<const clone_base> copy(c.ptr->clone());
        c.check_type(*copy);
    }
}

}  // namespace
