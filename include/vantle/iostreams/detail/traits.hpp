// What a device or filter can do, told from its members: read, write, seek,
// close, or filter a buffer.
#ifndef VANTLE_IOSTREAMS_DETAIL_TRAITS_HPP
#define VANTLE_IOSTREAMS_DETAIL_TRAITS_HPP

#include <vantle/iostreams/positioning.hpp>

#include <ios>
#include <istream>
#include <ostream>
#include <streambuf>
#include <type_traits>
#include <utility>

namespace vantle {
namespace iostreams {
namespace detail {

template <class T, class = void>
struct has_read : std::false_type {};
template <class T>
struct has_read<T, std::void_t<decltype(std::declval<T&>().read(std::declval<char*>(), std::streamsize()))>>
    : std::true_type {};

template <class T, class = void>
struct has_write : std::false_type {};
template <class T>
struct has_write<T, std::void_t<decltype(std::declval<T&>().write(std::declval<const char*>(), std::streamsize()))>>
    : std::true_type {};

template <class T, class = void>
struct has_seek : std::false_type {};
template <class T>
struct has_seek<T, std::void_t<decltype(std::declval<T&>().seek(stream_offset(), std::ios_base::beg))>>
    : std::true_type {};

template <class T, class = void>
struct has_close : std::false_type {};
template <class T>
struct has_close<T, std::void_t<decltype(std::declval<T&>().close())>> : std::true_type {};

template <class T, class = void>
struct has_is_open : std::false_type {};
template <class T>
struct has_is_open<T, std::void_t<decltype(static_cast<bool>(std::declval<const T&>().is_open()))>> : std::true_type {};

// A filter: bool filter(const char*& src, const char* src_end, char*& dest,
// char* dest_end, bool flush), returning false once all its output is out.
template <class T, class = void>
struct is_filter : std::false_type {};
template <class T>
struct is_filter<T, std::void_t<decltype(static_cast<bool>(std::declval<T&>().filter(
                        std::declval<const char*&>(), std::declval<const char*>(), std::declval<char*&>(),
                        std::declval<char*>(), true)))>> : std::true_type {};

template <class T>
struct is_std_io : std::integral_constant<bool, std::is_base_of<std::ios_base, T>::value ||
                                                    std::is_base_of<std::streambuf, T>::value> {};

}  // namespace detail
}  // namespace iostreams
}  // namespace vantle

#endif
