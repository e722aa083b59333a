// Export macro of libvantle_wserialization (the wide-character archives).
#ifndef VANTLE_WSERIALIZATION_CONFIG_HPP
#define VANTLE_WSERIALIZATION_CONFIG_HPP

#include <vantle/config/export.hpp>

#if defined(VANTLE_WSERIALIZATION_SOURCE)
#define VANTLE_WSERIALIZATION_DECL VANTLE_SYMBOL_EXPORT
#else
#define VANTLE_WSERIALIZATION_DECL VANTLE_SYMBOL_IMPORT
#endif

#endif
