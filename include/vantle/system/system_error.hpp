// system_error: the exception that carries an error_code; its text is the
// prefix, ": " and the code's what().
#ifndef VANTLE_SYSTEM_SYSTEM_ERROR_HPP
#define VANTLE_SYSTEM_SYSTEM_ERROR_HPP

#include <vantle/system/config.hpp>
#include <vantle/system/error_code.hpp>

#include <stdexcept>
#include <string>

namespace vantle {
namespace system {

class VANTLE_SYSTEM_DECL system_error : public std::runtime_error {
public:
    // A null prefix counts as no prefix: the text is then the code's what().
    system_error(const error_code& ec, const char* prefix);
    system_error(const error_code& ec, const std::string& prefix);
    system_error(int ev, const error_category& cat, const char* prefix);
    explicit system_error(const error_code& ec);
    system_error(int ev, const error_category& cat);
    system_error(const system_error&) = default;
    system_error& operator=(const system_error&) = default;
    ~system_error() override;

    const error_code& code() const noexcept { return code_; }

private:
    error_code code_;
};

}  // namespace system
}  // namespace vantle

#endif
