// Serialization of std::array (fixed-size C arrays need no header).
#ifndef VANTLE_SERIALIZATION_ARRAY_HPP
#define VANTLE_SERIALIZATION_ARRAY_HPP

#include <vantle/archive/archive_exception.hpp>
#include <vantle/serialization/detail/collections.hpp>
#include <vantle/serialization/serialization.hpp>

#include <array>
#include <cstddef>

namespace vantle {
namespace serialization {

// Writes a std::array as its length followed by the elements, with no item version between them.
// Loading reads the length back first and fills the existing elements in place.
template <class T, std::size_t N>
struct serializer_of<std::array<T, N>> {
    static constexpr bool specialized = true;
    template <class Archive>
    static void save(Archive& ar, const std::array<T, N>& a, unsigned) {
        ar << archive::collection_size_type(N);
        for (const T& e : a) {
            ar << e;
        }
    }
    template <class Archive>
    static void load(Archive& ar, std::array<T, N>& a, unsigned) {
        archive::collection_size_type count;
        ar >> count;
        // The length is part of the type, so a longer stored count fails just like a shorter one:
        // 4 stored elements read into an array of 3 throw before any element is overwritten.
        if (static_cast<std::size_t>(count) != N) {
            throw archive::archive_exception(archive::archive_exception::array_size_too_short);
        }
        for (T& e : a) {
            ar >> e;
        }
    }
};

}  // namespace serialization
}  // namespace vantle

#endif
