// The system category (operating-system errors) and its single static object.
#include <vantle/system/error_code.hpp>

namespace vantle {
namespace system {
namespace detail {

const char* system_error_category::name() const noexcept {
    return "system";
}

error_condition system_error_category::default_error_condition(int ev) const noexcept {
    return error_condition(ev, static_cast<const error_category*>(nullptr));
}

std::string system_error_category::message(int ev) const {
    return errno_message(ev);
}

const char* system_error_category::message(int ev, char* buffer, std::size_t len) const noexcept {
    return errno_message(ev, buffer, len);
}

template struct system_cat_holder<void>;

}  // namespace detail
}  // namespace system
}  // namespace vantle
