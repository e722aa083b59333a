// Definitions of archive_serializer_map, included only by the library that
// instantiates the map of its archive classes.
#ifndef VANTLE_ARCHIVE_IMPL_ARCHIVE_SERIALIZER_MAP_IPP
#define VANTLE_ARCHIVE_IMPL_ARCHIVE_SERIALIZER_MAP_IPP

#include <vantle/archive/detail/archive_serializer_map.hpp>
#include <vantle/archive/detail/basic_serializer_map.hpp>
#include <vantle/serialization/singleton.hpp>

namespace vantle {
namespace archive {
namespace detail {
namespace extra_detail {

template <class Archive>
class map : public basic_serializer_map {};

}  // namespace extra_detail

template <class Archive>
bool archive_serializer_map<Archive>::insert(const basic_serializer* bs) {
    return serialization::singleton<extra_detail::map<Archive>>::get_mutable_instance().insert(bs);
}

template <class Archive>
void archive_serializer_map<Archive>::erase(const basic_serializer* bs) {
    if (serialization::singleton<extra_detail::map<Archive>>::is_destroyed()) {
        return;
    }
    serialization::singleton<extra_detail::map<Archive>>::get_mutable_instance().erase(bs);
}

template <class Archive>
const basic_serializer* archive_serializer_map<Archive>::find(const serialization::extended_type_info& eti) {
    if (serialization::singleton<extra_detail::map<Archive>>::is_destroyed()) {
        return nullptr;
    }
    return serialization::singleton<extra_detail::map<Archive>>::get_const_instance().find(eti);
}

}  // namespace detail
}  // namespace archive
}  // namespace vantle

#endif
