// This library's copy of the UTF-8 conversion facet, used for path conversion.
#include <vantle/filesystem/config.hpp>

#define VANTLE_UTF8_BEGIN_NAMESPACE \
    namespace vantle {              \
    namespace filesystem {          \
    namespace detail {
#define VANTLE_UTF8_END_NAMESPACE \
    }                             \
    }                             \
    }
#define VANTLE_UTF8_DECL VANTLE_FILESYSTEM_DECL

#include <vantle/detail/utf8_codecvt_facet.ipp>
