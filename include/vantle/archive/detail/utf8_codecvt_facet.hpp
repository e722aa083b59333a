// The UTF-8 conversion facet of the archives (used by the wide XML
// archives), compiled into this library in its own namespace.
#ifndef VANTLE_ARCHIVE_DETAIL_UTF8_CODECVT_FACET_HPP
#define VANTLE_ARCHIVE_DETAIL_UTF8_CODECVT_FACET_HPP

#include <vantle/serialization/config.hpp>

#define VANTLE_UTF8_BEGIN_NAMESPACE \
    namespace vantle {              \
    namespace archive {             \
    namespace detail {
#define VANTLE_UTF8_END_NAMESPACE \
    }                             \
    }                             \
    }
#define VANTLE_UTF8_DECL VANTLE_SERIALIZATION_DECL
// The library's one source that compiles the facet defines
// VANTLE_UTF8_COMPILE_FACET and gets the definitions with the declarations.
#if defined(VANTLE_UTF8_COMPILE_FACET)
#include <vantle/detail/utf8_codecvt_facet.ipp>
#else
#include <vantle/detail/utf8_codecvt_facet.hpp>
#endif
#undef VANTLE_UTF8_BEGIN_NAMESPACE
#undef VANTLE_UTF8_END_NAMESPACE
#undef VANTLE_UTF8_DECL

#endif
