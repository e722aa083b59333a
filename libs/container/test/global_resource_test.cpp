// The process-wide resources, the default-resource slot and the exception
// types of libvantle_container.
#include <vantle/container/exceptions.hpp>
#include <vantle/container/global_resource.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "recording_resource.hpp"

namespace {

namespace pmr = vantle::container::pmr;

// Puts the default back whatever a test did to it.
class default_resource_test : public ::testing::Test {
protected:
    // Tests install resources that are locals of their bodies and are already destroyed here, so
    // the slot must not keep pointing at them.
    void TearDown() override { pmr::set_default_resource(nullptr); }
};

TEST_F(default_resource_test, starts_as_new_delete_and_null_restores_it) {
    EXPECT_EQ(pmr::get_default_resource(), pmr::new_delete_resource());

    vantle_test::recording_resource mine;
    // The previous value is reported as new_delete_resource() even when the slot still holds its
    // initial null.
    EXPECT_EQ(pmr::set_default_resource(&mine), pmr::new_delete_resource());
    EXPECT_EQ(pmr::get_default_resource(), &mine);

    EXPECT_EQ(pmr::set_default_resource(nullptr), &mine);
    EXPECT_EQ(pmr::get_default_resource(), pmr::new_delete_resource());
    // Restoring twice shows that null is never handed back as the previous resource.
    EXPECT_EQ(pmr::set_default_resource(nullptr), pmr::new_delete_resource());
}

// The slot is the library's only process-wide state; readers racing with
// writers must always see a whole, installed resource.
TEST_F(default_resource_test, slot_is_shared_safely_between_threads) {
    // Declared before the threads and joined below, so both resources outlive every use of their
    // addresses.
    vantle_test::recording_resource a, b;
    std::vector<std::thread> threads;
    std::atomic<int> bad{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                // Even-numbered threads write and odd ones read, giving two of each.
                if (t % 2 == 0) {
                    pmr::memory_resource* previous = pmr::set_default_resource(i % 2 ? &a : &b);
                    // Only three pointers are ever legal here; new_delete_resource() can appear as
                    // the previous value until the first exchange has replaced it.
                    if (previous != &a && previous != &b && previous != pmr::new_delete_resource())
                        ++bad;
                } else {
                    pmr::memory_resource* now = pmr::get_default_resource();
                    if (now != &a && now != &b && now != pmr::new_delete_resource())
                        ++bad;
                }
            }
        });
    }
    // All workers must finish before the count is read and before a and b go out of scope.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(bad.load(), 0);
}

// Equality is by address, so repeated calls must return the same pointer and a resource of another
// type must compare unequal.
TEST(global_resource, each_resource_is_one_object_equal_only_to_itself) {
    EXPECT_EQ(pmr::new_delete_resource(), pmr::new_delete_resource());
    EXPECT_EQ(pmr::null_memory_resource(), pmr::null_memory_resource());
    EXPECT_TRUE(*pmr::new_delete_resource() == *pmr::new_delete_resource());
    EXPECT_TRUE(*pmr::null_memory_resource() == *pmr::null_memory_resource());
    EXPECT_TRUE(*pmr::new_delete_resource() != *pmr::null_memory_resource());
    vantle_test::recording_resource other;
    EXPECT_FALSE(pmr::new_delete_resource()->is_equal(other));
    EXPECT_FALSE(pmr::null_memory_resource()->is_equal(other));
}

TEST(global_resource, null_resource_always_throws_the_standard_bad_alloc) {
    pmr::memory_resource* r = pmr::null_memory_resource();
    // Zero bytes is included because even an empty request must throw rather than return a
    // pointer.
    for (std::size_t bytes : {std::size_t(0), std::size_t(1), std::size_t(4096)}) {
        SCOPED_TRACE(bytes);
        try {
            r->allocate(bytes);
            ADD_FAILURE() << "no exception";
        } catch (const vantle::container::exception&) {
            // This handler stands ahead of the std::bad_alloc one, so a library exception is
            // reported even if it would match both.
            ADD_FAILURE() << "the library's own bad_alloc";
        } catch (const std::bad_alloc&) {
        }
    }
    // The int belongs to the unique_ptr, so a deallocate that really freed it would lead to a
    // double free at scope exit.
    auto x = std::make_unique<int>(7);
    r->deallocate(x.get(), sizeof(int));  // a no-op, must not touch or free anything
    EXPECT_EQ(*x, 7);
}

TEST(global_resource, new_delete_honours_every_power_of_two_alignment) {
    pmr::memory_resource* r = pmr::new_delete_resource();
    // The range is wide enough to reach both the plain and the std::align_val_t forms of operator
    // new[] in do_allocate.
    for (std::size_t alignment : {1, 2, 8, 16, 32, 64, 256, 4096}) {
        for (std::size_t bytes : {0, 1, 24, 1000}) {
            SCOPED_TRACE(std::to_string(bytes) + " bytes aligned " + std::to_string(alignment));
            void* p = r->allocate(bytes, alignment);
            // Holds for zero bytes too, as operator new[] returns a non-null pointer for an empty
            // request.
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignment, 0u);
            // Writes the last byte to touch the far end of the block; with zero bytes the index
            // would wrap around.
            if (bytes)
                static_cast<unsigned char*>(p)[bytes - 1] = 1;
            // The same alignment must be passed back, since do_deallocate uses it to pick the
            // matching delete form.
            r->deallocate(p, bytes, alignment);
        }
    }
}

TEST(global_resource, alignments_that_are_not_powers_of_two_are_refused) {
    // Zero fails the explicit test in valid_alignment; the others leave a bit set in the mask,
    // such as 12 & 11 = 8.
    for (std::size_t alignment : {0, 3, 12, 24, 48}) {
        SCOPED_TRACE(alignment);
        EXPECT_THROW(pmr::new_delete_resource()->allocate(16, alignment), std::bad_alloc);
    }
}

TEST(exceptions, texts) {
    // Without a message, what() falls back to its fixed text instead of returning null.
    EXPECT_STREQ(vantle::container::exception().what(), "unknown vantle::container exception");
    EXPECT_STREQ(vantle::container::exception("some text").what(), "some text");
    const vantle::container::bad_alloc e;
    EXPECT_STREQ(e.what(), "vantle::container::bad_alloc thrown");
    const std::exception& base = e;
    // The cast starts from std::exception, so it relies on run-time type information that matches
    // between the library and this test program.
    EXPECT_NE(dynamic_cast<const vantle::container::exception*>(&base), nullptr);
}

}  // namespace
