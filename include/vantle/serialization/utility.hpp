// Serialization of std::pair.
#ifndef VANTLE_SERIALIZATION_UTILITY_HPP
#define VANTLE_SERIALIZATION_UTILITY_HPP

#include <vantle/serialization/level.hpp>
#include <vantle/serialization/nvp.hpp>
#include <vantle/serialization/serialization.hpp>
#include <vantle/serialization/tracking.hpp>

#include <type_traits>
#include <utility>

namespace vantle {
namespace serialization {

// Stores a pair as its two members, first before second, and loads them in that order. The two
// trait specializations give every pair the object_serializable level and turn tracking off,
// whatever F and S are.
template <class F, class S>
struct implementation_level<std::pair<F, S>> : std::integral_constant<int, object_serializable> {};
template <class F, class S>
struct tracking_level<std::pair<F, S>> : std::integral_constant<int, track_never> {};

template <class F, class S>
struct serializer_of<std::pair<F, S>> {
    static constexpr bool specialized = true;
    template <class Archive>
    static void save(Archive& ar, const std::pair<F, S>& p, unsigned) {
        ar << make_nvp("first", p.first);
        ar << make_nvp("second", p.second);
    }
    template <class Archive>
    static void load(Archive& ar, std::pair<F, S>& p, unsigned) {
        // Map elements are pairs with a const key: for F = const int the cast yields int&, which
        // the archive can load into.
        ar >> make_nvp("first", const_cast<std::remove_const_t<F>&>(p.first));
        ar >> make_nvp("second", p.second);
    }
};

}  // namespace serialization
}  // namespace vantle

#endif
