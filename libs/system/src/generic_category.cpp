// The generic category (portable errno values) and its single static object.
#include <vantle/system/error_code.hpp>

namespace vantle {
namespace system {
namespace detail {

const char* generic_error_category::name() const noexcept {
    return "generic";
}

std::string generic_error_category::message(int ev) const {
    return errno_message(ev);
}

const char* generic_error_category::message(int ev, char* buffer, std::size_t len) const noexcept {
    return errno_message(ev, buffer, len);
}

template struct generic_cat_holder<void>;

}  // namespace detail
}  // namespace system
}  // namespace vantle
