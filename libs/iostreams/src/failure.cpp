// The library's stream failure: ios_base::failure with the exact message.
#include <vantle/iostreams/detail/failure.hpp>

#include <system_error>

namespace vantle {
namespace iostreams {
namespace detail {

failure::failure(const std::string& message)
    : std::ios_base::failure(message, std::make_error_code(std::io_errc::stream)), message_(message) {}

failure::~failure() = default;

const char* failure::what() const noexcept {
    return message_.what();
}

}  // namespace detail
}  // namespace iostreams
}  // namespace vantle
