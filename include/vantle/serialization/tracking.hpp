// Whether objects of a type are tracked (saved once and referred to after).
// Selective tracking tracks a type exactly when it is also serialized
// through pointers somewhere in the program.
#ifndef VANTLE_SERIALIZATION_TRACKING_HPP
#define VANTLE_SERIALIZATION_TRACKING_HPP

#include <vantle/serialization/level.hpp>

#include <type_traits>

namespace vantle {
namespace serialization {

enum tracking_type { track_never = 0, track_selectively = 1, track_always = 2 };

template <class T>
struct tracking_level
    : std::integral_constant<int, implementation_level<T>::value == primitive_type ? track_never : track_selectively> {
};

}  // namespace serialization
}  // namespace vantle

// E may be written bare (track_always) or qualified.
#define VANTLE_CLASS_TRACKING(T, E)                                 \
    namespace vantle {                                              \
    namespace serialization {                                       \
    template <>                                                     \
    struct tracking_level<T> : std::integral_constant<int, (E)> {}; \
    }                                                               \
    }

#endif
