// The attribute names of the XML archives.
#include <vantle/archive/basic_xml_archive.hpp>

namespace vantle {
namespace archive {

// Supplies the attribute names for the signature, version, ids, class name and tracking in XML
// archives. Each function returns a string literal, which lasts for the whole program and must not
// be freed or changed.
const char* VANTLE_ARCHIVE_XML_SIGNATURE() {
    return "signature";
}
const char* VANTLE_ARCHIVE_XML_VERSION() {
    return "version";
}
const char* VANTLE_ARCHIVE_XML_OBJECT_ID() {
    return "object_id";
}
const char* VANTLE_ARCHIVE_XML_OBJECT_REFERENCE() {
    return "object_id_reference";
}
const char* VANTLE_ARCHIVE_XML_CLASS_ID() {
    return "class_id";
}
const char* VANTLE_ARCHIVE_XML_CLASS_ID_REFERENCE() {
    return "class_id_reference";
}
const char* VANTLE_ARCHIVE_XML_CLASS_NAME() {
    return "class_name";
}
const char* VANTLE_ARCHIVE_XML_TRACKING() {
    return "tracking_level";
}

}  // namespace archive
}  // namespace vantle
