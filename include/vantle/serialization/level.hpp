// How a type is serialized: as a primitive the format writes itself, as an
// object without class information, or as an object with it.
#ifndef VANTLE_SERIALIZATION_LEVEL_HPP
#define VANTLE_SERIALIZATION_LEVEL_HPP

#include <string>
#include <type_traits>

namespace vantle {
namespace serialization {

// Chooses at compile time how each type is serialized, as a number held in implementation_level.
// The primary template derives it from the kind of type, strings have their own specialisation,
// and VANTLE_CLASS_IMPLEMENTATION overrides it for a single class.
enum level_type { not_serializable = 0, primitive_type = 1, object_serializable = 2, object_class_info = 3 };

template <class T>
struct implementation_level
    : std::integral_constant<int, (std::is_arithmetic<T>::value || std::is_enum<T>::value) ? primitive_type
                                  : std::is_class<T>::value                                ? object_class_info
                                                                                           : not_serializable> {};

// A string is a class and would otherwise get object_class_info (3).
template <class C, class Tr, class A>
struct implementation_level<std::basic_string<C, Tr, A>> : std::integral_constant<int, primitive_type> {};

}  // namespace serialization
}  // namespace vantle

// E is looked up inside this namespace, so it may be written bare
// (object_serializable) or qualified (vantle::serialization::object_serializable).
#define VANTLE_CLASS_IMPLEMENTATION(T, E)                                 \
    namespace vantle {                                                    \
    namespace serialization {                                             \
    template <>                                                           \
    struct implementation_level<T> : std::integral_constant<int, (E)> {}; \
    }                                                                     \
    }

#endif
