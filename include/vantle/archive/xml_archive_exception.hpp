// The exception of the XML archives: an archive_exception whose message is
// chosen by an XML-specific code.
#ifndef VANTLE_ARCHIVE_XML_ARCHIVE_EXCEPTION_HPP
#define VANTLE_ARCHIVE_XML_ARCHIVE_EXCEPTION_HPP

#include <vantle/archive/archive_exception.hpp>
#include <vantle/serialization/config.hpp>

namespace vantle {
namespace archive {

class VANTLE_SERIALIZATION_DECL xml_archive_exception : public virtual archive_exception {
public:
    // A fixed 32-bit type: any value may be given, unknown ones included.
    enum exception_code : int { unrecognized_syntax, tag_mismatch, invalid_tag_name };

    xml_archive_exception(exception_code c, const char* e1 = nullptr, const char* e2 = nullptr) noexcept;
    xml_archive_exception(const xml_archive_exception& other) noexcept;
    ~xml_archive_exception() noexcept override;
};

}  // namespace archive
}  // namespace vantle

#endif
