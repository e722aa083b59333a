// system_error: its composed text and code, raised from libraries that carry
// only part of the facility and caught here.
#include <vantle/system/system_error.hpp>

#include "categories.hpp"
#include "helpers.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using vantle::system::error_code;
using vantle::system::generic_category;
using vantle::system::source_location;
using vantle::system::system_category;
using vantle::system::system_error;

system_test::plain_category plain;
// The located code is given this object's address, so it needs static storage to stay valid for
// the exceptions and codes copied into the table.
constexpr source_location loc("op.cpp", 3, "run");

// Covers the constructor forms and the text they compose: prefix, colon and space, then the code's
// own what(). An empty prefix still gets the separator and yields ": ...", while a null or absent
// prefix yields the code's text alone.
TEST(SystemError, Text) {
    const error_code enoent(ENOENT, system_category());
    const error_code located(EIO, generic_category(), &loc);
    const std::string prefix = "open";
    struct row {
        const char* label;
        system_error e;
        std::string what;
        error_code code;
    };
    // The location row writes EIO as the literal 5, its number on Linux; the other expected texts
    // take their numbers from the code or from the custom value 7.
    const std::vector<row> rows = {
        {"code and prefix", system_error(enoent, "op"), "op: " + enoent.what(), enoent},
        {"code and string prefix", system_error(enoent, prefix), "open: " + enoent.what(), enoent},
        {"value, category, prefix", system_error(ENOENT, system_category(), "op"), "op: " + enoent.what(), enoent},
        {"location", system_error(located, "op"),
         std::string("op: ") + std::strerror(EIO) + " [generic:5 at op.cpp:3 in function 'run']", located},
        {"custom category", system_error(7, plain, "x"), "x: plain message 7 [plain:7]", error_code(7, plain)},
        {"empty prefix", system_error(enoent, ""), ": " + enoent.what(), enoent},
        {"null prefix", system_error(enoent, static_cast<const char*>(nullptr)), enoent.what(), enoent},
        {"no prefix", system_error(enoent), enoent.what(), enoent},
        {"default code", system_error(error_code(), "op"), std::string("op: ") + std::strerror(0) + " [system:0]",
         error_code()},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(std::string(r.e.what()), r.what);
        EXPECT_EQ(r.e.code(), r.code);
        // Checked apart from equality, so a location lost inside the exception is noticed whatever
        // operator== compares.
        EXPECT_EQ(r.e.code().carries_location(), r.code.carries_location());
    }
}

// Catching by the standard base shows that handlers unaware of system_error still receive the full
// composed text through the virtual what().
TEST(SystemError, CaughtAsRuntimeError) {
    try {
        throw system_error(EINVAL, generic_category(), "op");
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "op: " + error_code(EINVAL, generic_category()).what());
    }
}

// Each partial list links on its own, and what it throws is caught here as
// the one system_error class.
TEST(SystemError, FromLibrariesCarryingPart) {
    // The handler matches only if the type information of the throwing library and of this program
    // count as the same class. Otherwise the exception would pass the handler and leave the test
    // body.
    try {
        system_test_generic::throw_error(EAGAIN, "thread");
        // Reached only if the call returns; it records a failure without throwing, so the handler
        // is then skipped.
        ADD_FAILURE() << "nothing thrown";
    } catch (const system_error& e) {
        EXPECT_EQ(e.code(), error_code(EAGAIN, generic_category()));
        EXPECT_EQ(std::string(e.what()),
                  std::string("thread: ") + std::strerror(EAGAIN) + " [generic:" + std::to_string(EAGAIN) + "]");
    }
    // The same check for the library with the system category: the text uses the same strerror
    // wording, and only the name in brackets changes.
    try {
        system_test_system::throw_error(EINVAL, "chrono::steady_clock");
        ADD_FAILURE() << "nothing thrown";
    } catch (const system_error& e) {
        EXPECT_EQ(e.code(), error_code(EINVAL, system_category()));
        EXPECT_EQ(std::string(e.what()), std::string("chrono::steady_clock: ") + std::strerror(EINVAL) +
                                             " [system:" + std::to_string(EINVAL) + "]");
    }
    // Plain codes cross the boundary too: each is built with the library's category and compared
    // with one built here.
    EXPECT_EQ(system_test_generic::make_code(3), error_code(3, generic_category()));
    EXPECT_EQ(system_test_system::make_code(3), error_code(3, system_category()));
}

}  // namespace
