// Whether an archive writes a contiguous run of arithmetic values in one
// block call: an output archive with the member template
//   template <class T> void save_array(const T* p, std::size_t n);
// or an input archive with
//   template <class T> void load_array(T* p, std::size_t n);
// The standard-type headers hand vectors, arrays and valarrays of
// arithmetic values (not bool) to these after the usual collection header.
#ifndef VANTLE_SERIALIZATION_DETAIL_ARRAY_OPTIMIZATION_HPP
#define VANTLE_SERIALIZATION_DETAIL_ARRAY_OPTIMIZATION_HPP

#include <cstddef>
#include <type_traits>
#include <utility>

namespace vantle {
namespace serialization {
namespace detail {

template <class Archive, class = void>
struct has_save_array : std::false_type {};
template <class Archive>
struct has_save_array<Archive, std::void_t<decltype(std::declval<Archive&>().template save_array<int>(
                                   std::declval<const int*>(), std::size_t()))>> : std::true_type {};

template <class Archive, class = void>
struct has_load_array : std::false_type {};
template <class Archive>
struct has_load_array<Archive, std::void_t<decltype(std::declval<Archive&>().template load_array<int>(
                                   std::declval<int*>(), std::size_t()))>> : std::true_type {};

template <class Archive>
struct has_array_optimization
    : std::integral_constant<bool, has_save_array<Archive>::value || has_load_array<Archive>::value> {};

// Element types that go through the block call when the archive has one.
template <class T>
constexpr bool is_block_element = std::is_arithmetic<T>::value && !std::is_same<T, bool>::value;

template <class Archive, class T>
constexpr bool uses_array_block = has_array_optimization<Archive>::value&& is_block_element<T>;

}  // namespace detail
}  // namespace serialization
}  // namespace vantle

#endif
