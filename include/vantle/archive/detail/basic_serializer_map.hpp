// An ordered set of serializers keyed by their type descriptors; one such
// map per archive class finds the pointer serializer of a class by name.
#ifndef VANTLE_ARCHIVE_DETAIL_BASIC_SERIALIZER_MAP_HPP
#define VANTLE_ARCHIVE_DETAIL_BASIC_SERIALIZER_MAP_HPP

#include <vantle/archive/detail/basic_serializer.hpp>
#include <vantle/serialization/config.hpp>
#include <vantle/serialization/extended_type_info.hpp>

#include <memory>

namespace vantle {
namespace archive {
namespace detail {

class VANTLE_SERIALIZATION_DECL basic_serializer_map {
public:
    basic_serializer_map();
    basic_serializer_map(const basic_serializer_map&) = delete;
    basic_serializer_map& operator=(const basic_serializer_map&) = delete;
    ~basic_serializer_map();

    // Keeps the serializer already present for an equal descriptor.
    bool insert(const basic_serializer* bs);
    // Removes this very serializer; its descriptor may already be gone.
    void erase(const basic_serializer* bs);
    const basic_serializer* find(const serialization::extended_type_info& eti) const;

private:
    // Kept out of the header so the container's code stays inside the
    // library and off its boundary.
    struct impl;
    std::unique_ptr<impl> m_impl;
};

}  // namespace detail
}  // namespace archive
}  // namespace vantle

#endif
