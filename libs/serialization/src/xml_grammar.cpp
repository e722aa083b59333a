// The narrow instance of the XML reader's grammar.
#include <vantle/archive/impl/basic_xml_grammar.ipp>

namespace vantle {
namespace archive {

template class basic_xml_grammar<char>;

}  // namespace archive
}  // namespace vantle
