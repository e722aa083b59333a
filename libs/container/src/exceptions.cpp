// The exception types of libvantle_container; defined here so their type
// information is one across the library and its callers.
#include <vantle/container/exceptions.hpp>

namespace vantle {
namespace container {

exception::~exception() = default;

const char* exception::what() const noexcept {
    return message_ ? message_ : "unknown vantle::container exception";
}

bad_alloc::bad_alloc() noexcept : exception("vantle::container::bad_alloc thrown") {}

bad_alloc::~bad_alloc() = default;

}  // namespace container
}  // namespace vantle
