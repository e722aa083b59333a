// Type descriptors of the key-only system, for classes identified by their
// external name alone.
#ifndef VANTLE_SERIALIZATION_EXTENDED_TYPE_INFO_NO_RTTI_HPP
#define VANTLE_SERIALIZATION_EXTENDED_TYPE_INFO_NO_RTTI_HPP

#include <vantle/serialization/config.hpp>
#include <vantle/serialization/extended_type_info.hpp>
#include <vantle/serialization/guid.hpp>
#include <vantle/serialization/singleton.hpp>

#include <type_traits>

namespace vantle {
namespace serialization {
namespace no_rtti_system {

// Identifies classes by external key instead of run-time type. The base class holds the
// comparisons, and the template adds one singleton descriptor per class, which registers its key
// when constructed and withdraws it when destroyed.
class VANTLE_SERIALIZATION_DECL extended_type_info_no_rtti_0 : public extended_type_info {
public:
    bool is_less_than(const extended_type_info& other) const override;
    bool is_equal(const extended_type_info& other) const override;

protected:
    explicit extended_type_info_no_rtti_0(const char* key) noexcept;
    ~extended_type_info_no_rtti_0() override;
};

}  // namespace no_rtti_system

template <class T>
class extended_type_info_no_rtti : public no_rtti_system::extended_type_info_no_rtti_0,
                                   public singleton<extended_type_info_no_rtti<T>> {
public:
    // The base receives the key before key_register runs; for a class that was never exported that
    // key is null.
    extended_type_info_no_rtti() : no_rtti_system::extended_type_info_no_rtti_0(guid<T>()) { key_register(); }
    ~extended_type_info_no_rtti() override { key_unregister(); }

    // Without run-time types only the static type is known.
    const extended_type_info* get_derived_extended_type_info(const T&) const { return this; }
    // Null when the class has no key.
    const char* debug_name() const override { return get_key(); }
    void* create_instance(int count = 0, ...) const override {
        // if constexpr keeps new T() from being compiled for classes without a default
        // constructor; for those, as for any nonzero count, the result is null and the extra
        // arguments go unread.
        if constexpr (std::is_default_constructible<T>::value) {
            if (count == 0) {
                return new T();
            }
        }
        return nullptr;
    }
    void destroy_instance(void const* p) const override { delete static_cast<T const*>(p); }
};

}  // namespace serialization
}  // namespace vantle

#endif
