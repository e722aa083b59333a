// The exception every archive failure is reported with; its message is built
// once into a fixed buffer so constructing and copying it never allocates.
#ifndef VANTLE_ARCHIVE_ARCHIVE_EXCEPTION_HPP
#define VANTLE_ARCHIVE_ARCHIVE_EXCEPTION_HPP

#include <vantle/serialization/config.hpp>

#include <exception>

namespace vantle {
namespace archive {

class VANTLE_SERIALIZATION_DECL archive_exception : public virtual std::exception {
public:
    // A fixed 32-bit type: any value may be given, unknown ones included.
    enum exception_code : int {
        uninitialized,
        unknown_derived,
        unregistered_class,
        invalid_signature,
        unsupported_version,
        pointer_conflict,
        incompatible_native_format,
        array_size_too_short,
        input_stream_error,
        class_name_too_long,
        unregistered_void_cast,
        class_version_error,
        code_in_several_modules,
        output_stream_error
    };

    archive_exception(exception_code c, const char* e1 = nullptr, const char* e2 = nullptr) noexcept;
    archive_exception(const archive_exception& other) noexcept;
    ~archive_exception() noexcept override;
    const char* what() const noexcept override;

private:
    // The composed message, always NUL-terminated.
    char m_buffer[128];

public:
    exception_code code;

protected:
    archive_exception() noexcept;
    unsigned append(unsigned position, const char* text) noexcept;
};

}  // namespace archive
}  // namespace vantle

#endif
