// The void-cast registry: shortcuts derived in every registration order,
// their removal with either contributor, and casts through virtual bases.
#include <vantle/serialization/void_cast.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "test_descriptors.hpp"

namespace {

using test_support::key_descriptor;
using vantle::serialization::extended_type_info;
using vantle::serialization::void_downcast;
using vantle::serialization::void_upcast;
using vantle::serialization::void_cast_detail::void_caster;

// A primitive caster with a chosen difference, registered while it lives.
class test_caster : public void_caster {
public:
    // The base receives the addresses of both descriptors, so the tests declare descriptors ahead
    // of the casters that use them; reverse destruction order then ends a caster before its
    // descriptors. Registration waits for the constructor body, when the base part has been built.
    test_caster(const extended_type_info& derived, const extended_type_info& base, std::ptrdiff_t difference)
        : void_caster(&derived, &base, difference) {
        recursive_register();
    }
    // Unregistering here, in the body, happens while the object is still a complete test_caster;
    // destroying a caster is how the tests below withdraw an edge.
    ~test_caster() override { recursive_unregister(); }
    bool through_virtual_base() const override { return false; }
    // Going up subtracts the difference and cast_down adds it back, so with a difference of -8 an
    // address moves 8 bytes forward on the way up. Null is tested first because shifting it would
    // give a non-null pointer to nothing.
    void const* cast_up(void const* t) const override {
        return t == nullptr ? nullptr : static_cast<const char*>(t) - m_difference;
    }
    void const* cast_down(void const* t) const override {
        return t == nullptr ? nullptr : static_cast<const char*>(t) + m_difference;
    }
};

// Casts here move plain addresses and never read the bytes. Starting from the middle leaves 2048
// bytes on either side, so sums such as the chain's 16 - 8 + 24 + 40 = 72 stay inside the array in
// both directions.
char buffer[4096];
char* const origin = buffer + 2048;

TEST(VoidCast, SameDescriptorReturnsTheAddressUnchanged) {
    // No caster is registered for this key, so the identity cast must succeed without an edge.
    key_descriptor a("vc.same");
    EXPECT_EQ(origin, void_upcast(a, a, static_cast<void*>(origin)));
    EXPECT_EQ(origin, void_downcast(a, a, static_cast<void*>(origin)));
}

TEST(VoidCast, ChainOfTwoSumsTheDifferences) {
    key_descriptor a("vc2.A"), b("vc2.B"), c("vc2.C");
    // No caster joins C to A directly. The pair has to be derived from these two edges, with the
    // difference 0 + (-8) = -8, hence origin + 8 going up and origin - 8 going down.
    test_caster ba(b, a, 0);
    test_caster cb(c, b, -8);
    EXPECT_EQ(origin + 8, void_upcast(c, a, static_cast<void*>(origin)));
    EXPECT_EQ(origin - 8, void_downcast(c, a, static_cast<void*>(origin)));
    // Converting null is null, never null plus a difference.
    EXPECT_EQ(nullptr, void_upcast(c, a, static_cast<void*>(nullptr)));
    EXPECT_EQ(nullptr, void_downcast(c, a, static_cast<void*>(nullptr)));
    // Descriptors of the same class built elsewhere meet by value.
    key_descriptor c_elsewhere("vc2.C");
    // This descriptor is a separate object that no caster was built with, so a lookup by address
    // alone would miss it.
    EXPECT_EQ(origin + 8, void_upcast(c_elsewhere, a, static_cast<void*>(origin)));
}

// The keys are used by no other test here, and no edge is registered for them. A failed lookup
// must answer null rather than hand back the unconverted address.
TEST(VoidCast, UnknownPairGivesNull) {
    key_descriptor a("vc3.A"), b("vc3.B");
    EXPECT_EQ(nullptr, void_upcast(b, a, static_cast<void*>(origin)));
    EXPECT_EQ(nullptr, void_downcast(b, a, static_cast<void*>(origin)));
}

// Five classes E -> D -> C -> B -> A, each edge with its own difference.
class ChainFixture : public ::testing::Test {
protected:
    static constexpr int classes = 5;
    // Entry k belongs to the edge from class k + 1 to class k. The signs are mixed so that sums
    // can shrink as well as grow: class 2 to class 0 gives 16 - 8 = 8.
    const std::array<std::ptrdiff_t, classes - 1> differences{{16, -8, 24, 40}};
    key_descriptor a{"chain.A"}, b{"chain.B"}, c{"chain.C"}, d{"chain.D"}, e{"chain.E"};
    // Position in this array is the class number used by the helpers. It stores addresses of the
    // members above, so it has to follow them.
    std::array<const extended_type_info*, classes> eti{{&a, &b, &c, &d, &e}};

