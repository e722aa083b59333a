// How a value reaches its serialization code: a library-provided serializer
// for standard types, a free serialize function found by argument-dependent
// lookup in the type's namespace, or the type's serialize member.
#ifndef VANTLE_SERIALIZATION_SERIALIZATION_HPP
#define VANTLE_SERIALIZATION_SERIALIZATION_HPP

#include <vantle/serialization/access.hpp>

#include <type_traits>

namespace vantle {
namespace serialization {

// Specialised by the headers of standard types with save and load members.
template <class T, class Enable = void>
struct serializer_of {};

template <class T, class = void>
struct has_serializer_of : std::false_type {};
template <class T>
struct has_serializer_of<T, std::void_t<decltype(serializer_of<T>::specialized)>> : std::true_type {};

// The fallback: the type's own serialize member.
template <class Archive, class T>
inline void serialize(Archive& ar, T& t, const unsigned int file_version) {
    access::serialize(ar, t, file_version);
}

template <class Archive, class T>
inline void serialize_adl(Archive& ar, T& t, const unsigned int file_version) {
    // Unqualified, so a free serialize in T's namespace takes precedence.
    serialize(ar, t, file_version);
}

// The construction hook of objects loaded through pointers. Saving writes
// what the constructor needs before the object itself; loading reads it back
// and constructs the object in the storage given. A class without a default
// constructor provides both, in its own namespace:
//   template <class Archive> void save_construct_data(Archive&, const C*, unsigned);
//   template <class Archive> void load_construct_data(Archive&, C*, unsigned);
// The defaults write nothing and construct by the default constructor.
template <class Archive, class T>
inline void save_construct_data(Archive&, const T*, const unsigned int) {}

template <class Archive, class T>
inline void load_construct_data(Archive&, T* t, const unsigned int) {
    static_assert(std::is_default_constructible<T>::value,
                  "a class loaded through a pointer without a default constructor needs load_construct_data");
    access::construct<T>(t);
}

template <class Archive, class T>
inline void save_construct_data_adl(Archive& ar, const T* t, const unsigned int file_version) {
    save_construct_data(ar, t, file_version);
}

template <class Archive, class T>
inline void load_construct_data_adl(Archive& ar, T* t, const unsigned int file_version) {
    load_construct_data(ar, t, file_version);
}

}  // namespace serialization
}  // namespace vantle

#endif
