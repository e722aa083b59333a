// Export macro of libvantle_thread.
#ifndef VANTLE_THREAD_CONFIG_HPP
#define VANTLE_THREAD_CONFIG_HPP

#include <vantle/config/export.hpp>

#if defined(VANTLE_THREAD_SOURCE)
// Defined while building the library itself, which exports the declarations its users import.
#define VANTLE_THREAD_DECL VANTLE_SYMBOL_EXPORT
#else
#define VANTLE_THREAD_DECL VANTLE_SYMBOL_IMPORT
#endif

#endif
