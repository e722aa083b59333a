// The error category of the futures library and its error values.
#ifndef VANTLE_THREAD_FUTURE_ERROR_HPP
#define VANTLE_THREAD_FUTURE_ERROR_HPP

#include <vantle/system/error_category.hpp>
#include <vantle/system/error_code.hpp>
#include <vantle/thread/config.hpp>

#include <string>

namespace vantle {

// Gives the futures library its own error numbering: make_error_code pairs the integer value of a
// future_errc with the category object that future_category returns, and future_error_category
// supplies the name and message text for such codes.
enum class future_errc {
    // Numbering starts at 1, leaving 0 free, the value error codes conventionally use for success.
    broken_promise = 1,
    future_already_retrieved = 2,
    promise_already_satisfied = 3,
    no_state = 4,
};

namespace thread_detail {

class VANTLE_THREAD_DECL future_error_category final : public system::error_category {
public:
    constexpr future_error_category() noexcept = default;
    const char* name() const noexcept override;
    std::string message(int ev) const override;
};

}  // namespace thread_detail

VANTLE_THREAD_DECL const system::error_category& future_category() noexcept;

inline system::error_code make_error_code(future_errc e) noexcept {
    return system::error_code(static_cast<int>(e), future_category());
}

}  // namespace vantle

#endif
