// Export macro of libvantle_filesystem and the choice of path generation the
// inline front end calls.
#ifndef VANTLE_FILESYSTEM_CONFIG_HPP
#define VANTLE_FILESYSTEM_CONFIG_HPP

#include <vantle/config/export.hpp>

#if defined(VANTLE_FILESYSTEM_SOURCE)
#define VANTLE_FILESYSTEM_DECL VANTLE_SYMBOL_EXPORT
#else
#define VANTLE_FILESYSTEM_DECL VANTLE_SYMBOL_IMPORT
#endif

// Path semantics generation used by the inline operations: 3 or 4. Both
// generations are always compiled into the library.
#ifndef VANTLE_FILESYSTEM_VERSION
#define VANTLE_FILESYSTEM_VERSION 4
#endif
#if VANTLE_FILESYSTEM_VERSION != 3 && VANTLE_FILESYSTEM_VERSION != 4
#error "VANTLE_FILESYSTEM_VERSION must be 3 or 4"
#endif

// Selects the generation-suffixed name of an algorithm.
#if VANTLE_FILESYSTEM_VERSION == 3
#define VANTLE_FILESYSTEM_V(name) name##_v3
#else
#define VANTLE_FILESYSTEM_V(name) name##_v4
#endif

// Inline functions whose behaviour depends on the generation carry the
// generation in their mangled names, so two translation units built with
// different generations never share one definition.
#if defined(__GNUC__) || defined(__clang__)
#if VANTLE_FILESYSTEM_VERSION == 3
#define VANTLE_FILESYSTEM_GEN __attribute__((__abi_tag__("vantle_fs_v3")))
#else
#define VANTLE_FILESYSTEM_GEN __attribute__((__abi_tag__("vantle_fs_v4")))
#endif
#else
#define VANTLE_FILESYSTEM_GEN
#endif

#endif
