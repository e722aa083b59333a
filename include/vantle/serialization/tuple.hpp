// Serialization of std::tuple: each member in order.
#ifndef VANTLE_SERIALIZATION_TUPLE_HPP
#define VANTLE_SERIALIZATION_TUPLE_HPP

#include <vantle/serialization/level.hpp>
#include <vantle/serialization/nvp.hpp>
#include <vantle/serialization/serialization.hpp>
#include <vantle/serialization/tracking.hpp>

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

namespace vantle {
namespace serialization {

// Saves and loads a tuple by unpacking it with std::apply and folding the members over the archive
// operator, first to last. No count is stored, so the loading tuple must list the same member
// types in the same order.
template <class... Ts>
struct serializer_of<std::tuple<Ts...>> {
    static constexpr bool specialized = true;
    template <class Archive>
    static void save(Archive& ar, const std::tuple<Ts...>& t, unsigned) {
        // For three members this expands to ((ar << e0) << e1) << e2; an empty tuple leaves just
        // ar.
        std::apply([&ar](const auto&... e) { (void)(ar << ... << make_nvp("element", e)); }, t);
    }
    template <class Archive>
    static void load(Archive& ar, std::tuple<Ts...>& t, unsigned) {
        std::apply([&ar](auto&... e) { (void)(ar >> ... >> make_nvp("element", e)); }, t);
    }
};

}  // namespace serialization
}  // namespace vantle

#endif
