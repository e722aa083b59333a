// Binds an external class name (key) to a class and instantiates its
// pointer serializers for every archive whose header was included before,
// so that pointers to a base can save and load objects of this class.
#ifndef VANTLE_SERIALIZATION_EXPORT_HPP
#define VANTLE_SERIALIZATION_EXPORT_HPP

#include <vantle/archive/detail/iserializer.hpp>
#include <vantle/archive/detail/oserializer.hpp>
#include <vantle/archive/detail/register_archive.hpp>
#include <vantle/serialization/extended_type_info_typeid.hpp>
#include <vantle/serialization/guid.hpp>
#include <vantle/serialization/singleton.hpp>

#include <type_traits>

namespace vantle {
namespace archive {
namespace detail {

// Ties a class to its external key and sets up its pointer serializers during static
// initialisation. The macros at the end specialise guid_impl, which supplies the key, and
// init_guid, whose static reference runs export_guid when it is initialised. That call first
// creates the type descriptor and then, for a class that is not abstract, asks for its pointer
// serialization. The instantiate member creates the singleton that saves or loads pointers to one
// class through one archive type.
template <class Archive, class Serializable>
void ptr_serialization_support<Archive, Serializable>::instantiate() {
    if constexpr (Archive::is_saving::value) {
        serialization::singleton<pointer_oserializer<Archive, Serializable>>::get_const_instance();
    } else if constexpr (!std::is_abstract<Serializable>::value) {
        // No object of an abstract class can be created, so there is nothing to load into; if
        // constexpr keeps pointer_iserializer from even being instantiated for one.
        serialization::singleton<pointer_iserializer<Archive, Serializable>>::get_const_instance();
    }
}

namespace extra_detail {

template <class T>
struct guid_initializer {
    const guid_initializer& export_guid() const {
        // The default descriptor registers the type and its key in its constructor, so this runs
        // for abstract classes too.
        serialization::type_info_implementation<T>::type::get_const_instance();
        if constexpr (!std::is_abstract<T>::value) {
            // The null pointer passes only the type T; no object is involved.
            instantiate_ptr_serialization(static_cast<T*>(nullptr), 0, adl_tag());
        }
        return *this;
    }
};

// Left undefined here; VANTLE_CLASS_EXPORT_IMPLEMENT supplies the specialisation for each exported
// class.
template <class T>
struct init_guid;

}  // namespace extra_detail
}  // namespace detail
}  // namespace archive
}  // namespace vantle

// Use at global scope, because it opens namespace vantle itself, and before anything instantiates
// guid for T, since a specialisation may not follow its first use.
#define VANTLE_CLASS_EXPORT_KEY2(T, K)                   \
    namespace vantle {                                   \
    namespace serialization {                            \
    template <>                                          \
    struct guid_defined<T> : std::true_type {};          \
    namespace ext {                                      \
    template <>                                          \
    struct guid_impl<T> {                                \
        static const char* call() noexcept { return K; } \
    };                                                   \
    }                                                    \
    }                                                    \
    }

// The key is T exactly as spelled: shapes::circle gives "shapes::circle", while circle gives
// "circle", a different key.
#define VANTLE_CLASS_EXPORT_KEY(T) VANTLE_CLASS_EXPORT_KEY2(T, #T)

// A full specialisation is no longer a template, so g is initialised even though nothing names it.
#define VANTLE_CLASS_EXPORT_IMPLEMENT(T)                                                                 \
    namespace vantle {                                                                                   \
    namespace archive {                                                                                  \
    namespace detail {                                                                                   \
    namespace extra_detail {                                                                             \
    template <>                                                                                          \
    struct init_guid<T> {                                                                                \
        static inline const guid_initializer<T>& g =                                                     \
            ::vantle::serialization::singleton<guid_initializer<T>>::get_const_instance().export_guid(); \
    };                                                                                                   \
    }                                                                                                    \
    }                                                                                                    \
    }                                                                                                    \
    }

// The key comes first because the second macro creates the descriptor, whose constructor reads
// guid.
#define VANTLE_CLASS_EXPORT_GUID(T, K) \
    VANTLE_CLASS_EXPORT_KEY2(T, K)     \
    VANTLE_CLASS_EXPORT_IMPLEMENT(T)

#define VANTLE_CLASS_EXPORT(T) VANTLE_CLASS_EXPORT_GUID(T, #T)

#endif
