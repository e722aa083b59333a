// Serialization of std::shared_ptr: the pointee is saved as through a raw
// pointer; on load every shared_ptr to one object joins one shared state,
// kept by the archive until it is destroyed.
#ifndef VANTLE_SERIALIZATION_SHARED_PTR_HPP
#define VANTLE_SERIALIZATION_SHARED_PTR_HPP

#include <vantle/archive/archive_exception.hpp>
#include <vantle/archive/detail/basic_serializer.hpp>
#include <vantle/archive/detail/iserializer.hpp>
#include <vantle/archive/detail/oserializer.hpp>
#include <vantle/serialization/detail/collections.hpp>
#include <vantle/serialization/nvp.hpp>
#include <vantle/serialization/serialization.hpp>

#include <memory>

namespace vantle {
namespace serialization {
namespace detail {

template <class Archive, class T>
void save_shared(Archive& ar, const T* raw) {
    ar << make_nvp("px", raw);
}

// Loads a pointer and makes p share the object with every other shared_ptr
// of this archive to it. An object still loading (one that refers to itself
// through its members) is joined at once but owned only once it completes:
// until then a failure frees it where it loads, and nothing else does.
template <class Archive, class T>
void load_shared(Archive& ar, std::shared_ptr<T>& p) {
    T* raw = nullptr;
    void* complete = nullptr;
    const archive::detail::basic_pointer_iserializer* bpis = nullptr;
    named_action(ar, "px", [&](Archive& a) { bpis = archive::detail::load_pointer(a, raw, complete); });
    if (raw == nullptr) {
        p.reset();
        return;
    }
    auto& owners = ar.pointer_owners();
    auto it = owners.find(complete);
    if (it == owners.end()) {
        if (!ar.was_created(complete)) {
            // Not a heap object of this archive: nothing may own it.
            throw archive::archive_exception(archive::archive_exception::pointer_conflict);
        }
        // Deleted as the complete class that was loaded, whatever the
        // declared type, and only once armed.
        const archive::detail::basic_iserializer* loader = &bpis->object_loader();
        auto armed = std::make_shared<bool>(false);
        std::shared_ptr<void> owner(complete, [loader, armed](void* q) {
            if (*armed) {
                loader->delete_object(q);
            }
        });
        it = owners.emplace(complete, typename Archive::pointer_owner{false, std::move(owner), armed}).first;
        if (ar.is_complete(complete)) {
            // From here the shared owners delete it, not delete_created_pointers.
            *armed = true;
            ar.release_created_pointer(complete);
        }
    } else if (it->second.unique) {
        throw archive::archive_exception(archive::archive_exception::pointer_conflict);
    }
    p = std::shared_ptr<T>(it->second.shared, raw);
}

}  // namespace detail

template <class T>
struct serializer_of<std::shared_ptr<T>> {
    static constexpr bool specialized = true;
    template <class Archive>
    static void save(Archive& ar, const std::shared_ptr<T>& p, unsigned) {
        detail::save_shared(ar, p.get());
    }
    template <class Archive>
    static void load(Archive& ar, std::shared_ptr<T>& p, unsigned) {
        detail::load_shared(ar, p);
    }
};

}  // namespace serialization
}  // namespace vantle

#endif
