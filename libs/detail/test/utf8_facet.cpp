// Compiles the UTF-8 facet instance declared in utf8_facet.hpp.
#define VANTLE_UTF8_BEGIN_NAMESPACE namespace utf8_instance {
#define VANTLE_UTF8_END_NAMESPACE }
#define VANTLE_UTF8_DECL
#include <vantle/detail/utf8_codecvt_facet.ipp>
