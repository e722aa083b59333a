// The current version of a class, stored in its class information so that
// its serializer can read archives written by older programs.
#ifndef VANTLE_SERIALIZATION_VERSION_HPP
#define VANTLE_SERIALIZATION_VERSION_HPP

#include <type_traits>

namespace vantle {
namespace serialization {

template <class T>
struct version : std::integral_constant<unsigned, 0> {};

}  // namespace serialization
}  // namespace vantle

#define VANTLE_CLASS_VERSION(T, N)                                \
    namespace vantle {                                            \
    namespace serialization {                                     \
    template <>                                                   \
    struct version<T> : std::integral_constant<unsigned, (N)> {}; \
    }                                                             \
    }

#endif
