// The attribute names the XML archives write and read; exported so that the
// wide archives use the same texts.
#ifndef VANTLE_ARCHIVE_BASIC_XML_ARCHIVE_HPP
#define VANTLE_ARCHIVE_BASIC_XML_ARCHIVE_HPP

#include <vantle/archive/basic_archive.hpp>
#include <vantle/serialization/config.hpp>

namespace vantle {
namespace archive {

VANTLE_SERIALIZATION_DECL const char* VANTLE_ARCHIVE_XML_SIGNATURE();
VANTLE_SERIALIZATION_DECL const char* VANTLE_ARCHIVE_XML_VERSION();
VANTLE_SERIALIZATION_DECL const char* VANTLE_ARCHIVE_XML_OBJECT_ID();
VANTLE_SERIALIZATION_DECL const char* VANTLE_ARCHIVE_XML_OBJECT_REFERENCE();
VANTLE_SERIALIZATION_DECL const char* VANTLE_ARCHIVE_XML_CLASS_ID();
VANTLE_SERIALIZATION_DECL const char* VANTLE_ARCHIVE_XML_CLASS_ID_REFERENCE();
VANTLE_SERIALIZATION_DECL const char* VANTLE_ARCHIVE_XML_CLASS_NAME();
VANTLE_SERIALIZATION_DECL const char* VANTLE_ARCHIVE_XML_TRACKING();

}  // namespace archive
}  // namespace vantle

#endif
