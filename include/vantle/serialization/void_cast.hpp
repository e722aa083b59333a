// Conversions of untyped addresses between a derived class and its bases,
// known only by their type descriptors; every connected pair is one lookup.
#ifndef VANTLE_SERIALIZATION_VOID_CAST_HPP
#define VANTLE_SERIALIZATION_VOID_CAST_HPP

#include <vantle/serialization/config.hpp>
#include <vantle/serialization/extended_type_info.hpp>
#include <vantle/serialization/extended_type_info_typeid.hpp>
#include <vantle/serialization/singleton.hpp>

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace vantle {
namespace serialization {

VANTLE_SERIALIZATION_DECL void const* void_upcast(const extended_type_info& derived, const extended_type_info& base,
                                                  void const* t);
inline void* void_upcast(const extended_type_info& derived, const extended_type_info& base, void* t) {
    return const_cast<void*>(void_upcast(derived, base, const_cast<void const*>(t)));
}
VANTLE_SERIALIZATION_DECL void const* void_downcast(const extended_type_info& derived, const extended_type_info& base,
                                                    void const* t);
inline void* void_downcast(const extended_type_info& derived, const extended_type_info& base, void* t) {
    return const_cast<void*>(void_downcast(derived, base, const_cast<void const*>(t)));
}

namespace void_cast_detail {

class VANTLE_SERIALIZATION_DECL void_caster {
public:
    void_caster(const void_caster&) = delete;
    void_caster& operator=(const void_caster&) = delete;

    virtual bool through_virtual_base() const = 0;
    virtual void const* cast_up(void const* t) const = 0;
    virtual void const* cast_down(void const* t) const = 0;
    virtual ~void_caster();
    virtual bool is_shortcut() const { return false; }

    bool operator<(const void_caster& rhs) const;

    const extended_type_info* m_derived;
    const extended_type_info* m_base;
    std::ptrdiff_t m_difference;
    // The caster whose registration created this one (null when primitive).
    const void_caster* m_parent;
    // The second caster a shortcut was derived from; its unregistration
    // must remove the shortcut as well.
    const void_caster* m_other_parent = nullptr;

protected:
    void_caster(const extended_type_info* derived, const extended_type_info* base, std::ptrdiff_t difference = 0,
                const void_caster* parent = nullptr) noexcept
        : m_derived(derived), m_base(base), m_difference(difference), m_parent(parent) {}

    void recursive_register(bool includes_virtual_base = false) const;
    void recursive_unregister() const;

    friend class void_caster_shortcut;
};

template <class Derived, class Base>
class void_caster_primitive : public void_caster {
public:
    void_caster_primitive()
        : void_caster(&type_info_implementation<Derived>::type::get_const_instance(),
                      &type_info_implementation<Base>::type::get_const_instance(), difference()) {
        recursive_register();
    }
    ~void_caster_primitive() override { recursive_unregister(); }

    bool through_virtual_base() const override { return false; }
    void const* cast_up(void const* t) const override {
        return t == nullptr ? nullptr : static_cast<const Base*>(static_cast<const Derived*>(t));
    }
    void const* cast_down(void const* t) const override {
        return t == nullptr ? nullptr : static_cast<const Derived*>(static_cast<const Base*>(t));
    }

private:
    static std::ptrdiff_t difference() {
        // Measured on a fake address far from null so the conversion is not
        // the null special case; nothing is dereferenced.
        const std::uintptr_t probe = 8 * alignof(std::max_align_t) * 1024;
        const Derived* d = reinterpret_cast<const Derived*>(probe);
        const Base* b = static_cast<const Base*>(d);
        return static_cast<std::ptrdiff_t>(reinterpret_cast<std::uintptr_t>(d) - reinterpret_cast<std::uintptr_t>(b));
    }
};

template <class Derived, class Base>
class void_caster_virtual_base : public void_caster {
public:
    void_caster_virtual_base()
        : void_caster(&type_info_implementation<Derived>::type::get_const_instance(),
                      &type_info_implementation<Base>::type::get_const_instance(), 0) {
        recursive_register(true);
    }
    ~void_caster_virtual_base() override { recursive_unregister(); }

    bool through_virtual_base() const override { return true; }
    void const* cast_up(void const* t) const override {
        return t == nullptr ? nullptr : static_cast<const Base*>(static_cast<const Derived*>(t));
    }
    void const* cast_down(void const* t) const override {
        if constexpr (std::is_polymorphic<Base>::value) {
            return t == nullptr ? nullptr : dynamic_cast<const Derived*>(static_cast<const Base*>(t));
        } else {
            // Without a vtable the complete object cannot be found.
            return nullptr;
        }
    }
};

}  // namespace void_cast_detail

namespace void_cast_detail {
template <class Derived, class Base, class = void>
struct is_virtual_base : std::true_type {};
// A static_cast from Base* to Derived* is ill-formed exactly when Base is a
// virtual base (or ambiguous); that tells the two relations apart.
template <class Derived, class Base>
struct is_virtual_base<Derived, Base, std::void_t<decltype(static_cast<Derived*>(std::declval<Base*>()))>>
    : std::false_type {};
}  // namespace void_cast_detail

// Registers the conversion between Derived and its direct base Base once per
// module and returns the caster.
template <class Derived, class Base>
inline const void_cast_detail::void_caster& void_cast_register(const Derived* = nullptr, const Base* = nullptr) {
    using caster = std::conditional_t<void_cast_detail::is_virtual_base<Derived, Base>::value,
                                      void_cast_detail::void_caster_virtual_base<Derived, Base>,
                                      void_cast_detail::void_caster_primitive<Derived, Base>>;
    return singleton<caster>::get_const_instance();
}

}  // namespace serialization
}  // namespace vantle

#endif
