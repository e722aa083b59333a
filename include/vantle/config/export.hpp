// Symbol visibility macros shared by every vantle library.
#ifndef VANTLE_CONFIG_EXPORT_HPP
#define VANTLE_CONFIG_EXPORT_HPP

#if defined(__GNUC__) || defined(__clang__)
#define VANTLE_SYMBOL_EXPORT __attribute__((__visibility__("default")))
#define VANTLE_SYMBOL_IMPORT __attribute__((__visibility__("default")))
// For classes defined in headers whose type information must be one across
// modules (exceptions caught in another library or in the application).
#define VANTLE_SYMBOL_VISIBLE __attribute__((__visibility__("default")))
#else
#define VANTLE_SYMBOL_EXPORT
#define VANTLE_SYMBOL_IMPORT
#define VANTLE_SYMBOL_VISIBLE
#endif

#endif
