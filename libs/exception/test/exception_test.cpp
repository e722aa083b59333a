// wrapexcept<E>: caught as E, as any base of E, as vantle::exception, and
// through exception_ptr copies, with the throw location recorded.
#include <vantle/exception/wrapexcept.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

namespace {

// Derives from std::runtime_error and adds code, so the tests can check that a member outside the
// standard bases is carried along as well as the text.
struct my_error : std::runtime_error {
    explicit my_error(const std::string& s, int c = 0) : std::runtime_error(s), code(c) {}
    int code;
};

// Left incomplete because it serves only as a template argument, the key under which set_info
// stores a value and get_info finds it.
struct file_tag;

// RecordsWhereItWasThrown compares the recorded function name with "raise", so renaming this
// function means changing that test too.
[[noreturn]] void raise(int code) { VANTLE_THROW_EXCEPTION(my_error("boom", code)); }

TEST(WrapExcept, CaughtAsTheClassAndEveryBase) {
    try {
        raise(7);
    } catch (const my_error& e) {
        EXPECT_EQ(e.code, 7);
        EXPECT_STREQ(e.what(), "boom");
    }
    EXPECT_THROW(raise(1), std::runtime_error);
    // vantle::exception is not a std::exception, so this is unambiguous.
    EXPECT_THROW(raise(1), std::exception);
    EXPECT_THROW(raise(1), vantle::exception);
    EXPECT_THROW(raise(1), vantle::wrapexcept<my_error>);
}

TEST(WrapExcept, RecordsWhereItWasThrown) {
    try {
        raise(0);
    } catch (const vantle::exception& e) {
        EXPECT_STREQ(e.throw_function(), "raise");
        ASSERT_NE(e.throw_file(), nullptr);
        EXPECT_NE(std::strstr(e.throw_file(), "exception_test.cpp"), nullptr);
        EXPECT_GT(e.throw_line(), 0);
    }
}

TEST(WrapExcept, SurvivesExceptionPointerCopies) {
    std::exception_ptr p;
    try {
        raise(3);
    } catch (...) {
        p = std::current_exception();
    }
    // Rethrowing a null exception_ptr is undefined, so the test stops here if the capture failed.
    ASSERT_TRUE(p);
    try {
        std::rethrow_exception(p);
    } catch (const my_error& e) {
        EXPECT_EQ(e.code, 3);
    }
}

TEST(WrapExcept, CloneKeepsDynamicTypeAndInfo) {
    try {
        vantle::wrapexcept<my_error> w(my_error("x", 9));
        w.set_info<file_tag>(std::string("a.txt"));
        throw w;
    } catch (const vantle::exception_detail::clone_base& c) {
        // clone() hands over ownership through a raw pointer; the unique_ptr keeps the copy until
        // its rethrown exception has been handled.
        std::unique_ptr<vantle::exception_detail::clone_base> copy(c.clone());
        try {
            copy->rethrow();
        } catch (const vantle::wrapexcept<my_error>& e) {
            EXPECT_EQ(e.code, 9);
            const std::string* file = e.get_info<file_tag, std::string>();
            ASSERT_NE(file, nullptr);
            EXPECT_EQ(*file, "a.txt");
        }
    }
}

TEST(WrapExcept, CopiesDoNotShareWrittenInfo) {
    vantle::wrapexcept<my_error> a(my_error("x"));
    a.set_info<file_tag>(1);
    // b is copied while a holds 1 and only then writes 2. If both wrote to one shared store, a
    // would read 2 below.
    vantle::wrapexcept<my_error> b(a);
    b.set_info<file_tag>(2);
    EXPECT_EQ((*a.get_info<file_tag, int>()), 1);
    EXPECT_EQ((*b.get_info<file_tag, int>()), 2);
}

}  // namespace
