// vantle::any: value semantics and the pointer and reference casts.
#include <vantle/any.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

TEST(Any, EmptyAndTyped) {
    vantle::any a;
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(a.type(), typeid(void));
    // The pointer form answers a type mismatch with null, while the value and reference forms
    // further down throw.
    EXPECT_EQ(vantle::any_cast<int>(&a), nullptr);
    a = 5;
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a.type(), typeid(int));
    EXPECT_EQ(vantle::any_cast<int>(a), 5);
    // The match is on the exact stored type: an int isn't converted to long.
    EXPECT_EQ(vantle::any_cast<long>(&a), nullptr);
    EXPECT_THROW(vantle::any_cast<long>(a), vantle::bad_any_cast);
    // Catching through std::bad_cast checks that standard handlers also see the failure.
    EXPECT_THROW(vantle::any_cast<std::string&>(a), std::bad_cast);
}

TEST(Any, CopiesAreIndependent) {
    vantle::any a = std::string("one");
    vantle::any b = a;
    // Edits the string held in b in place; a keeping "one" shows that the copy owns its own value.
    vantle::any_cast<std::string&>(b) += "two";
    EXPECT_EQ(vantle::any_cast<const std::string&>(a), "one");
    EXPECT_EQ(vantle::any_cast<std::string>(b), "onetwo");
    vantle::any c = std::move(b);
    EXPECT_TRUE(b.empty());  // NOLINT: moved-from state is part of the contract
    EXPECT_EQ(vantle::any_cast<std::string>(c), "onetwo");
    c.clear();
    EXPECT_TRUE(c.empty());
}

TEST(Any, ConstAndRvalueCasts) {
    const vantle::any a = std::vector<int>{1, 2, 3};
    // From a pointer to a const any, the result points to a const vector.
    const auto* v = vantle::any_cast<std::vector<int>>(&a);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->size(), 3u);
    auto moved = vantle::any_cast<std::vector<int>>(vantle::any(std::vector<int>{4}));
    EXPECT_EQ(moved.at(0), 4);
}

TEST(Any, HoldsMoveOnlyThroughSharedPointer) {
    // Copying the any copies the shared pointer, not the int behind it.
    vantle::any a = std::make_shared<int>(42);
    EXPECT_EQ(*vantle::any_cast<std::shared_ptr<int>>(a), 42);
    vantle::any b;
    // Swapping with an empty any hands the value over and leaves a empty.
    b.swap(a);
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(*vantle::any_cast<std::shared_ptr<int>>(b), 42);
}

}  // namespace
