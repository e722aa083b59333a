// Export macro of the error facility. Every library that carries the facility
// exports it, so the categories, their holders and system_error resolve to one
// definition however many of those libraries a program loads.
#ifndef VANTLE_SYSTEM_CONFIG_HPP
#define VANTLE_SYSTEM_CONFIG_HPP

#include <vantle/config/export.hpp>

#define VANTLE_SYSTEM_DECL VANTLE_SYMBOL_EXPORT

#endif
