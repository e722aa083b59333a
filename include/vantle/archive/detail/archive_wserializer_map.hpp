// The serializer maps of the wide archive classes, instantiated in
// libvantle_wserialization and declared extern everywhere else.
#ifndef VANTLE_ARCHIVE_DETAIL_ARCHIVE_WSERIALIZER_MAP_HPP
#define VANTLE_ARCHIVE_DETAIL_ARCHIVE_WSERIALIZER_MAP_HPP

#include <vantle/archive/detail/archive_serializer_map.hpp>

namespace vantle {
namespace archive {

// Names the wide archive classes and stops including code from implicitly instantiating their
// serializer maps. Sharing one map per archive matters because a serializer inserted into a
// module's private copy would not be found from another module.
class VANTLE_SYMBOL_VISIBLE text_woarchive;
class VANTLE_SYMBOL_VISIBLE text_wiarchive;
class VANTLE_SYMBOL_VISIBLE xml_woarchive;
class VANTLE_SYMBOL_VISIBLE xml_wiarchive;
class VANTLE_SYMBOL_VISIBLE polymorphic_text_woarchive;
class VANTLE_SYMBOL_VISIBLE polymorphic_text_wiarchive;
class VANTLE_SYMBOL_VISIBLE polymorphic_xml_woarchive;
class VANTLE_SYMBOL_VISIBLE polymorphic_xml_wiarchive;

namespace detail {

// The map uses its archive only as a template argument, so the forward declarations above are
// enough. Each line here relies on one explicit instantiation definition elsewhere; without it,
// calls to insert, erase or find fail to link.
extern template class archive_serializer_map<text_woarchive>;
extern template class archive_serializer_map<text_wiarchive>;
extern template class archive_serializer_map<xml_woarchive>;
extern template class archive_serializer_map<xml_wiarchive>;
extern template class archive_serializer_map<polymorphic_text_woarchive>;
extern template class archive_serializer_map<polymorphic_text_wiarchive>;
extern template class archive_serializer_map<polymorphic_xml_woarchive>;
extern template class archive_serializer_map<polymorphic_xml_wiarchive>;

}  // namespace detail
}  // namespace archive
}  // namespace vantle

#endif
