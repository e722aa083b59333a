// Serializes the base-class part of an object and registers the conversion
// between the two classes, which pointers to the base need.
#ifndef VANTLE_SERIALIZATION_BASE_OBJECT_HPP
#define VANTLE_SERIALIZATION_BASE_OBJECT_HPP

#include <vantle/serialization/void_cast.hpp>

#include <type_traits>

namespace vantle {
namespace serialization {

template <class Base, class Derived>
inline Base& base_object(Derived& d) {
    static_assert(std::is_base_of<Base, Derived>::value, "base_object needs a base class");
    void_cast_register<std::remove_const_t<Derived>, std::remove_const_t<Base>>();
    return d;
}

template <class Base, class Derived>
inline const Base& base_object(const Derived& d) {
    static_assert(std::is_base_of<Base, Derived>::value, "base_object needs a base class");
    void_cast_register<std::remove_const_t<Derived>, std::remove_const_t<Base>>();
    return d;
}

}  // namespace serialization
}  // namespace vantle

#endif
