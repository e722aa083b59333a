// The one instance of each wide archive class's serializer map.
#include <vantle/archive/detail/archive_wserializer_map.hpp>
#include <vantle/archive/impl/archive_serializer_map.ipp>

namespace vantle {
namespace archive {
namespace detail {

template class archive_serializer_map<text_woarchive>;
template class archive_serializer_map<text_wiarchive>;
template class archive_serializer_map<xml_woarchive>;
template class archive_serializer_map<xml_wiarchive>;
template class archive_serializer_map<polymorphic_text_woarchive>;
template class archive_serializer_map<polymorphic_text_wiarchive>;
template class archive_serializer_map<polymorphic_xml_woarchive>;
template class archive_serializer_map<polymorphic_xml_wiarchive>;

}  // namespace detail
}  // namespace archive
}  // namespace vantle
