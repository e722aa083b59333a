// polymorphic_allocator: standard containers over every resource, nested
// containers sharing their parent's resource, allocator equality and copies.
#include <vantle/container.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "recording_resource.hpp"

namespace {

namespace pmr = vantle::container::pmr;
using vantle_test::recording_resource;

// The aliases put the polymorphic allocator at each level. A nested type such as pvector<pstring>
// then has an allocator that its element type also accepts, which is what lets the container pass
// its resource down.
template <class T>
using alloc = pmr::polymorphic_allocator<T>;
using pstring = std::basic_string<char, std::char_traits<char>, alloc<char>>;
template <class T>
using pvector = std::vector<T, alloc<T>>;
// The allocator's value type has to be the map's own pair with a const key, as the standard
// requires the two to match.
template <class K, class V>
using pmap = std::map<K, V, std::less<K>, alloc<std::pair<const K, V>>>;

// One of each resource of the library, all drawing from one recording upstream.
struct resources {
    // Declared first and so destroyed last: the resources below return their blocks to it in their
    // destructors.
    recording_resource up;
    pmr::monotonic_buffer_resource monotonic{&up};
    pmr::unsynchronized_pool_resource unsynchronized{&up};
    pmr::synchronized_pool_resource synchronized{&up};
    // Each resource is paired with a name for the failure trace. The new_delete resource does not
    // draw from up, so its traffic is absent from the counts there.
    std::vector<std::pair<const char*, pmr::memory_resource*>> all() {
        return {{"monotonic", &monotonic},
                {"unsynchronized pool", &unsynchronized},
                {"synchronized pool", &synchronized},
                {"new_delete", pmr::new_delete_resource()}};
    }
};

TEST(polymorphic_allocator, standard_containers_over_each_resource) {
    resources rs;
    for (auto [name, r] : rs.all()) {
        SCOPED_TRACE(name);
        {
            // The containers live in an inner block so that they are gone before the resources are
            // released further down. The vector asks for ever larger arrays, while the list and
            // the map ask for many single nodes.
            std::vector<int, alloc<int>> v(r);
            for (int i = 0; i < 1000; ++i)
                v.push_back(i);
            EXPECT_EQ(v[999], 999);
            EXPECT_EQ(v.get_allocator().resource(), r);

            std::list<int, alloc<int>> l(r);
            for (int i = 0; i < 500; ++i)
                l.push_front(i);
            l.remove_if([](int i) { return i % 2; });
            EXPECT_EQ(l.size(), 250u);

            std::map<int, double, std::less<int>, alloc<std::pair<const int, double>>> m(r);
            // 7 and 2000 share no factor, so i * 7 % 2000 visits each key from 0 to 1999 exactly
            // once, in scattered order. Erasing the even keys then leaves 1000 odd ones, the
            // smallest being 1.
            for (int i = 0; i < 2000; ++i)
                m[i * 7 % 2000] = i;
            for (int i = 0; i < 2000; i += 2)
                m.erase(i);
            EXPECT_EQ(m.size(), 1000u);
            EXPECT_EQ(m.begin()->first, 1);
        }
    }
    rs.monotonic.release();
    rs.unsynchronized.release();
    rs.synchronized.release();
    EXPECT_EQ(rs.up.live_blocks(), 2u);  // the two pool arrays
}

// Puts the default back whatever a test did to it.
class allocator_default_test : public ::testing::Test {
protected:
    // Passing null restores the initial default, so later tests do not see a resource that has
    // gone out of scope.
    void TearDown() override { pmr::set_default_resource(nullptr); }
};

TEST_F(allocator_default_test, nested_containers_share_the_resource) {
    // Anything that went around the pool to the default resource would throw.
    pmr::set_default_resource(pmr::null_memory_resource());
    recording_resource up;
    pmr::unsynchronized_pool_resource pool(&up);
    {
        pmap<pstring, pvector<pstring>> m(&pool);
        // The 3 is passed on to the vector's size constructor, so this key maps to three empty
        // strings. Both halves of the pair must be given the pool, or the long key would ask the
        // null default for memory and throw.
        m.emplace("first key that is too long for the small string buffer", 3);
        // The temporary key names the pool itself, because a string built on its own has no parent
        // container to inherit from and would use the throwing default.
        m[pstring("second key that is also too long for the small buffer", &pool)].emplace_back(
            "a value string long enough to leave the small string buffer");
        pvector<pstring> v(&pool);
        v.emplace_back("another string long enough to need the heap for its characters");
        // A plain string copy would pick the default resource. Constructed as a vector element,
        // the copy is given the vector's resource instead.
        v.push_back(v.front());
        for (auto& [key, values] : m) {
            EXPECT_EQ(key.get_allocator().resource(), &pool);
            EXPECT_EQ(values.get_allocator().resource(), &pool);
            for (auto& s : values)
                EXPECT_EQ(s.get_allocator().resource(), &pool);
        }
        // "first key" sorts before "second key", so begin() is the entry built with three strings.
        EXPECT_EQ(m.begin()->second.size(), 3u);
        EXPECT_EQ(v.back().get_allocator().resource(), &pool);
        EXPECT_EQ(v.back(), v.front());
    }
    // More than one call means that blocks were drawn from upstream in addition to the pool array.
    EXPECT_GT(up.allocations(), 1u);
}

TEST(polymorphic_allocator, assignment_keeps_each_container_on_its_resource) {
    recording_resource up_a, up_b;
    pmr::unsynchronized_pool_resource a(&up_a);
    pmr::monotonic_buffer_resource b(&up_b);
    pmap<int, pstring> from(&a);
    // Forty characters are too many for the usual small string buffer, so the strings own memory
    // and the resource they use matters.
    for (int i = 0; i < 50; ++i)
        from.emplace(i, pstring(40, char('a' + i % 26)));
    pmap<int, pstring> to(&b);
    // Assignment does not carry the allocator over, so the target keeps its resource and builds
    // its own copies there.
    to = from;
    EXPECT_EQ(to.get_allocator().resource(), &b);
    EXPECT_EQ(to.at(3), from.at(3));
    pmap<int, pstring> moved(&b);
    moved = std::move(from);  // unequal resources: elements are moved into b's memory
    EXPECT_EQ(moved.get_allocator().resource(), &b);
    EXPECT_EQ(moved.size(), 50u);
    // The map's nodes cannot simply change hands, since a would later have to free memory held by
    // b's container. Each string is rebuilt in a new node and must have picked up b as well.
    for (auto& [k, v] : moved)
        EXPECT_EQ(v.get_allocator().resource(), &b);
    pvector<int> v1({1, 2, 3}, &a), v2({4}, &b);
    v2 = v1;
    EXPECT_EQ(v2.get_allocator().resource(), &b);
    EXPECT_EQ(v2, v1);
}

TEST_F(allocator_default_test, default_and_copies) {
    recording_resource mine;
    pmr::set_default_resource(&mine);
    alloc<int> a;
    EXPECT_EQ(a.resource(), &mine);

    // Drawing explicitly from new_delete keeps this resource's traffic out of mine, so the final
    // count there reflects only allocations from the default.
    pmr::monotonic_buffer_resource other(pmr::new_delete_resource());
    alloc<int> b(&other);
    alloc<double> c(b);
    EXPECT_EQ(c.resource(), &other);
    // Allocators for different value types compare equal when they hold the same resource, which
    // is what the converting construction above hands over.
    EXPECT_TRUE(b == c);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != b);

