// The interop category, reported for error codes that wrap a standard-library
// error code, and its single static object.
#include <vantle/system/error_code.hpp>

#include <cstdio>

namespace vantle {
namespace system {
namespace detail {

const char* interop_error_category::name() const noexcept {
    return "std:unknown";
}

std::string interop_error_category::message(int ev) const {
    char buffer[48];
    return message(ev, buffer, sizeof buffer);
}

const char* interop_error_category::message(int ev, char* buffer, std::size_t len) const noexcept {
    if (len != 0)
        std::snprintf(buffer, len, "Unknown interop error %d", ev);
    return buffer;
}

template struct interop_cat_holder<void>;

}  // namespace detail
}  // namespace system
}  // namespace vantle
