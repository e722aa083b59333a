// The default virtual operations of error_category, shared by every category
// that does not override them (the codes' defaults under the state rules).
#include <vantle/system/error_code.hpp>

#include <cstdio>

namespace vantle {
namespace system {

error_condition error_category::default_error_condition(int ev) const noexcept {
    return error_condition(ev, *this);
}

bool error_category::equivalent(int code, const error_condition& condition) const noexcept {
    return default_error_condition(code) == condition;
}

bool error_category::equivalent(const error_code& code, int condition) const noexcept {
    if (code.lc_flags_ == 0)
        return condition == 0 && id_ == detail::system_category_id;
    if (code.lc_flags_ == 1)
        return id_ == detail::interop_category_id && condition == code.value();
    return condition == code.val_ && *this == *code.cat_;
}

const char* error_category::message(int ev, char* buffer, std::size_t len) const noexcept {
    if (len == 0)
        return buffer;
    if (len == 1) {
        buffer[0] = '\0';
        return buffer;
    }
    try {
        std::snprintf(buffer, len, "%s", message(ev).c_str());
    } catch (...) {
        std::snprintf(buffer, len, "No message text available for error %d", ev);
    }
    return buffer;
}

bool error_category::failed(int ev) const noexcept {
    return ev != 0;
}

}  // namespace system
}  // namespace vantle
