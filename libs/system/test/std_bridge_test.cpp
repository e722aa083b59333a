// The bridge to the standard library's codes and categories, codes that wrap
// a standard-library code, and codes made in a second, separately built
// shared object.
#include <vantle/system/error_code.hpp>

#include "categories.hpp"
#include "helpers.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using vantle::system::errc;
using vantle::system::error_category;
using vantle::system::error_code;
using vantle::system::error_condition;
using vantle::system::generic_category;
using vantle::system::interop_category;
using vantle::system::system_category;

// Uses the implicit conversion as compiled into the test program; system_test_b::std_view() is the
// same conversion compiled into the second object.
const std::error_category& view(const error_category& c) {
    return c;
}

// A standard-library category that is none of ours; maps its codes to the
// standard generic conditions of the same number.
class foreign_std_category : public std::error_category {
public:
    const char* name() const noexcept override { return "foreign"; }
    std::string message(int ev) const override { return "foreign message " + std::to_string(ev); }
    // This mapping is what lets a wrapped code match a generic condition: foreign code 3 yields
    // generic condition 3.
    std::error_condition default_error_condition(int ev) const noexcept override {
        return std::error_condition(ev, std::generic_category());
    }
};

// Categories are told apart by address in many checks below, so each is one object that lives for
// the whole run. Definition order matters for accepting, which is built from plain.
foreign_std_category foreign;
system_test::plain_category plain;
system_test::mapped_category mapped;
system_test::accepting_category accepting(plain);

// The value() expected of a code that wraps a standard one: the wrapped value plus 1000 times the
// category's address modulo 2097143. With an address of 4096, wrapped 3 gives 4096003 and wrapped
// -7 gives 4095993. The tag part is at most 2097142000 and fits an int, but adding INT_MAX passes
// the int range, so the sum is made in unsigned and comes back negative.
int state1_value(int wrapped, const std::error_category& c) {
    unsigned tag = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(&c) % 2097143u);
    return static_cast<int>(static_cast<unsigned>(wrapped) + 1000u * tag);
}

TEST(StdBridge, CategoryViews) {
    // Addresses are compared because the standard library itself identifies a category by its
    // address; an adapter with the same name would not be equal.
    EXPECT_EQ(&view(system_category()), &std::system_category());
    EXPECT_EQ(&view(generic_category()), &std::generic_category());
    const std::error_category& p = view(plain);
    // A repeated conversion must return the same adapter, or two standard codes made from one
    // category would differ.
    EXPECT_EQ(&view(plain), &p);
    EXPECT_STREQ(p.name(), "plain");
    EXPECT_EQ(p.message(4), "plain message 4");
    EXPECT_STREQ(view(interop_category()).name(), "std:unknown");
    EXPECT_NE(&view(interop_category()), &p);
}

// Each row converts to std::error_code and checks value and category address. The wrapped row must
// give back the original 3 and foreign, not the computed value() or the interop category.
TEST(StdBridge, CodeToStd) {
    struct row {
        const char* label;
        error_code ec;
        int value;
        const std::error_category* cat;
    };
    const std::vector<row> rows = {
        {"default", error_code(), 0, &std::system_category()},
        {"system", error_code(ENOENT, system_category()), ENOENT, &std::system_category()},
        {"generic", error_code(EIO, generic_category()), EIO, &std::generic_category()},
        {"custom", error_code(5, plain), 5, &view(plain)},
        {"wrapped", error_code(std::error_code(3, foreign)), 3, &foreign},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        std::error_code s = r.ec;
        EXPECT_EQ(s.value(), r.value);
        EXPECT_EQ(&s.category(), r.cat);
    }
}

TEST(StdBridge, CodeFromStd) {
    // Codes of categories this library knows come back as ordinary codes.
    EXPECT_EQ(error_code(std::error_code(EIO, std::generic_category())), error_code(EIO, generic_category()));
    EXPECT_EQ(error_code(std::error_code(EIO, std::system_category())), error_code(EIO, system_category()));
    // Here the standard category is an adapter, so the conversion must find the category behind
    // it: the result holds plain itself and the unchanged 5, and is not treated as a wrapped
    // foreign code.
    error_code back(std::error_code(5, view(plain)));
    EXPECT_EQ(&back.category(), &plain);
    EXPECT_EQ(back.value(), 5);
    EXPECT_FALSE(error_code(std::error_code(0, std::system_category())).failed());
}

