// This library's copy of the UTF-8 conversion facet.
#define VANTLE_UTF8_COMPILE_FACET
#include <vantle/filesystem/detail/utf8_codecvt_facet.hpp>
