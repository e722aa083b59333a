// Serialization of std::map and std::multimap.
#ifndef VANTLE_SERIALIZATION_MAP_HPP
#define VANTLE_SERIALIZATION_MAP_HPP

#include <vantle/serialization/detail/collections.hpp>
#include <vantle/serialization/serialization.hpp>
#include <vantle/serialization/utility.hpp>

#include <map>

namespace vantle {
namespace serialization {

// Saves both map kinds as count, item version and key-value pairs. Loading builds each pair aside
// with a non-const key, inserts it, and then redirects the tracked addresses of key and value to
// the stored entry.
template <class K, class V, class C, class A>
struct serializer_of<std::map<K, V, C, A>> {
    static constexpr bool specialized = true;
    template <class Archive>
    static void save(Archive& ar, const std::map<K, V, C, A>& c, unsigned) {
        detail::save_map(ar, c);
    }
    template <class Archive>
    static void load(Archive& ar, std::map<K, V, C, A>& c, unsigned) {
        // Earlier contents are dropped. If a key occurs twice in the input, the first entry stays.
        detail::load_map(ar, c);
    }
};

template <class K, class V, class C, class A>
struct serializer_of<std::multimap<K, V, C, A>> {
    static constexpr bool specialized = true;
    template <class Archive>
    static void save(Archive& ar, const std::multimap<K, V, C, A>& c, unsigned) {
        detail::save_map(ar, c);
    }
    template <class Archive>
    static void load(Archive& ar, std::multimap<K, V, C, A>& c, unsigned) {
        // Inserting at the end hint keeps entries with equal keys in their saved order.
        detail::load_map(ar, c);
    }
};

}  // namespace serialization
}  // namespace vantle

#endif
