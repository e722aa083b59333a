// The UTF-8 conversion facet, compiled into this library in its own namespace.
#ifndef VANTLE_PROGRAM_OPTIONS_DETAIL_UTF8_CODECVT_FACET_HPP
#define VANTLE_PROGRAM_OPTIONS_DETAIL_UTF8_CODECVT_FACET_HPP

#include <vantle/program_options/config.hpp>

// Defines the namespace and export macros around the include of the shared facet header, so the
// facet is declared in vantle::program_options::detail, then undefines them to keep them out of
// later code.
#define VANTLE_UTF8_BEGIN_NAMESPACE \
    namespace vantle {              \
    namespace program_options {     \
    namespace detail {
#define VANTLE_UTF8_END_NAMESPACE \
    }                             \
    }                             \
    }
#define VANTLE_UTF8_DECL VANTLE_PROGRAM_OPTIONS_DECL
#include <vantle/detail/utf8_codecvt_facet.hpp>
#undef VANTLE_UTF8_BEGIN_NAMESPACE
#undef VANTLE_UTF8_END_NAMESPACE
#undef VANTLE_UTF8_DECL

#endif
