// A shared object with only the system category and system_error, as the
// clocks and random-device libraries carry them.
#include "helpers.hpp"

#include <vantle/system/system_error.hpp>

namespace system_test_system {

void throw_error(int value, const char* prefix) {
    throw vantle::system::system_error(value, vantle::system::system_category(), prefix);
}

vantle::system::error_code make_code(int value) {
    return vantle::system::error_code(value, vantle::system::system_category());
}

}  // namespace system_test_system
