// The loading side of the caller's layer: the object and pointer loaders
// built from a type's traits, and the dispatch that reads each value from
// the format, through the core as an object, or through the core as a pointer.
#ifndef VANTLE_ARCHIVE_DETAIL_ISERIALIZER_HPP
#define VANTLE_ARCHIVE_DETAIL_ISERIALIZER_HPP

#include <vantle/archive/archive_exception.hpp>
#include <vantle/archive/basic_archive.hpp>
#include <vantle/archive/detail/archive_serializer_map.hpp>
#include <vantle/archive/detail/basic_iarchive.hpp>
#include <vantle/archive/detail/basic_serializer.hpp>
#include <vantle/archive/detail/class_text.hpp>
#include <vantle/archive/detail/oserializer.hpp>
#include <vantle/archive/detail/register_archive.hpp>
#include <vantle/serialization/access.hpp>
#include <vantle/serialization/extended_type_info_typeid.hpp>
#include <vantle/serialization/level.hpp>
#include <vantle/serialization/nvp.hpp>
#include <vantle/serialization/serialization.hpp>
#include <vantle/serialization/singleton.hpp>
#include <vantle/serialization/tracking.hpp>
#include <vantle/serialization/version.hpp>
#include <vantle/serialization/void_cast.hpp>

#include <cstddef>
#include <new>
#include <type_traits>

namespace vantle {
namespace archive {
namespace detail {

// Each value is routed at compile time by load, which either reads it in place or hands the core a
// singleton iserializer for its type. A pointer goes to load_pointer, which leaves the declared
// type in the archive, lets the core choose a loader, and then adjusts the address to the declared
// type. load_through_pointer picks up that declared type, constructs the object and loads its
// contents. Constructing a pointer_iserializer links it to the object loader and enters it in the
// archive's map, which is where find_pointer_loader looks up classes named by the archive.
template <class T>
inline void* allocate_for() {
    if constexpr (alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
        return ::operator new(sizeof(T), std::align_val_t(alignof(T)));
    } else {
        return ::operator new(sizeof(T));
    }
}

// Repeats the alignment test of allocate_for, since memory from the aligned operator new has to go
// back through the aligned operator delete. With a default of 16, a type aligned to 64 takes the
// aligned pair and one aligned to 8 the plain pair. No destructor runs here.
template <class T>
inline void deallocate_for(void* p) noexcept {
    if constexpr (alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
        ::operator delete(p, std::align_val_t(alignof(T)));
    } else {
        ::operator delete(p);
    }
}

template <class Archive, class T>
class pointer_iserializer;

template <class Archive, class T>
class iserializer : public basic_iserializer {
public:
    iserializer() : basic_iserializer(descriptor_of<T>()) {}

    void load_data(basic_iarchive& ar, void* x, unsigned file_version) const override {
        if (file_version > serialization::version<T>::value) {
            // Written by a newer program than this one knows how to read.
            throw archive_exception(archive_exception::class_version_error, class_text(get_eti()).c_str());
        }
        Archive& a = static_cast<Archive&>(ar);
        T& t = *static_cast<T*>(x);
        if constexpr (serialization::has_serializer_of<T>::value) {
            serialization::serializer_of<T>::load(a, t, file_version);
        } else {
            serialization::serialize_adl(a, t, file_version);
        }
    }
    bool has_class_info() const override {
        return serialization::implementation_level<T>::value >= serialization::object_class_info;
    }
    bool is_tracked(unsigned) const override {
        return serialization::tracking_level<T>::value == serialization::track_always ||
               (serialization::tracking_level<T>::value == serialization::track_selectively &&
                get_bpis_ptr() != nullptr);
    }
    version_type current_version() const override { return version_type(serialization::version<T>::value); }
    bool is_dynamic_type() const override { return std::is_polymorphic<T>::value; }
    void delete_object(void* p) const override {
        T* t = static_cast<T*>(p);
        t->~T();
        deallocate_for<T>(p);
    }
};

template <class Archive, class T>
class pointer_iserializer : public basic_pointer_iserializer {
public:
    // Building this singleton has two effects: the object loader of T learns that T is loaded
    // through pointers, which turns on selective tracking, and the class becomes findable by its
    // type descriptor.
    pointer_iserializer() : basic_pointer_iserializer(descriptor_of<T>()) {
        serialization::singleton<iserializer<Archive, T>>::get_mutable_instance().set_bpis(this);
        archive_serializer_map<Archive>::insert(this);
    }
    ~pointer_iserializer() override { archive_serializer_map<Archive>::erase(this); }

