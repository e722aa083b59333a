// Serialization of std::array of any element type (fixed-size C arrays need
// no header).
#ifndef VANTLE_SERIALIZATION_ARRAY_HPP
#define VANTLE_SERIALIZATION_ARRAY_HPP

#include <vantle/archive/archive_exception.hpp>
#include <vantle/serialization/detail/collections.hpp>
#include <vantle/serialization/nvp.hpp>
#include <vantle/serialization/serialization.hpp>

#include <array>
#include <cstddef>

namespace vantle {
namespace serialization {

// Writes the element count N ahead of the elements, and on load demands the same count before any
// element is read, so data from an array of one length never fills one of another.
template <class T, std::size_t N>
struct serializer_of<std::array<T, N>> {
    static constexpr bool specialized = true;
    template <class Archive>
    static void save(Archive& ar, const std::array<T, N>& a, unsigned) {
        const archive::collection_size_type count(N);
        ar << make_nvp("count", count);
        detail::save_elements(ar, a.data(), N);
    }
    template <class Archive>
    static void load(Archive& ar, std::array<T, N>& a, unsigned) {
        archive::collection_size_type count;
        ar >> make_nvp("count", count);
        // The length is part of the type and cannot follow the data: with N = 4, a stored 3 and a
        // stored 5 both throw here, while a still holds its old elements.
        if (static_cast<std::size_t>(count) != N) {
            throw archive::archive_exception(archive::archive_exception::array_size_too_short);
        }
        detail::load_elements(ar, a.data(), N);
    }
};

}  // namespace serialization
}  // namespace vantle

#endif
