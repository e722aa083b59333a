// Serialization of std::list.
#ifndef VANTLE_SERIALIZATION_LIST_HPP
#define VANTLE_SERIALIZATION_LIST_HPP

#include <vantle/serialization/detail/collections.hpp>
#include <vantle/serialization/serialization.hpp>

#include <list>

namespace vantle {
namespace serialization {

// Saves a std::list as count, item version and elements, and loads it by appending
// default-constructed elements and reading each in place. List nodes never move, so tracked
// element addresses stay valid without being reset.
template <class T, class A>
struct serializer_of<std::list<T, A>> {
    static constexpr bool specialized = true;
    template <class Archive>
    static void save(Archive& ar, const std::list<T, A>& c, unsigned) {
        detail::save_collection(ar, c);
    }
    template <class Archive>
    static void load(Archive& ar, std::list<T, A>& c, unsigned) {
        detail::load_stable_sequence(ar, c);
    }
};

}  // namespace serialization
}  // namespace vantle

#endif
