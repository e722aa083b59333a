// The error category of the futures library: its name and messages.
#include <vantle/thread/future_error.hpp>

namespace vantle {
namespace thread_detail {

const char* future_error_category::name() const noexcept {
    return "future";
}

std::string future_error_category::message(int ev) const {
    switch (ev) {
        case 1:
            return "The associated promise has been destructed prior to the associated state becoming ready.";
        case 2:
            return "The future has already been retrieved from the promise or packaged_task.";
        case 3:
            return "The state of the promise has already been set.";
        case 4:
            return "Operation not permitted on an object without an associated state.";
        default:
            return "unspecified future_errc value\n";
    }
}

namespace {
// Constant-initialised: usable before dynamic initialisation runs.
future_error_category future_error_category_instance;
}  // namespace

}  // namespace thread_detail

const system::error_category& future_category() noexcept {
    return thread_detail::future_error_category_instance;
}

}  // namespace vantle
