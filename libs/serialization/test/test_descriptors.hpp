// Type descriptors the tests build and register by hand.
#ifndef VANTLE_SERIALIZATION_TEST_DESCRIPTORS_HPP
#define VANTLE_SERIALIZATION_TEST_DESCRIPTORS_HPP

#include <vantle/serialization/extended_type_info_no_rtti.hpp>
#include <vantle/serialization/extended_type_info_typeid.hpp>

#include <typeinfo>

namespace test_support {

// A key-only descriptor, not registered until the test says so.
class key_descriptor : public vantle::serialization::no_rtti_system::extended_type_info_no_rtti_0 {
public:
    explicit key_descriptor(const char* key) : extended_type_info_no_rtti_0(key) {}
    ~key_descriptor() override { key_unregister(); }
    const char* debug_name() const override { return get_key(); }
    void* create_instance(int, ...) const override { return nullptr; }
    void destroy_instance(void const*) const override {}
};

// A run-time-type descriptor whose registrations the test controls.
class type_descriptor : public vantle::serialization::typeid_system::extended_type_info_typeid_0 {
public:
    explicit type_descriptor(const char* key = nullptr) : extended_type_info_typeid_0(key) {}
    ~type_descriptor() override {
        key_unregister();
        type_unregister();
    }
    void do_type_register(const std::type_info& ti) { type_register(ti); }
    void do_type_unregister() { type_unregister(); }
    void* create_instance(int, ...) const override { return nullptr; }
    void destroy_instance(void const*) const override {}
};

}  // namespace test_support

#endif
