// A shared object with only the generic category and system_error, as the
// threads library carries them.
#include "helpers.hpp"

#include <vantle/system/system_error.hpp>

namespace system_test_generic {

void throw_error(int value, const char* prefix) {
    throw vantle::system::system_error(value, vantle::system::generic_category(), prefix);
}

vantle::system::error_code make_code(int value) {
    return vantle::system::error_code(value, vantle::system::generic_category());
}

}  // namespace system_test_generic
