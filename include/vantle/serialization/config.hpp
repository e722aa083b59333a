// Export macro of libvantle_serialization (archives and type registries).
#ifndef VANTLE_SERIALIZATION_CONFIG_HPP
#define VANTLE_SERIALIZATION_CONFIG_HPP

#include <vantle/config/export.hpp>

#if defined(VANTLE_SERIALIZATION_SOURCE)
#define VANTLE_SERIALIZATION_DECL VANTLE_SYMBOL_EXPORT
#else
#define VANTLE_SERIALIZATION_DECL VANTLE_SYMBOL_IMPORT
#endif

#endif