    // A copied container goes to the default resource, not its source's.
    std::vector<int, alloc<int>> v({1, 2, 3}, &other);
    std::vector<int, alloc<int>> copy(v);
    EXPECT_EQ(copy.get_allocator().resource(), &mine);
    EXPECT_EQ(copy, v);
    EXPECT_GT(mine.allocations(), 0u);
}

TEST(polymorphic_allocator, allocation_sizes_and_overflow) {
    recording_resource up;
    alloc<std::max_align_t> a(&up);
    auto* p = a.allocate(3);
    ASSERT_EQ(up.calls.size(), 1u);
    EXPECT_EQ(up.calls[0].bytes, 3 * sizeof(std::max_align_t));
    EXPECT_EQ(up.calls[0].alignment, alignof(std::max_align_t));
    a.deallocate(p, 3);
    EXPECT_EQ(up.deallocated_sizes(), std::vector<std::size_t>{3 * sizeof(std::max_align_t)});
    // The quotient is the largest count whose byte size still fits in a size_t. One more would
    // wrap the product to a small number, so the count is refused before the resource is called.
    EXPECT_THROW(a.allocate(SIZE_MAX / sizeof(std::max_align_t) + 1), std::bad_array_new_length);
    // The two calls are the allocation and the deallocation above; the oversized count added none.
    EXPECT_EQ(up.calls.size(), 2u);
}

}  // namespace
