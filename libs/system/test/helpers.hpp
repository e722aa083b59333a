// Functions of the test's helper shared objects, each built with its own copy
// of (part of) the error facility.
#ifndef VANTLE_SYSTEM_TEST_HELPERS_HPP
#define VANTLE_SYSTEM_TEST_HELPERS_HPP

#include <vantle/config/export.hpp>
#include <vantle/system/error_code.hpp>

#include <system_error>

#define VANTLE_SYSTEM_TEST_EXPORT VANTLE_SYMBOL_EXPORT

namespace system_test_b {

enum kind { generic_kind, system_kind, interop_kind };

VANTLE_SYSTEM_TEST_EXPORT const vantle::system::error_category& category(kind k);
VANTLE_SYSTEM_TEST_EXPORT vantle::system::error_code make_code(int value, kind k);
// Comparisons and conversions made with the second object's own code.
VANTLE_SYSTEM_TEST_EXPORT bool equal(const vantle::system::error_code& a, const vantle::system::error_code& b);
VANTLE_SYSTEM_TEST_EXPORT bool equal(const vantle::system::error_code& a, const vantle::system::error_condition& b);
VANTLE_SYSTEM_TEST_EXPORT const std::error_category& std_view(const vantle::system::error_category& c);
// Whether the categories worked while the object's own static
// initialisers ran.
VANTLE_SYSTEM_TEST_EXPORT bool usable_during_static_init();

}  // namespace system_test_b

namespace system_test_generic {
VANTLE_SYSTEM_TEST_EXPORT void throw_error(int value, const char* prefix);
VANTLE_SYSTEM_TEST_EXPORT vantle::system::error_code make_code(int value);
}  // namespace system_test_generic

namespace system_test_system {
VANTLE_SYSTEM_TEST_EXPORT void throw_error(int value, const char* prefix);
VANTLE_SYSTEM_TEST_EXPORT vantle::system::error_code make_code(int value);
}  // namespace system_test_system

#endif
