// Serialization of std::vector.
#ifndef VANTLE_SERIALIZATION_VECTOR_HPP
#define VANTLE_SERIALIZATION_VECTOR_HPP

#include <vantle/serialization/detail/collections.hpp>
#include <vantle/serialization/serialization.hpp>

#include <algorithm>
#include <vector>

namespace vantle {
namespace serialization {

// Serializes std::vector as a header followed by its elements in index order, with a separate
// specialisation for the packed std::vector<bool>. Both loads take the element count from
// load_collection_header and replace whatever the vector held.
template <class T, class A>
struct serializer_of<std::vector<T, A>> {
    static constexpr bool specialized = true;
    template <class Archive>
    static void save(Archive& ar, const std::vector<T, A>& v, unsigned) {
        detail::save_collection(ar, v);
    }
    template <class Archive>
    static void load(Archive& ar, std::vector<T, A>& v, unsigned) {
        const std::size_t count = detail::load_collection_header(ar);
        v.clear();
        // Reserved up front when plausible, so elements never move while
        // loaded and tracked addresses stay right.
        v.reserve(std::min(count, detail::reserve_limit<T>));
        for (std::size_t i = 0; i < count; ++i) {
            // The element is created first and then read in its final place, not in a temporary,
            // so T must be default constructible.
            v.emplace_back();
            ar >> v.back();
        }
    }
};

// Elements here are packed bits reached through proxy objects, so no bool& to one exists and each
// value passes through a real bool.
template <class A>
struct serializer_of<std::vector<bool, A>> {
    static constexpr bool specialized = true;
    template <class Archive>
    static void save(Archive& ar, const std::vector<bool, A>& v, unsigned) {
        // Written by hand, so the count and the item version must stay in the order
        // load_collection_header reads them.
        ar << archive::collection_size_type(v.size());
        ar << archive::item_version_type(0);
        for (bool b : v) {
            ar << b;
        }
    }
    template <class Archive>
    static void load(Archive& ar, std::vector<bool, A>& v, unsigned) {
        const std::size_t count = detail::load_collection_header(ar);
        v.clear();
        for (std::size_t i = 0; i < count; ++i) {
            bool b = false;
            ar >> b;
            v.push_back(b);
        }
    }
};

}  // namespace serialization
}  // namespace vantle

#endif
