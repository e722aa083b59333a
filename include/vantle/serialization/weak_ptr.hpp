// Serialization of std::weak_ptr: saved as the shared_ptr it locks to, so it
// shares the object with the shared_ptrs of the same archive. On load it
// stays valid while the archive or another shared_ptr holds the object.
#ifndef VANTLE_SERIALIZATION_WEAK_PTR_HPP
#define VANTLE_SERIALIZATION_WEAK_PTR_HPP

#include <vantle/serialization/serialization.hpp>
#include <vantle/serialization/shared_ptr.hpp>

#include <memory>

namespace vantle {
namespace serialization {

template <class T>
struct serializer_of<std::weak_ptr<T>> {
    static constexpr bool specialized = true;
    template <class Archive>
    static void save(Archive& ar, const std::weak_ptr<T>& w, unsigned) {
        const std::shared_ptr<T> p = w.lock();
        detail::save_shared(ar, p.get());
    }
    template <class Archive>
    static void load(Archive& ar, std::weak_ptr<T>& w, unsigned) {
        std::shared_ptr<T> p;
        detail::load_shared(ar, p);
        w = p;
    }
};

}  // namespace serialization
}  // namespace vantle

#endif
