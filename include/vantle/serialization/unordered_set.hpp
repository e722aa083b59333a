// Serialization of std::unordered_set and std::unordered_multiset.
#ifndef VANTLE_SERIALIZATION_UNORDERED_SET_HPP
#define VANTLE_SERIALIZATION_UNORDERED_SET_HPP

#include <vantle/serialization/detail/collections.hpp>
#include <vantle/serialization/serialization.hpp>

#include <unordered_set>

namespace vantle {
namespace serialization {

// Connects std::unordered_set and std::unordered_multiset to the library by specialising
// serializer_of for them. They use the same save_collection and load_set helpers as the ordered
// sets, so a change to either helper reaches the hashed containers too. The version argument is
// ignored.
template <class K, class H, class E, class A>
struct serializer_of<std::unordered_set<K, H, E, A>> {
    static constexpr bool specialized = true;
    template <class Archive>
    static void save(Archive& ar, const std::unordered_set<K, H, E, A>& c, unsigned) {
        detail::save_collection(ar, c);
    }
    template <class Archive>
    static void load(Archive& ar, std::unordered_set<K, H, E, A>& c, unsigned) {
        detail::load_set(ar, c);
    }
};

// Equal keys are legal here, unlike in the specialisation above, yet both load through load_set,
// which therefore has to suit both.
template <class K, class H, class E, class A>
struct serializer_of<std::unordered_multiset<K, H, E, A>> {
    static constexpr bool specialized = true;
    template <class Archive>
    static void save(Archive& ar, const std::unordered_multiset<K, H, E, A>& c, unsigned) {
        detail::save_collection(ar, c);
    }
    template <class Archive>
    static void load(Archive& ar, std::unordered_multiset<K, H, E, A>& c, unsigned) {
        detail::load_set(ar, c);
    }
};

}  // namespace serialization
}  // namespace vantle

#endif