    // The difference of class i (derived) from class j (base), j < i.
    std::ptrdiff_t expected(int i, int j) const {
        std::ptrdiff_t sum = 0;
        // Adds edges j up to i - 1; expected(3, 1) is -8 + 24 = 16.
        for (int k = j; k < i; ++k) {
            sum += differences[static_cast<std::size_t>(k)];
        }
        return sum;
    }

    // The edge is registered for as long as the returned pointer owns it; resetting the pointer
    // unregisters it.
    std::unique_ptr<test_caster> make_edge(int k) {
        return std::make_unique<test_caster>(*eti[static_cast<std::size_t>(k + 1)], *eti[static_cast<std::size_t>(k)],
                                             differences[static_cast<std::size_t>(k)]);
    }

    // Whether the pair is reachable, checking the address both ways.
    void expect_pair(int i, int j, bool present) {
        SCOPED_TRACE("pair " + std::to_string(i) + "->" + std::to_string(j));
        void* up = void_upcast(*eti[static_cast<std::size_t>(i)], *eti[static_cast<std::size_t>(j)],
                               static_cast<void*>(origin));
        void* down = void_downcast(*eti[static_cast<std::size_t>(i)], *eti[static_cast<std::size_t>(j)],
                                   static_cast<void*>(origin));
        if (present) {
            // For classes 2 and 0 the sum is 8, so up is origin - 8 and down is origin + 8.
            EXPECT_EQ(origin - expected(i, j), up);
            EXPECT_EQ(origin + expected(i, j), down);
        } else {
            EXPECT_EQ(nullptr, up);
            EXPECT_EQ(nullptr, down);
        }
    }
};

TEST_F(ChainFixture, EveryRegistrationOrderYieldsEveryPair) {
    // The order must start sorted, since std::next_permutation returns false on wrapping round to
    // the sorted order; from there the loop visits 4! = 24 orders.
    std::array<int, classes - 1> order{{0, 1, 2, 3}};
    int permutations = 0;
    do {
        std::string name = "order";
        for (int k : order) {
            name += " " + std::to_string(k);
        }
        SCOPED_TRACE(name);
        // Slots are indexed by edge number, not by time of registration, so the check below can
        // ask whether a given edge is still alive.
        std::vector<std::unique_ptr<test_caster>> edges(classes - 1);
        for (int k : order) {
            edges[static_cast<std::size_t>(k)] = make_edge(k);
        }
        for (int i = 1; i < classes; ++i) {
            for (int j = 0; j < i; ++j) {
                expect_pair(i, j, true);
            }
        }
        // Unregistering in the same order leaves exactly the pairs whose
        // whole chain is still registered.
        for (int k : order) {
            edges[static_cast<std::size_t>(k)].reset();
            for (int i = 1; i < classes; ++i) {
                for (int j = 0; j < i; ++j) {
                    // A pair needs the edges j to i - 1. Once edge 1 is gone, 4->2 still holds
                    // through edges 2 and 3, while 2->0 and 3->1 are lost. After the last reset no
                    // pair is left, so the next order starts without leftovers.
                    bool whole = true;
                    for (int m = j; m < i; ++m) {
                        whole = whole && edges[static_cast<std::size_t>(m)] != nullptr;
                    }
                    expect_pair(i, j, whole);
                }
            }
        }
        ++permutations;
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(24, permutations);
}

TEST_F(ChainFixture, UnregisteringEitherContributorRemovesTheShortcut) {
    for (bool base_edge_first : {true, false}) {
        for (bool remove_base_edge : {true, false}) {
            SCOPED_TRACE(std::string(base_edge_first ? "(B,A) first" : "(C,B) first") +
                         (remove_base_edge ? ", remove (B,A)" : ", remove (C,B)"));
            // Both casters end with the iteration, which leaves the registry without these edges
            // for the next combination.
            std::unique_ptr<test_caster> ba, cb;
            if (base_edge_first) {
                ba = make_edge(0);
                cb = make_edge(1);
            } else {
                cb = make_edge(1);
                ba = make_edge(0);
            }
            // Classes 2 and 0 have no caster of their own, so this pair exists purely as a
            // shortcut through class 1.
            expect_pair(2, 0, true);
            (remove_base_edge ? ba : cb).reset();
            expect_pair(2, 0, false);
            // Re-registering brings the shortcut back.
            if (remove_base_edge) {
                ba = make_edge(0);
            } else {
                cb = make_edge(1);
            }
            expect_pair(2, 0, true);
        }
    }
}

// A real hierarchy with a virtual base: the offset of the virtual base
// depends on the complete object.
struct vb_root {
    virtual ~vb_root() = default;
    int root = 1;
};
struct vb_left : virtual vb_root {
    int left = 2;
};
struct vb_right : virtual vb_root {
    int right = 3;
};
struct vb_bottom : vb_left, vb_right {
    int bottom = 4;
};

TEST(VoidCast, ThroughVirtualBase) {
    using vantle::serialization::extended_type_info_typeid;
    using vantle::serialization::void_cast_register;
    // Four direct edges are registered, but none from vb_bottom to vb_root. That pair must be
    // derived, and it can be reached through vb_left or vb_right, which share a single vb_root.
    void_cast_register<vb_left, vb_root>();
    void_cast_register<vb_right, vb_root>();
    void_cast_register<vb_bottom, vb_left>();
    void_cast_register<vb_bottom, vb_right>();
    const auto& root = extended_type_info_typeid<vb_root>::get_const_instance();
    const auto& left = extended_type_info_typeid<vb_left>::get_const_instance();
    const auto& right = extended_type_info_typeid<vb_right>::get_const_instance();
    const auto& bottom = extended_type_info_typeid<vb_bottom>::get_const_instance();

    vb_bottom object;
    void* most = &object;
    // The expected addresses come from the compiler's own conversions, so the test assumes no
    // particular object layout.
    EXPECT_EQ(static_cast<void*>(static_cast<vb_root*>(&object)), void_upcast(bottom, root, most));
    EXPECT_EQ(static_cast<void*>(static_cast<vb_right*>(&object)), void_upcast(bottom, right, most));
    EXPECT_EQ(static_cast<void*>(static_cast<vb_left*>(&object)), void_upcast(bottom, left, most));
    // The language forbids static_cast from a virtual base down to a derived class, so the result
    // is compared with the known start of the object.
    EXPECT_EQ(most, void_downcast(bottom, root, static_cast<void*>(static_cast<vb_root*>(&object))));
    EXPECT_EQ(most, void_downcast(bottom, right, static_cast<void*>(static_cast<vb_right*>(&object))));

    // In a complete vb_right the root may lie at another offset than inside vb_bottom, so one
    // fixed difference could not serve both objects.
    vb_right alone;
    EXPECT_EQ(static_cast<void*>(static_cast<vb_root*>(&alone)), void_upcast(right, root, static_cast<void*>(&alone)));
}

}  // namespace
