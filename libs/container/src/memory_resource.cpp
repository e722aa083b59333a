// The out-of-line destructor of memory_resource, which anchors its virtual
// table and type information in the library.
#include <vantle/container/memory_resource.hpp>

namespace vantle {
namespace container {
namespace pmr {

memory_resource::~memory_resource() = default;

}  // namespace pmr
}  // namespace container
}  // namespace vantle
