// Export macro of libvantle_atomic.
#ifndef VANTLE_ATOMIC_CONFIG_HPP
#define VANTLE_ATOMIC_CONFIG_HPP

#include <vantle/config/export.hpp>

#if defined(VANTLE_ATOMIC_SOURCE)
// Declarations marked with this are exported while the library builds and imported by its users.
#define VANTLE_ATOMIC_DECL VANTLE_SYMBOL_EXPORT
#else
#define VANTLE_ATOMIC_DECL VANTLE_SYMBOL_IMPORT
#endif

#endif
