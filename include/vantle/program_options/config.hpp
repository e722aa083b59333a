// Export macro of libvantle_program_options.
#ifndef VANTLE_PROGRAM_OPTIONS_CONFIG_HPP
#define VANTLE_PROGRAM_OPTIONS_CONFIG_HPP

#include <vantle/config/export.hpp>

#if defined(VANTLE_PROGRAM_OPTIONS_SOURCE)
#define VANTLE_PROGRAM_OPTIONS_DECL VANTLE_SYMBOL_EXPORT
#else
#define VANTLE_PROGRAM_OPTIONS_DECL VANTLE_SYMBOL_IMPORT
#endif

// Members of exported classes that only the library itself calls.
#if defined(__GNUC__) || defined(__clang__)
#define VANTLE_PROGRAM_OPTIONS_LOCAL __attribute__((__visibility__("hidden")))
#else
#define VANTLE_PROGRAM_OPTIONS_LOCAL
#endif

#endif
