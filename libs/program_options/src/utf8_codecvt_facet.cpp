// This library's copy of the UTF-8 conversion facet.
#include <vantle/program_options/config.hpp>

// The facet definitions follow the namespace and export macros.
#define VANTLE_UTF8_BEGIN_NAMESPACE \
    namespace vantle {              \
    namespace program_options {     \
    namespace detail {
#define VANTLE_UTF8_END_NAMESPACE \
    }                             \
    }                             \
    }
#define VANTLE_UTF8_DECL VANTLE_PROGRAM_OPTIONS_DECL
#include <vantle/detail/utf8_codecvt_facet.ipp>
