// The stream failure this library raises: the platform's ios_base::failure
// with the iostream error code, whose what() is exactly its message (the
// platform's own appends the code's text).
#ifndef VANTLE_IOSTREAMS_DETAIL_FAILURE_HPP
#define VANTLE_IOSTREAMS_DETAIL_FAILURE_HPP

#include <vantle/iostreams/config.hpp>

#include <ios>
#include <stdexcept>
#include <string>

namespace vantle {
namespace iostreams {
namespace detail {

class VANTLE_IOSTREAMS_DECL failure : public std::ios_base::failure {
public:
    explicit failure(const std::string& message);
    ~failure() override;
    const char* what() const noexcept override;

private:
    std::runtime_error message_;  // its string is shared, so copies cannot throw
};

}  // namespace detail
}  // namespace iostreams
}  // namespace vantle

#endif
