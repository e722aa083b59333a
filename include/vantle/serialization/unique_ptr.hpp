// Serialization of std::unique_ptr: the pointee is saved as through a raw
// pointer; on load the archive checks that no two owners get one object.
#ifndef VANTLE_SERIALIZATION_UNIQUE_PTR_HPP
#define VANTLE_SERIALIZATION_UNIQUE_PTR_HPP

#include <vantle/archive/archive_exception.hpp>
#include <vantle/archive/detail/iserializer.hpp>
#include <vantle/archive/detail/oserializer.hpp>
#include <vantle/serialization/detail/collections.hpp>
#include <vantle/serialization/nvp.hpp>
#include <vantle/serialization/serialization.hpp>

#include <memory>

namespace vantle {
namespace serialization {
namespace detail {

// Claims the object at complete for a unique owner. An object not created
// by a pointer load of this archive, already owned, or still loading (it
// would own itself through its own members) cannot be.
template <class Archive>
void claim_unique(Archive& ar, const void* complete) {
    if (!ar.is_complete(complete)) {
        throw archive::archive_exception(archive::archive_exception::pointer_conflict);
    }
    auto inserted = ar.pointer_owners().emplace(complete, typename Archive::pointer_owner{true, nullptr, nullptr});
    if (!inserted.second) {
        throw archive::archive_exception(archive::archive_exception::pointer_conflict);
    }
    // From here the smart pointer deletes it, not delete_created_pointers.
    ar.release_created_pointer(complete);
}

template <class T>
struct always_false : std::false_type {};

}  // namespace detail

template <class T, class D>
struct serializer_of<std::unique_ptr<T, D>> {
    static constexpr bool specialized = true;
    template <class Archive>
    static void save(Archive& ar, const std::unique_ptr<T, D>& p, unsigned) {
        const T* raw = p.get();
        ar << make_nvp("px", raw);
    }
    template <class Archive>
    static void load(Archive& ar, std::unique_ptr<T, D>& p, unsigned) {
        T* raw = nullptr;
        void* complete = nullptr;
        detail::named_action(ar, "px", [&](Archive& a) { archive::detail::load_pointer(a, raw, complete); });
        if (raw != nullptr) {
            detail::claim_unique(ar, complete);
        }
        p.reset(raw);
    }
};

// The archive does not store the length of the array behind the pointer.
template <class T, class D>
struct serializer_of<std::unique_ptr<T[], D>> {
    static constexpr bool specialized = true;
    template <class Archive>
    static void save(Archive&, const std::unique_ptr<T[], D>&, unsigned) {
        static_assert(detail::always_false<T>::value,
                      "std::unique_ptr<T[]> cannot be serialized: its length is unknown; use std::vector<T>");
    }
    template <class Archive>
    static void load(Archive&, std::unique_ptr<T[], D>&, unsigned) {
        static_assert(detail::always_false<T>::value,
                      "std::unique_ptr<T[]> cannot be serialized: its length is unknown; use std::vector<T>");
    }
};

}  // namespace serialization
}  // namespace vantle

#endif
