// Serialization of std::bitset: its bits as a text of '0' and '1', highest
// bit first, whatever the width.
#ifndef VANTLE_SERIALIZATION_BITSET_HPP
#define VANTLE_SERIALIZATION_BITSET_HPP

#include <vantle/archive/archive_exception.hpp>
#include <vantle/serialization/nvp.hpp>
#include <vantle/serialization/serialization.hpp>

#include <bitset>
#include <cstddef>
#include <string>

namespace vantle {
namespace serialization {

// Saves the bits as one string and, on load, rebuilds the set only from a string of exactly N
// characters.
template <std::size_t N>
struct serializer_of<std::bitset<N>> {
    static constexpr bool specialized = true;
    template <class Archive>
    static void save(Archive& ar, const std::bitset<N>& b, unsigned) {
        const std::string bits = b.to_string();
        ar << make_nvp("bits", bits);
    }
    template <class Archive>
    static void load(Archive& ar, std::bitset<N>& b, unsigned) {
        std::string bits;
        ar >> make_nvp("bits", bits);
        // The bitset constructor would fill missing high bits with zeros and ignore characters
        // past N, so the length is checked first. With N = 4, the value 5 is stored as "0101"; a
        // stored "101" throws, and b keeps its old bits.
        if (bits.size() != N || bits.find_first_not_of("01") != std::string::npos) {
            throw archive::archive_exception(archive::archive_exception::array_size_too_short);
        }
        b = std::bitset<N>(bits);
    }
};

}  // namespace serialization
}  // namespace vantle

#endif
