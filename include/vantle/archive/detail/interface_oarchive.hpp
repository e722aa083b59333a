// The operators a caller saves through: <<, & and register_type.
#ifndef VANTLE_ARCHIVE_DETAIL_INTERFACE_OARCHIVE_HPP
#define VANTLE_ARCHIVE_DETAIL_INTERFACE_OARCHIVE_HPP

#include <vantle/archive/detail/basic_serializer.hpp>

#include <type_traits>

namespace vantle {
namespace archive {
namespace detail {

template <class Archive, class T>
const basic_pointer_oserializer* register_type_for_save(Archive& ar);

template <class Archive>
class interface_oarchive {
public:
    using is_saving = std::true_type;
    using is_loading = std::false_type;

    Archive* This() noexcept { return static_cast<Archive*>(this); }

    // Fixes the class id of T now and instantiates its pointer serializer.
    template <class T>
    const basic_pointer_oserializer* register_type(const T* = nullptr) {
        return register_type_for_save<Archive, T>(*This());
    }

    template <class T>
    Archive& operator<<(const T& t) {
        This()->save_override(t);
        return *This();
    }
    template <class T>
    Archive& operator&(const T& t) {
        return *this << t;
    }

    template <class Helper>
    Helper& get_helper(const void* id) {
        return This()->get_helper_collection().template find_helper<Helper>(id);
    }

protected:
    interface_oarchive() = default;
    ~interface_oarchive() = default;
};

}  // namespace detail
}  // namespace archive
}  // namespace vantle

#endif
