// Export macro of libvantle_date_time.
#ifndef VANTLE_DATE_TIME_CONFIG_HPP
#define VANTLE_DATE_TIME_CONFIG_HPP

#include <vantle/config/export.hpp>

#if defined(VANTLE_DATE_TIME_SOURCE)
// Translation units that define VANTLE_DATE_TIME_SOURCE export the library's symbols; the others
// import them.
#define VANTLE_DATE_TIME_DECL VANTLE_SYMBOL_EXPORT
#else
#define VANTLE_DATE_TIME_DECL VANTLE_SYMBOL_IMPORT
#endif

#endif
