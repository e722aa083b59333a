// Export macro of libvantle_random.
#ifndef VANTLE_RANDOM_CONFIG_HPP
#define VANTLE_RANDOM_CONFIG_HPP

#include <vantle/config/export.hpp>

#if defined(VANTLE_RANDOM_SOURCE)
// Builds that define VANTLE_RANDOM_SOURCE export the library's symbols; every other includer
// imports them.
#define VANTLE_RANDOM_DECL VANTLE_SYMBOL_EXPORT
#else
#define VANTLE_RANDOM_DECL VANTLE_SYMBOL_IMPORT
#endif

#endif
