// The thread library's exception classes; defined here so their type
// information and virtual tables live in the library.
#include <vantle/system/error_code.hpp>
#include <vantle/thread/exceptions.hpp>

namespace vantle {

thread_exception::thread_exception(int ev, const char* what_arg)
    : system::system_error(system::error_code(ev, system::generic_category()), what_arg) {}
thread_exception::thread_exception(const system::error_code& ec, const char* what_arg)
    : system::system_error(ec, what_arg) {}
thread_exception::~thread_exception() noexcept = default;

lock_error::lock_error(int ev, const char* what_arg) : thread_exception(ev, what_arg) {}
lock_error::~lock_error() noexcept = default;

thread_resource_error::thread_resource_error(int ev, const char* what_arg) : thread_exception(ev, what_arg) {}
thread_resource_error::~thread_resource_error() noexcept = default;

condition_error::condition_error(int ev, const char* what_arg)
    : system::system_error(system::error_code(ev, system::generic_category()), what_arg) {}
condition_error::~condition_error() noexcept = default;

}  // namespace vantle
