// Serialization of std::complex: the real part, then the imaginary part.
#ifndef VANTLE_SERIALIZATION_COMPLEX_HPP
#define VANTLE_SERIALIZATION_COMPLEX_HPP

#include <vantle/serialization/level.hpp>
#include <vantle/serialization/nvp.hpp>
#include <vantle/serialization/serialization.hpp>
#include <vantle/serialization/tracking.hpp>

#include <complex>

namespace vantle {
namespace serialization {

// Stores a complex number as two separate values of type T, which load must read in the order save
// wrote them.
template <class T>
struct serializer_of<std::complex<T>> {
    static constexpr bool specialized = true;
    template <class Archive>
    static void save(Archive& ar, const std::complex<T>& c, unsigned) {
        const T re = c.real();
        const T im = c.imag();
        ar << make_nvp("real", re);
        ar << make_nvp("imag", im);
    }
    template <class Archive>
    static void load(Archive& ar, std::complex<T>& c, unsigned) {
        T re{};
        T im{};
        ar >> make_nvp("real", re);
        ar >> make_nvp("imag", im);
        // Both parts are read into locals and assigned together, so an exception from either read
        // leaves c with its old value, not a new real part beside an old imaginary one.
        c = std::complex<T>(re, im);
    }
};

}  // namespace serialization
}  // namespace vantle

#endif
