// The exception of the character-stream transformations (base64, multibyte
// conversion) used by the text and XML archives.
#ifndef VANTLE_ARCHIVE_ITERATORS_DATAFLOW_EXCEPTION_HPP
#define VANTLE_ARCHIVE_ITERATORS_DATAFLOW_EXCEPTION_HPP

#include <vantle/serialization/config.hpp>

#include <exception>

namespace vantle {
namespace archive {
namespace iterators {

class VANTLE_SERIALIZATION_DECL dataflow_exception : public std::exception {
public:
    // A fixed 32-bit type: any value may be given, unknown ones included.
    enum exception_code : int {
        value_over_6_bits,
        not_base64_character,
        bad_xml_escape,
        comparison_not_allowed,
        bad_character_conversion
    };

    explicit dataflow_exception(exception_code c) noexcept;
    dataflow_exception(const dataflow_exception& other) noexcept;
    ~dataflow_exception() noexcept override;
    const char* what() const noexcept override;

    exception_code code;
};

}  // namespace iterators
}  // namespace archive
}  // namespace vantle

#endif
