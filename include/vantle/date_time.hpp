// libvantle_date_time: its whole interface is one function that does nothing.
#ifndef VANTLE_DATE_TIME_HPP
#define VANTLE_DATE_TIME_HPP

#include <vantle/date_time/config.hpp>

namespace vantle {
namespace gregorian {

// Kept so programs that link the date-time library have a symbol to bind.
VANTLE_DATE_TIME_DECL void date_time_dummy_exported_function();

}  // namespace gregorian
}  // namespace vantle

#endif
