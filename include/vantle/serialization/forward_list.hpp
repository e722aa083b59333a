// Serialization of std::forward_list, laid out as the other sequences.
#ifndef VANTLE_SERIALIZATION_FORWARD_LIST_HPP
#define VANTLE_SERIALIZATION_FORWARD_LIST_HPP

#include <vantle/serialization/detail/collections.hpp>
#include <vantle/serialization/nvp.hpp>
#include <vantle/serialization/serialization.hpp>

#include <cstddef>
#include <forward_list>
#include <iterator>

namespace vantle {
namespace serialization {

// Saving writes the count and item version, then the elements from front to back; loading reads
// them in that same order and rebuilds the list behind a moving tail iterator.
template <class T, class A>
struct serializer_of<std::forward_list<T, A>> {
    static constexpr bool specialized = true;
    template <class Archive>
    static void save(Archive& ar, const std::forward_list<T, A>& c, unsigned) {
        // std::forward_list has no size(), so the count takes a full walk of the list before the
        // elements are written in a second one.
        const auto size = static_cast<std::size_t>(std::distance(c.begin(), c.end()));
        detail::save_collection_header(ar, size, version<T>::value);
        for (const T& e : c) {
            ar << make_nvp("item", e);
        }
    }
    template <class Archive>
    static void load(Archive& ar, std::forward_list<T, A>& c, unsigned) {
        const std::size_t count = detail::load_collection_header(ar);
        c.clear();
        // Appended in place at the end, so loaded elements never move.
        auto last = c.before_begin();
        for (std::size_t i = 0; i < count; ++i) {
            // Value-initialises the new element, so T needs a default constructor; the returned
            // iterator is the next insertion point, which keeps the saved order.
            last = c.emplace_after(last);
            ar >> make_nvp("item", *last);
        }
    }
};

}  // namespace serialization
}  // namespace vantle

#endif
