// This library's copy of the UTF-8 conversion facet.
#define VANTLE_UTF8_COMPILE_FACET
#include <vantle/program_options/detail/utf8_codecvt_facet.hpp>
