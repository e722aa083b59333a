// Export macro of libvantle_iostreams.
#ifndef VANTLE_IOSTREAMS_CONFIG_HPP
#define VANTLE_IOSTREAMS_CONFIG_HPP

#include <vantle/config/export.hpp>

#if defined(VANTLE_IOSTREAMS_SOURCE)
// Exports the symbols while this library is being built, and imports them otherwise.
#define VANTLE_IOSTREAMS_DECL VANTLE_SYMBOL_EXPORT
#else
#define VANTLE_IOSTREAMS_DECL VANTLE_SYMBOL_IMPORT
#endif

#endif
