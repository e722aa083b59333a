// An instance of the UTF-8 facet for the tests, the fuzz target and the
// benchmark, in a namespace of its own.
#ifndef VANTLE_DETAIL_TEST_UTF8_FACET_HPP
#define VANTLE_DETAIL_TEST_UTF8_FACET_HPP

#define VANTLE_UTF8_BEGIN_NAMESPACE namespace utf8_instance {
#define VANTLE_UTF8_END_NAMESPACE }
#define VANTLE_UTF8_DECL
#include <vantle/detail/utf8_codecvt_facet.hpp>
#undef VANTLE_UTF8_BEGIN_NAMESPACE
#undef VANTLE_UTF8_END_NAMESPACE
#undef VANTLE_UTF8_DECL

#endif
