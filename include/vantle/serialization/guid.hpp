// The external class name (key) bound to a type by the export macros; null
// for types that were never exported.
#ifndef VANTLE_SERIALIZATION_GUID_HPP
#define VANTLE_SERIALIZATION_GUID_HPP

#include <type_traits>

namespace vantle {
namespace serialization {
namespace ext {

template <class T>
struct guid_impl {
    static const char* call() noexcept { return nullptr; }
};

}  // namespace ext

template <class T>
struct guid_defined : std::false_type {};

template <class T>
inline const char* guid() noexcept {
    return ext::guid_impl<std::remove_cv_t<T>>::call();
}

}  // namespace serialization
}  // namespace vantle

#endif
