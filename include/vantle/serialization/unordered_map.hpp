// Serialization of std::unordered_map and std::unordered_multimap.
#ifndef VANTLE_SERIALIZATION_UNORDERED_MAP_HPP
#define VANTLE_SERIALIZATION_UNORDERED_MAP_HPP

#include <vantle/serialization/detail/collections.hpp>
#include <vantle/serialization/serialization.hpp>
#include <vantle/serialization/utility.hpp>

#include <unordered_map>

namespace vantle {
namespace serialization {

// Connects std::unordered_map and std::unordered_multimap to the library by specialising
// serializer_of for them. Saving goes through save_map and loading through load_map, whatever the
// hash, equality and allocator types, so the two helpers must agree on the layout. The version
// argument is ignored.
template <class K, class V, class H, class E, class A>
struct serializer_of<std::unordered_map<K, V, H, E, A>> {
    static constexpr bool specialized = true;
    template <class Archive>
    static void save(Archive& ar, const std::unordered_map<K, V, H, E, A>& c, unsigned) {
        detail::save_map(ar, c);
    }
    template <class Archive>
    static void load(Archive& ar, std::unordered_map<K, V, H, E, A>& c, unsigned) {
        detail::load_map(ar, c);
    }
};

// Shares load_map with the unique-key container, so a change to that helper has to hold both where
// a repeated key is a separate entry and where it is not.
template <class K, class V, class H, class E, class A>
struct serializer_of<std::unordered_multimap<K, V, H, E, A>> {
    static constexpr bool specialized = true;
    template <class Archive>
    static void save(Archive& ar, const std::unordered_multimap<K, V, H, E, A>& c, unsigned) {
        detail::save_map(ar, c);
    }
    template <class Archive>
    static void load(Archive& ar, std::unordered_multimap<K, V, H, E, A>& c, unsigned) {
        detail::load_map(ar, c);
    }
};

}  // namespace serialization
}  // namespace vantle

#endif
