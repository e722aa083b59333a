// Export macro of libvantle_container.
#ifndef VANTLE_CONTAINER_CONFIG_HPP
#define VANTLE_CONTAINER_CONFIG_HPP

#include <vantle/config/export.hpp>

#if defined(VANTLE_CONTAINER_SOURCE)
// Declarations marked with this are exported while the library itself builds and imported by its
// users.
#define VANTLE_CONTAINER_DECL VANTLE_SYMBOL_EXPORT
#else
#define VANTLE_CONTAINER_DECL VANTLE_SYMBOL_IMPORT
#endif

#endif
