// The saving side of the caller's layer: the object and pointer serializers
// built from a type's traits, and the dispatch that sends each value to the
// format, to the core as an object, or to the core as a pointer.
#ifndef VANTLE_ARCHIVE_DETAIL_OSERIALIZER_HPP
#define VANTLE_ARCHIVE_DETAIL_OSERIALIZER_HPP

#include <vantle/archive/archive_exception.hpp>
#include <vantle/archive/basic_archive.hpp>
#include <vantle/archive/detail/archive_serializer_map.hpp>
#include <vantle/archive/detail/basic_oarchive.hpp>
#include <vantle/archive/detail/basic_serializer.hpp>
#include <vantle/archive/detail/class_text.hpp>
#include <vantle/archive/detail/register_archive.hpp>
#include <vantle/serialization/extended_type_info_typeid.hpp>
#include <vantle/serialization/level.hpp>
#include <vantle/serialization/nvp.hpp>
#include <vantle/serialization/serialization.hpp>
#include <vantle/serialization/singleton.hpp>
#include <vantle/serialization/tracking.hpp>
#include <vantle/serialization/version.hpp>
#include <vantle/serialization/void_cast.hpp>

#include <cstddef>
#include <type_traits>
#include <typeinfo>

namespace vantle {
namespace archive {
namespace detail {

// Values enter through save, which picks a branch at compile time from the type's traits.
// Primitives, enumerations and directly serialized types are written without the core; the
// remaining objects go to save_object with the oserializer singleton of their class, whose
// save_data runs the class's own code. Pointers go to save_pointer, which finds the class the
// object really has and hands the core the pointer_oserializer of that class. Building a
// pointer_oserializer also links it to the oserializer of its class, so the existence of one
// changes how the other answers.
template <class T, class = void>
struct is_wrapper : std::false_type {};
// The mere presence of a nested type named is_wrapper counts, whatever that type is; an alias to
// std::false_type would still select this case.
template <class T>
struct is_wrapper<T, std::void_t<typename T::is_wrapper>> : std::true_type {};

// Types serialized straight through their code, without the core: wrappers,
// library-provided standard types, and untracked types without class info.
template <class T>
constexpr bool serialized_directly = is_wrapper<T>::value || serialization::has_serializer_of<T>::value ||
                                     (serialization::implementation_level<T>::value ==
                                          serialization::object_serializable &&
                                      serialization::tracking_level<T>::value == serialization::track_never);

template <class T>
const serialization::extended_type_info& descriptor_of() {
    return serialization::type_info_implementation<T>::type::get_const_instance();
}

template <class Archive, class T>
class pointer_oserializer;

template <class Archive, class T>
class oserializer : public basic_oserializer {
public:
    oserializer() : basic_oserializer(descriptor_of<T>()) {}

    void save_data(basic_oarchive& ar, const void* x) const override {
        Archive& a = static_cast<Archive&>(ar);
        // The same serialize_adl call serves loading and saving, so it takes a non-const
        // reference. Code run while saving must not modify the object, which may have been
        // declared const.
        T& t = const_cast<T&>(*static_cast<const T*>(x));
        if constexpr (serialization::has_serializer_of<T>::value) {
            serialization::serializer_of<T>::save(a, t, serialization::version<T>::value);
        } else {
            serialization::serialize_adl(a, t, serialization::version<T>::value);
        }
    }
    bool has_class_info() const override {
        return serialization::implementation_level<T>::value >= serialization::object_class_info;
    }
    // With track_selectively the answer depends on the program: it is false while no
    // pointer_oserializer has been linked through set_bpos, and true afterwards, for objects saved
    // by value as well.
    bool is_tracked(unsigned) const override {
        return serialization::tracking_level<T>::value == serialization::track_always ||
               (serialization::tracking_level<T>::value == serialization::track_selectively && get_bpos() != nullptr);
    }
    version_type current_version() const override { return version_type(serialization::version<T>::value); }
    bool is_dynamic_type() const override { return std::is_polymorphic<T>::value; }
};

template <class Archive, class T>
class pointer_oserializer : public basic_pointer_oserializer {
public:
    pointer_oserializer() : basic_pointer_oserializer(descriptor_of<T>()) {
        // The link must be in place before a save asks is_tracked, so it is made on construction
        // rather than at the first pointer save.
        serialization::singleton<oserializer<Archive, T>>::get_mutable_instance().set_bpos(this);
        archive_serializer_map<Archive>::insert(this);
    }
    ~pointer_oserializer() override { archive_serializer_map<Archive>::erase(this); }

