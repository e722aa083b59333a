// The wide instance of the XML reader's grammar, over the XML 1.0 classes.
#include <vantle/archive/detail/xml_wchar_set.hpp>
#include <vantle/archive/impl/basic_xml_grammar.ipp>

namespace vantle {
namespace archive {

template class basic_xml_grammar<wchar_t>;

}  // namespace archive
}  // namespace vantle
