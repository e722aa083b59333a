// The one friend a class needs to keep its serialize, save and load
// members private.
#ifndef VANTLE_SERIALIZATION_ACCESS_HPP
#define VANTLE_SERIALIZATION_ACCESS_HPP

#include <new>

namespace vantle {
namespace serialization {

class access {
public:
    template <class Archive, class T>
    static void serialize(Archive& ar, T& t, unsigned version) {
        t.serialize(ar, version);
    }
    template <class Archive, class T>
    static void member_save(Archive& ar, const T& t, unsigned version) {
        t.save(ar, version);
    }
    template <class Archive, class T>
    static void member_load(Archive& ar, T& t, unsigned version) {
        t.load(ar, version);
    }
    template <class T>
    static T* construct(void* storage) {
        return ::new (storage) T();
    }
    // For a load_construct_data of a class whose constructor is private.
    template <class T, class... Args>
    static T* construct_with(void* storage, Args&&... args) {
        return ::new (storage) T(static_cast<Args&&>(args)...);
    }
    template <class T>
    static void destroy(const T* t) {
        delete const_cast<T*>(t);
    }
};

}  // namespace serialization
}  // namespace vantle

#endif
