// Type descriptors: the identity of a serializable class, by external key
// (the class name written into archives) and by run-time type.
#ifndef VANTLE_SERIALIZATION_EXTENDED_TYPE_INFO_HPP
#define VANTLE_SERIALIZATION_EXTENDED_TYPE_INFO_HPP

#include <vantle/serialization/config.hpp>

namespace vantle {
namespace serialization {

class VANTLE_SERIALIZATION_DECL extended_type_info {
public:
    // Number of the type-information system a descriptor belongs to.
    enum : unsigned { probe_system = 0, typeid_system = 1, no_rtti_system = 2 };

    extended_type_info(const extended_type_info&) = delete;
    extended_type_info& operator=(const extended_type_info&) = delete;

    virtual bool is_less_than(const extended_type_info& other) const = 0;
    virtual bool is_equal(const extended_type_info& other) const = 0;
    virtual ~extended_type_info();
    virtual const char* debug_name() const = 0;
    virtual void* create_instance(int count = 0, ...) const = 0;
    virtual void destroy_instance(void const* p) const = 0;

    const char* get_key() const noexcept { return m_key; }
    unsigned get_type_info_key() const noexcept { return m_type_info_key; }

    void key_register() const;
    void key_unregister() const;

    bool operator<(const extended_type_info& other) const;
    bool operator==(const extended_type_info& other) const;
    bool operator!=(const extended_type_info& other) const { return !(*this == other); }

    // A descriptor registered under this key, or null (also for a null key).
    static const extended_type_info* find(const char* key);

protected:
    extended_type_info(unsigned type_info_key, const char* key) noexcept;

private:
    const unsigned m_type_info_key;
    const char* m_key;
};

}  // namespace serialization
}  // namespace vantle

#endif