    void* allocate_storage() const override { return allocate_for<T>(); }
    const basic_iserializer& object_loader() const override {
        return serialization::singleton<iserializer<Archive, T>>::get_const_instance();
    }
    void load_through_pointer(basic_iarchive& ar, void* x, unsigned file_version) const override {
        Archive& a = static_cast<Archive&>(ar);
        const serialization::extended_type_info* expected = a.take_expected_pointee();
        // Storage and object are released if anything below throws; the
        // caller never sees the address.
        struct storage_guard {
            Archive& a;
            void* p;
            bool constructed = false;
            ~storage_guard() {
                if (p != nullptr) {
                    a.forget_created(p);
                    if (constructed) {
                        static_cast<T*>(p)->~T();
                    }
                    deallocate_for<T>(p);
                }
            }
        } guard{a, x};
        ar.next_object_pointer(x);
        // The hook reads what the constructor needs, then constructs.
        serialization::load_construct_data_adl(a, static_cast<T*>(x), file_version);
        T* t = static_cast<T*>(x);
        guard.constructed = true;
        a.note_created(x);
        if (expected != nullptr && !(*expected == get_eti()) &&
            serialization::void_upcast(get_eti(), *expected, static_cast<void*>(t)) == nullptr) {
            // The archive names a class that is not the declared one or
            // derived from it.
            throw archive_exception(archive_exception::unregistered_void_cast, class_text(get_eti()).c_str(),
                                    class_text(*expected).c_str());
        }
        ar.load_object(x, object_loader());
        a.note_complete(x);
        guard.p = nullptr;
    }
};

// The cast relies on the map of a loading archive holding pointer_iserializers, which insert
// themselves on construction.
template <class Archive>
const basic_pointer_iserializer* find_pointer_loader(const serialization::extended_type_info& eti) {
    return static_cast<const basic_pointer_iserializer*>(archive_serializer_map<Archive>::find(eti));
}

template <class Archive, class T>
const basic_pointer_iserializer* register_type_for_load(Archive& ar) {
    using U = std::remove_cv_t<T>;
    const auto& bpis = serialization::singleton<pointer_iserializer<Archive, U>>::get_const_instance();
    ar.register_basic_serializer(bpis.object_loader());
    return &bpis;
}

// Loads a pointer into t; sets complete to the address of the complete
// object loaded (of the most derived class the archive named) and returns
// that class's pointer loader. Both are null for a null pointer.
template <class Archive, class T>
const basic_pointer_iserializer* load_pointer(Archive& ar, T*& t, void*& complete) {
    using U = std::remove_cv_t<T>;
    static_assert(std::is_class<U>::value, "only pointers to classes can be serialized");
    const basic_pointer_iserializer* bpis = nullptr;
    if constexpr (!std::is_abstract<U>::value) {
        bpis = &serialization::singleton<pointer_iserializer<Archive, U>>::get_const_instance();
    }
    const auto& this_type = descriptor_of<U>();
    void* vp = nullptr;
    ar.set_expected_pointee(&this_type);
    const basic_pointer_iserializer* new_bpis = nullptr;
    try {
        new_bpis = ar.load_pointer(vp, bpis, &find_pointer_loader<Archive>);
    } catch (...) {
        ar.set_expected_pointee(nullptr);
        throw;
    }
    ar.set_expected_pointee(nullptr);
    complete = vp;
    if (vp == nullptr) {
        t = nullptr;
        return nullptr;
    }
    if (new_bpis != bpis) {
        void* up = serialization::void_upcast(new_bpis->get_eti(), this_type, vp);
        if (up == nullptr) {
            // Only an object loaded before can get here (a new one is
            // checked before it loads), so nothing is left to free.
            throw archive_exception(archive_exception::unregistered_void_cast, class_text(new_bpis->get_eti()).c_str(),
                                    class_text(this_type).c_str());
        }
        t = static_cast<T*>(up);
    } else {
        t = static_cast<T*>(vp);
    }
    return new_bpis;
}

template <class Archive, class T>
void load(Archive& ar, T& t) {
    if constexpr (std::is_pointer<T>::value) {
        void* complete = nullptr;
        load_pointer(ar, t, complete);
    } else if constexpr (std::is_enum<T>::value) {
        // Through the underlying type, so no value is cut short. Archives
        // that stored enumerations as int hold decimal text of the same
        // value, which the wider or unsigned reading takes as well.
        std::underlying_type_t<T> u{};
        ar.load(u);
        t = static_cast<T>(u);
    } else if constexpr (std::is_array<T>::value) {
        collection_size_type count;
        ar >> serialization::make_nvp("count", count);
        if (static_cast<std::size_t>(count) > std::extent<T>::value) {
            throw archive_exception(archive_exception::array_size_too_short);
        }
        for (std::size_t i = 0; i < count; ++i) {
            ar >> serialization::make_nvp("item", t[i]);
        }
    } else if constexpr (serialization::implementation_level<T>::value == serialization::primitive_type) {
        ar.load(t);
    } else if constexpr (serialized_directly<T>) {
        if constexpr (!is_wrapper<T>::value) {
            // These nest without the core (a class holding a vector of
            // itself), so they check the stack the same way.
            ar.check_stack_room();
        }
        if constexpr (serialization::has_serializer_of<T>::value) {
            serialization::serializer_of<T>::load(ar, t, serialization::version<T>::value);
        } else {
            serialization::serialize_adl(ar, t, serialization::version<T>::value);
        }
    } else {
        static_assert(serialization::implementation_level<T>::value != serialization::not_serializable,
                      "this type cannot be serialized");
        ar.load_object(&t, serialization::singleton<iserializer<Archive, T>>::get_const_instance());
    }
}

}  // namespace detail

using detail::load;

}  // namespace archive
}  // namespace vantle

#endif
