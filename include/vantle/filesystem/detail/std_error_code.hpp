// Lets the error_code& front ends take a std::error_code& as well: the
// operation reports into a local code, copied out (as the standard library's
// code of the same value and category) when the bridge goes out of scope.
#ifndef VANTLE_FILESYSTEM_DETAIL_STD_ERROR_CODE_HPP
#define VANTLE_FILESYSTEM_DETAIL_STD_ERROR_CODE_HPP

#include <vantle/system/error_code.hpp>

#include <system_error>

namespace vantle {
namespace filesystem {
namespace detail {

class std_code_bridge {
public:
    explicit std_code_bridge(std::error_code& out) noexcept : m_out(out) {}
    std_code_bridge(const std_code_bridge&) = delete;
    std_code_bridge& operator=(const std_code_bridge&) = delete;
    // System and generic codes map onto the standard categories without
    // allocating, so this cannot throw for what the library reports.
    ~std_code_bridge() { m_out = static_cast<std::error_code>(m_code); }

    system::error_code* get() noexcept { return &m_code; }
    system::error_code& code() noexcept { return m_code; }

private:
    std::error_code& m_out;
    system::error_code m_code;
};

}  // namespace detail
}  // namespace filesystem
}  // namespace vantle

#endif
