// Type descriptors of the run-time-type system: one per class, found by the
// platform's type information, so an object's dynamic type can be looked up.
#ifndef VANTLE_SERIALIZATION_EXTENDED_TYPE_INFO_TYPEID_HPP
#define VANTLE_SERIALIZATION_EXTENDED_TYPE_INFO_TYPEID_HPP

#include <vantle/serialization/config.hpp>
#include <vantle/serialization/extended_type_info.hpp>
#include <vantle/serialization/guid.hpp>
#include <vantle/serialization/singleton.hpp>

#include <cstdarg>
#include <type_traits>
#include <typeinfo>

namespace vantle {
namespace serialization {
namespace typeid_system {

class VANTLE_SERIALIZATION_DECL extended_type_info_typeid_0 : public extended_type_info {
public:
    bool is_less_than(const extended_type_info& other) const override;
    bool is_equal(const extended_type_info& other) const override;
    const char* debug_name() const override;
    const std::type_info* get_typeid() const noexcept { return m_ti; }

    // The descriptor registered for this type, or null.
    const extended_type_info* get_extended_type_info(const std::type_info& ti) const;

protected:
    explicit extended_type_info_typeid_0(const char* key = nullptr) noexcept;
    ~extended_type_info_typeid_0() override;
    void type_register(const std::type_info& ti);
    void type_unregister();

    const std::type_info* m_ti;
};

}  // namespace typeid_system

template <class T>
class extended_type_info_typeid : public typeid_system::extended_type_info_typeid_0,
                                  public singleton<extended_type_info_typeid<T>> {
public:
    extended_type_info_typeid() : typeid_system::extended_type_info_typeid_0(guid<T>()) {
        type_register(typeid(T));
        key_register();
    }
    ~extended_type_info_typeid() override {
        key_unregister();
        type_unregister();
    }

    // Descriptor of the most derived type of t (which may be a subclass).
    const extended_type_info* get_derived_extended_type_info(const T& t) const {
        return get_extended_type_info(typeid(t));
    }
    const char* get_key() const noexcept { return extended_type_info::get_key(); }

    void* create_instance(int count = 0, ...) const override {
        if constexpr (std::is_default_constructible<T>::value) {
            if (count == 0) {
                return new T();
            }
        }
        return nullptr;
    }
    void destroy_instance(void const* p) const override { delete static_cast<T const*>(p); }
};

// Which descriptor family a type uses; specialise to change it.
template <class T>
struct type_info_implementation {
    using type = extended_type_info_typeid<std::remove_cv_t<T>>;
};

}  // namespace serialization
}  // namespace vantle

#endif
