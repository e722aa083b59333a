// The exception types of libvantle_container: a base holding a static message
// and the allocation failure the block-carving resources raise.
#ifndef VANTLE_CONTAINER_EXCEPTIONS_HPP
#define VANTLE_CONTAINER_EXCEPTIONS_HPP

#include <vantle/container/config.hpp>

#include <exception>

namespace vantle {
namespace container {

class VANTLE_CONTAINER_DECL exception : public std::exception {
public:
    // The text is not copied: it must outlive the exception (a literal).
    explicit exception(const char* message = nullptr) noexcept : message_(message) {}
    ~exception() override;
    const char* what() const noexcept override;

private:
    const char* message_;
};

class VANTLE_CONTAINER_DECL bad_alloc : public exception {
public:
    bad_alloc() noexcept;
    ~bad_alloc() override;
};

}  // namespace container
}  // namespace vantle

#endif
