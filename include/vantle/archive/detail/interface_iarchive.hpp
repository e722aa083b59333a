// The operators a caller loads through: >>, & and register_type.
#ifndef VANTLE_ARCHIVE_DETAIL_INTERFACE_IARCHIVE_HPP
#define VANTLE_ARCHIVE_DETAIL_INTERFACE_IARCHIVE_HPP

#include <vantle/archive/detail/basic_serializer.hpp>

#include <type_traits>

namespace vantle {
namespace archive {
namespace detail {

// The loading operators forward to the concrete archive: operator& hands its argument to
// operator>>, which calls the archive's load_override and returns the archive, so calls can be
// chained. Helpers and type registration reach the archive the same way, through This(). Nothing
// is stored here.
template <class Archive, class T>
const basic_pointer_iserializer* register_type_for_load(Archive& ar);

template <class Archive>
class interface_iarchive {
public:
    using is_saving = std::false_type;
    using is_loading = std::true_type;

    // The downcast holds only if Archive itself derives from interface_iarchive<Archive>.
    Archive* This() noexcept { return static_cast<Archive*>(this); }

    template <class T>
    const basic_pointer_iserializer* register_type(T* = nullptr) {
        return register_type_for_load<Archive, T>(*This());
    }

    template <class T>
    Archive& operator>>(T& t) {
        This()->load_override(t);
        return *This();
    }
    // Lets wrapper temporaries such as make_nvp results be loaded.
    template <class T, class = typename T::is_wrapper>
    Archive& operator>>(const T& t) {
        // A temporary binds only to a const reference, yet loading has to write through the
        // wrapper, so the const is cast away.
        This()->load_override(const_cast<T&>(t));
        return *This();
    }
    template <class T>
    Archive& operator&(T& t) {
        return *this >> t;
    }
    template <class T, class = typename T::is_wrapper>
    Archive& operator&(const T& t) {
        return *this >> t;
    }

    template <class Helper>
    Helper& get_helper(const void* id) {
        return This()->get_helper_collection().template find_helper<Helper>(id);
    }

protected:
    interface_iarchive() = default;
    ~interface_iarchive() = default;
};

}  // namespace detail
}  // namespace archive
}  // namespace vantle

#endif
