// The date-time library's one export; the date-time facilities themselves are
// header-only.
#include <vantle/date_time.hpp>

namespace vantle {
namespace gregorian {

void date_time_dummy_exported_function() {}

}  // namespace gregorian
}  // namespace vantle
