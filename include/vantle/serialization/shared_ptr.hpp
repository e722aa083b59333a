// Serialization of std::shared_ptr: the pointee is saved as through a raw
// pointer; on load every shared_ptr to one object joins one shared state,
// kept by the archive until it is destroyed.
#ifndef VANTLE_SERIALIZATION_SHARED_PTR_HPP
#define VANTLE_SERIALIZATION_SHARED_PTR_HPP

#include <vantle/archive/archive_exception.hpp>
#include <vantle/archive/detail/basic_serializer.hpp>
#include <vantle/archive/detail/iserializer.hpp>
#include <vantle/archive/detail/oserializer.hpp>
#include <vantle/serialization/serialization.hpp>

#include <memory>

namespace vantle {
namespace serialization {

template <class T>
struct serializer_of<std::shared_ptr<T>> {
    static constexpr bool specialized = true;
    template <class Archive>
    static void save(Archive& ar, const std::shared_ptr<T>& p, unsigned) {
        const T* raw = p.get();
        ar << raw;
    }
    template <class Archive>
    static void load(Archive& ar, std::shared_ptr<T>& p, unsigned) {
        T* raw = nullptr;
        void* complete = nullptr;
        const archive::detail::basic_pointer_iserializer* bpis = archive::detail::load_pointer(ar, raw, complete);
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
            // declared type.
            const archive::detail::basic_iserializer* loader = &bpis->object_loader();
            std::shared_ptr<void> owner(complete, [loader](void* q) { loader->delete_object(q); });
            it = owners.emplace(complete, typename Archive::pointer_owner{false, std::move(owner)}).first;
            // From here the shared owners delete it, not delete_created_pointers.
            ar.release_created_pointer(complete);
        } else if (it->second.unique) {
            throw archive::archive_exception(archive::archive_exception::pointer_conflict);
        }
        p = std::shared_ptr<T>(it->second.shared, raw);
    }
};

}  // namespace serialization
}  // namespace vantle

#endif
