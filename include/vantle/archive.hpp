// The narrow text and binary archives and the archive exceptions. Include
// the archive headers before VANTLE_CLASS_EXPORT
// (vantle/serialization/export.hpp) so the export reaches every archive.
#ifndef VANTLE_ARCHIVE_HPP
#define VANTLE_ARCHIVE_HPP

#include <vantle/archive/archive_exception.hpp>
#include <vantle/archive/basic_archive.hpp>
#include <vantle/archive/binary_iarchive.hpp>
#include <vantle/archive/binary_oarchive.hpp>
#include <vantle/archive/codecvt_null.hpp>
#include <vantle/archive/iterators/dataflow_exception.hpp>
#include <vantle/archive/text_iarchive.hpp>
#include <vantle/archive/text_oarchive.hpp>
#include <vantle/archive/xml_archive_exception.hpp>

#endif