TEST(StdBridge, WrappedStandardCodes) {
    struct row {
        const char* label;
        int wrapped;
    };
    // Zero and negative values check that failure follows the wrapped number, and INT_MAX drives
    // the sum in state1_value() past the int range.
    const std::vector<row> rows = {{"zero", 0}, {"positive", 3}, {"negative", -7}, {"largest", INT_MAX}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        const std::error_code s(r.wrapped, foreign);
        const error_code ec(s);
        // Depends on the wrapped value and not on value(), which for a wrapped 0 is 1000 times the
        // tag and so usually not zero.
        EXPECT_EQ(ec.failed(), r.wrapped != 0);
        EXPECT_FALSE(ec.carries_location());
        EXPECT_EQ(&ec.category(), &interop_category());
        // Computed unsigned: the largest value wraps instead of overflowing.
        EXPECT_EQ(ec.value(), state1_value(r.wrapped, foreign));
        EXPECT_EQ(ec.to_string(), "std:foreign:" + std::to_string(r.wrapped));
        EXPECT_EQ(ec.message(), "foreign message " + std::to_string(r.wrapped));
        EXPECT_EQ(ec.what(), ec.message() + " [" + ec.to_string() + "]");
        // The round trip is lossless: the original value and category come back, although value()
        // and category() report something else.
        EXPECT_EQ(static_cast<std::error_code>(ec), s);
        // Twelve bytes hold 11 characters and the terminator, so every message here is cut to
        // "foreign mes".
        char buffer[12];
        EXPECT_EQ(std::string(ec.message(buffer, sizeof buffer)), ec.message().substr(0, 11));

        EXPECT_EQ(ec, error_code(s));
        // Flipping the lowest bit always gives a different value and cannot overflow: 3 becomes 2,
        // -7 becomes -8 and INT_MAX becomes INT_MAX - 1.
        EXPECT_NE(ec, error_code(std::error_code(r.wrapped ^ 1, foreign)));
        // Exactly one side wrapped: never equal, even with the same value and category.
        EXPECT_NE(ec, error_code(ec.value(), interop_category()));
        // The same comparison with the operands swapped, as the wrapped side may be either one.
        EXPECT_NE(error_code(ec.value(), interop_category()), ec);
        // The interop category claims the wrapped code's value.
        EXPECT_TRUE(interop_category().equivalent(ec, ec.value()));
        EXPECT_FALSE(plain.equivalent(ec, ec.value()));
        // Conditions are compared through the standard library.
        EXPECT_EQ(ec == error_condition(r.wrapped, generic_category()), true);
        // The foreign category maps each code to the generic condition of the same number, so a
        // neighbouring number must not match.
        EXPECT_EQ(ec == error_condition(r.wrapped ^ 1, generic_category()), false);
    }
}