    const basic_oserializer& object_serializer() const override {
        return serialization::singleton<oserializer<Archive, T>>::get_const_instance();
    }
    // The static_cast from void pointer adjusts nothing, so x must be the address of the complete
    // T; save_pointer sees to that before it calls the core.
    void save_through_pointer(basic_oarchive& ar, const void* x) const override {
        // What the constructor needs comes first, so the loader can build
        // the object before it reads its members.
        serialization::save_construct_data_adl(static_cast<Archive&>(ar), static_cast<const T*>(x),
                                               serialization::version<T>::value);
        ar.save_object(x, object_serializer());
    }
};

template <class Archive, class T>
const basic_pointer_oserializer* register_type_for_save(Archive& ar) {
    using U = std::remove_cv_t<T>;
    const auto& bpos = serialization::singleton<pointer_oserializer<Archive, U>>::get_const_instance();
    // Registers the object serializer, not the pointer one, just as register_type_for_load does,
    // so both sides can make matching registrations.
    ar.register_basic_serializer(bpos.object_serializer());
    return &bpos;
}

template <class Archive, class T>
void save_pointer(Archive& ar, const T* t) {
    using U = std::remove_cv_t<T>;
    static_assert(std::is_class<U>::value, "only pointers to classes can be serialized");
    const basic_pointer_oserializer* bpos = nullptr;
    // An abstract class can't be the class of a complete object, so it gets no pointer serializer.
    // Such a class is polymorphic, so the null bpos never reaches the non-polymorphic branch
    // below.
    if constexpr (!std::is_abstract<U>::value) {
        bpos = &serialization::singleton<pointer_oserializer<Archive, U>>::get_const_instance();
    }
    if (t == nullptr) {
        // A null pointer is just this tag in place of a class id, with no object data after it;
        // load_pointer then yields null.
        ar.write_item(class_id_type(null_pointer_tag));
        ar.end_preamble();
        return;
    }
    // Without virtual functions the real class can't be discovered, so the object is saved as the
    // declared class U.
    if constexpr (!std::is_polymorphic<U>::value) {
        ar.save_pointer(t, bpos);
    } else {
        const auto& this_type = serialization::type_info_implementation<U>::type::get_const_instance();
        const serialization::extended_type_info* true_type = this_type.get_derived_extended_type_info(*t);
        if (true_type == nullptr) {
            throw archive_exception(
                archive_exception::unregistered_class,
                ("derived class " + demangled_name(typeid(*t).name()) + " not registered or exported").c_str());
        }
        if (*true_type == this_type && bpos != nullptr) {
            ar.save_pointer(t, bpos);
            return;
        }
        // A base may lie inside the object: with a base at offset 8, a pointer to it moves back by
        // 8. The core thus gets the same address and class whichever base the caller's pointer
        // names.
        const void* most_derived = serialization::void_downcast(*true_type, this_type, t);
        if (most_derived == nullptr) {
            throw archive_exception(archive_exception::unregistered_void_cast, class_text(*true_type).c_str(),
                                    class_text(this_type).c_str());
        }
        // The descriptor can be known while this archive has no pointer serializer for the class,
        // so the lookup can fail even after the cast succeeded.
        const auto* true_bpos =
            static_cast<const basic_pointer_oserializer*>(archive_serializer_map<Archive>::find(*true_type));
        if (true_bpos == nullptr) {
            throw archive_exception(
                archive_exception::unregistered_class,
                ("derived class " + class_text(*true_type) + " not registered or exported").c_str());
        }
        ar.save_pointer(most_derived, true_bpos);
    }
}

template <class Archive, class T>
void save(Archive& ar, const T& t) {
    if constexpr (std::is_pointer<T>::value) {
        save_pointer(ar, t);
    } else if constexpr (std::is_enum<T>::value) {
        // The loader reads the same underlying type, so a 64-bit enumerator such as 2^40 survives,
        // which an int could not hold.
        const std::underlying_type_t<T> u = static_cast<std::underlying_type_t<T>>(t);
        ar.save(u);
    } else if constexpr (std::is_array<T>::value) {
        // The count lets the loader compare sizes: an int[3] writes 3 and three items, loads into
        // an int[5] leaving the last two untouched, and is refused by an int[2]. An int[2][3]
        // writes 2, then each row as an array with its own count of 3.
        const std::size_t count = std::extent<T>::value;
        const collection_size_type size(count);
        ar << serialization::make_nvp("count", size);
        for (std::size_t i = 0; i < count; ++i) {
            ar << serialization::make_nvp("item", t[i]);
        }
    } else if constexpr (serialization::implementation_level<T>::value == serialization::primitive_type) {
        ar.save(t);
    } else if constexpr (serialized_directly<T>) {
        // No version is written on this path, and the loader passes its own current version, so a
        // changed layout of such a type can't be told apart by version when reading old data.
        T& u = const_cast<T&>(t);
        if constexpr (serialization::has_serializer_of<T>::value) {
            serialization::serializer_of<T>::save(ar, u, serialization::version<T>::value);
        } else {
            serialization::serialize_adl(ar, u, serialization::version<T>::value);
        }
    } else {
        static_assert(serialization::implementation_level<T>::value != serialization::not_serializable,
                      "this type cannot be serialized");
        ar.save_object(&t, serialization::singleton<oserializer<Archive, T>>::get_const_instance());
    }
}

}  // namespace detail

// Entry point of the dispatch, used by the archives' generic save_override.
using detail::save;

}  // namespace archive
}  // namespace vantle

#endif
