// Out-of-line failure path of the binary output archive.
#include <vantle/archive/archive_exception.hpp>
#include <vantle/archive/basic_binary_oprimitive.hpp>

namespace vantle {
namespace archive {
namespace detail {

void throw_output_stream_error() {
    throw archive_exception(archive_exception::output_stream_error);
}

}  // namespace detail
}  // namespace archive
}  // namespace vantle
