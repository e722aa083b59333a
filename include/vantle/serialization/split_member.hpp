// Lets a class write separate save and load members instead of serialize.
#ifndef VANTLE_SERIALIZATION_SPLIT_MEMBER_HPP
#define VANTLE_SERIALIZATION_SPLIT_MEMBER_HPP

#include <vantle/serialization/access.hpp>

namespace vantle {
namespace serialization {

template <class Archive, class T>
inline void split_member(Archive& ar, T& t, const unsigned int file_version) {
    if constexpr (Archive::is_saving::value) {
        access::member_save(ar, static_cast<const T&>(t), file_version);
    } else {
        access::member_load(ar, t, file_version);
    }
}

// Lets a type with free save and load functions provide one serialize.
template <class Archive, class T>
inline void split_free(Archive& ar, T& t, const unsigned int file_version) {
    if constexpr (Archive::is_saving::value) {
        save(ar, static_cast<const T&>(t), file_version);
    } else {
        load(ar, t, file_version);
    }
}

}  // namespace serialization
}  // namespace vantle

#define VANTLE_SERIALIZATION_SPLIT_MEMBER()                             \
    template <class Archive>                                            \
    void serialize(Archive& ar, const unsigned int file_version) {      \
        ::vantle::serialization::split_member(ar, *this, file_version); \
    }

#endif