// The standard operator== for a code and a condition asks the code's category first and then the
// condition's, and either may say yes. The rows therefore reach the adapters from both sides.
TEST(StdBridge, AdapterOperations) {
    const std::error_category& p = view(plain);
    const std::error_category& m = view(mapped);
    const std::error_category& a = view(accepting);
    struct row {
        const char* label;
        std::error_code code;
        std::error_condition cond;
        bool equal;
    };
    // Only a code is mapped to its default condition, never the condition it is compared with:
    // code EIO of mapped equals generic EIO, but generic code EIO does not equal condition EIO of
    // mapped. In the accepting rows plain would refuse, so the match of 50 with condition 5 has to
    // come from the condition's side.
    const std::vector<row> rows = {
        {"own condition", std::error_code(5, p), std::error_condition(5, p), true},
        {"own condition, other value", std::error_code(5, p), std::error_condition(6, p), false},
        {"custom does not map to generic", std::error_code(5, p), std::error_condition(5, std::generic_category()),
         false},
        {"mapped to standard generic", std::error_code(EIO, m), std::make_error_condition(std::errc::io_error), true},
        {"another adapter recognises", std::error_code(50, p), std::error_condition(5, a), true},
        {"another adapter, other value", std::error_code(40, p), std::error_condition(5, a), false},
        {"standard generic code vs generic-mapped adapter condition", std::error_code(EIO, std::generic_category()),
         std::error_condition(EIO, m), false},
        {"foreign condition", std::error_code(3, p), std::error_condition(3, foreign), false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(r.code == r.cond, r.equal);
    }
    EXPECT_EQ(m.default_error_condition(EIO), std::error_condition(EIO, std::generic_category()));
    // Without a mapping of its own, a category's default condition stays in that category,
    // expressed through the same adapter p.
    EXPECT_EQ(p.default_error_condition(5), std::error_condition(5, p));
    // Our codes compare with standard conditions through their views.
    EXPECT_TRUE(error_code(EIO, mapped) == std::make_error_condition(std::errc::io_error));
}

// A fresh category per call, so the adapter is built during the test.
TEST(StdBridge, AdapterBuiltOnceAcrossThreads) {
    // A race may not show in one run, so it is repeated with a category whose adapter does not
    // exist yet.
    for (int round = 0; round < 20; ++round) {
        auto cat = std::make_unique<system_test::plain_category>("fresh");
        constexpr int n = 8;
        std::atomic<int> ready{0};
        // One slot per thread, sized beforehand, so the writes need no lock; the slots are read
        // only after the joins.
        std::vector<const std::error_category*> seen(n, nullptr);
        std::vector<std::thread> threads;
        // The index is captured by value because the loop changes i while the threads run;
        // everything else outlives them and is captured by reference.
        for (int i = 0; i < n; ++i)
            threads.emplace_back([&, i] {
                ready.fetch_add(1);
                // Holds each thread until all eight have arrived, so that the first conversions
                // overlap as far as possible.
                while (ready.load() < n)
                    std::this_thread::yield();
                // Half of them go through the second shared object's own bridge.
                seen[i] = i % 2 ? &system_test_b::std_view(*cat) : &view(*cat);
            });
        for (auto& t : threads)
            t.join();
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(seen[i], seen[0]) << "round " << round << " thread " << i;
        // Read while cat is still alive, since the adapter goes away with its category.
        EXPECT_STREQ(seen[0]->name(), "fresh");
    }
}

TEST(SecondObject, HasItsOwnCategories) {
    using namespace system_test_b;
    // Otherwise the comparisons below would compare an object with itself.
    ASSERT_NE(&category(generic_kind), &generic_category());
    // ASSERT rather than EXPECT: with shared objects the remaining checks would prove nothing, so
    // the test stops.
    ASSERT_NE(&category(system_kind), &system_category());
    ASSERT_NE(&category(interop_kind), &interop_category());
    EXPECT_TRUE(usable_during_static_init());
}

// Every row is compared by the operator compiled here and by the one in the second object, the
// latter in both operand orders. Equality therefore cannot rest on category addresses, which
// differ between the two.
TEST(SecondObject, CodesCompareAcrossObjects) {
    using namespace system_test_b;
    struct row {
        const char* label;
        error_code theirs;
        error_code ours;
        bool equal;
    };
    const std::vector<row> rows = {
        {"system", make_code(ENOENT, system_kind), error_code(ENOENT, system_category()), true},
        {"generic", make_code(ENOENT, generic_kind), error_code(ENOENT, generic_category()), true},
        {"interop", make_code(4, interop_kind), error_code(4, interop_category()), true},
        {"(0, system) vs default", make_code(0, system_kind), error_code(), true},
        {"generic vs system", make_code(ENOENT, generic_kind), error_code(ENOENT, system_category()), false},
        {"values differ", make_code(1, system_kind), error_code(2, system_category()), false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(r.theirs == r.ours, r.equal);
        EXPECT_EQ(equal(r.ours, r.theirs), r.equal);
        EXPECT_EQ(equal(r.theirs, r.ours), r.equal);
        if (r.equal) {
            // Equal codes must also produce the same text, although each side's text comes from
            // its own category object.
            EXPECT_EQ(r.theirs.what(), r.ours.what());
        }
        // Generic and system codes become the standard library's own
        // categories; any other category has one adapter per object.
        if (r.equal && r.ours.category() != interop_category()) {
            EXPECT_EQ(static_cast<std::error_code>(r.theirs), static_cast<std::error_code>(r.ours));
        }
    }
    // A system code from the second object is mapped to its generic condition and matched with one
    // made here.
    EXPECT_TRUE(make_code(ENOENT, system_kind) == errc::no_such_file_or_directory);
    // Mixes origins within one call: the code is from this program, while the condition's category
    // and the comparison belong to the second object.
    EXPECT_TRUE(equal(error_code(ENOENT, system_category()), error_condition(ENOENT, category(generic_kind))));
    EXPECT_TRUE(equal(make_code(5, generic_kind), error_condition(5, generic_category())));
    // The addresses are known to differ, so this passes only if categories are compared by
    // something other than address.
    EXPECT_EQ(category(generic_kind), generic_category());
    EXPECT_NE(category(generic_kind), system_category());
    // The adapter lives in the category object, so both objects' bridges agree.
    EXPECT_EQ(&std_view(interop_category()), &view(interop_category()));
    EXPECT_EQ(&std_view(category(interop_kind)), &view(category(interop_kind)));
    // The second object's system category also leads to the standard one instead of an adapter,
    // which is why converted system codes from both sides are equal.
    EXPECT_EQ(&std_view(category(system_kind)), &std::system_category());
}

}  // namespace
