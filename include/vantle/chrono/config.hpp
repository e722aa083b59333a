// Export macro of libvantle_chrono.
#ifndef VANTLE_CHRONO_CONFIG_HPP
#define VANTLE_CHRONO_CONFIG_HPP

#include <vantle/config/export.hpp>

#if defined(VANTLE_CHRONO_SOURCE)
// Declarations marked with this are exported while the library builds and imported by its users.
#define VANTLE_CHRONO_DECL VANTLE_SYMBOL_EXPORT
#else
#define VANTLE_CHRONO_DECL VANTLE_SYMBOL_IMPORT
#endif

#endif
