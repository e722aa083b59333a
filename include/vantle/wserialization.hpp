// The wide-character text and XML archives. Include them before
// VANTLE_CLASS_EXPORT (vantle/serialization/export.hpp) so the export
// reaches every archive.
#ifndef VANTLE_WSERIALIZATION_HPP
#define VANTLE_WSERIALIZATION_HPP

#include <vantle/archive/text_wiarchive.hpp>
#include <vantle/archive/text_woarchive.hpp>
#include <vantle/archive/xml_wiarchive.hpp>
#include <vantle/archive/xml_woarchive.hpp>

#endif
