// This library's copy of the UTF-8 conversion facet.
#include <vantle/serialization/config.hpp>

// Sets up the macros that place the included conversion code in vantle::archive::detail with this
// library's declaration macro, and undefines them again afterwards.
#define VANTLE_UTF8_BEGIN_NAMESPACE \
    namespace vantle {              \
    namespace archive {             \
    namespace detail {
#define VANTLE_UTF8_END_NAMESPACE \
    }                             \
    }                             \
    }
#define VANTLE_UTF8_DECL VANTLE_SERIALIZATION_DECL
#include <vantle/detail/utf8_codecvt_facet.ipp>
#undef VANTLE_UTF8_BEGIN_NAMESPACE
#undef VANTLE_UTF8_END_NAMESPACE
#undef VANTLE_UTF8_DECL
