// Serialization of std::set and std::multiset.
#ifndef VANTLE_SERIALIZATION_SET_HPP
#define VANTLE_SERIALIZATION_SET_HPP

#include <vantle/serialization/detail/collections.hpp>
#include <vantle/serialization/serialization.hpp>

#include <set>

namespace vantle {
namespace serialization {

// Connects std::set and std::multiset to the library by specialising serializer_of for them. Both
// hand the whole container to shared helpers, save_collection on the way out and load_set on the
// way in, so these two must agree on the layout. The version argument is ignored.
template <class K, class C, class A>
struct serializer_of<std::set<K, C, A>> {
    // has_serializer_of checks only that this name exists, not its value, so setting it to false
    // would not switch the serializer off.
    static constexpr bool specialized = true;
    template <class Archive>
    static void save(Archive& ar, const std::set<K, C, A>& c, unsigned) {
        detail::save_collection(ar, c);
    }
    template <class Archive>
    static void load(Archive& ar, std::set<K, C, A>& c, unsigned) {
        detail::load_set(ar, c);
    }
};

template <class K, class C, class A>
struct serializer_of<std::multiset<K, C, A>> {
    static constexpr bool specialized = true;
    template <class Archive>
    static void save(Archive& ar, const std::multiset<K, C, A>& c, unsigned) {
        detail::save_collection(ar, c);
    }
    template <class Archive>
    static void load(Archive& ar, std::multiset<K, C, A>& c, unsigned) {
        detail::load_set(ar, c);
    }
};

}  // namespace serialization
}  // namespace vantle

#endif
