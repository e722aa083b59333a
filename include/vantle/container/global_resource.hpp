// The process-wide resources (array new/delete, always-failing) and the
// replaceable default resource.
#ifndef VANTLE_CONTAINER_GLOBAL_RESOURCE_HPP
#define VANTLE_CONTAINER_GLOBAL_RESOURCE_HPP

#include <vantle/container/config.hpp>
#include <vantle/container/memory_resource.hpp>

namespace vantle {
namespace container {
namespace pmr {

// Array new/delete, honouring the requested alignment.
VANTLE_CONTAINER_DECL memory_resource* new_delete_resource() noexcept;
// Every allocation throws std::bad_alloc; deallocation does nothing.
VANTLE_CONTAINER_DECL memory_resource* null_memory_resource() noexcept;

VANTLE_CONTAINER_DECL memory_resource* get_default_resource() noexcept;
// Returns the previous default; a null argument installs new_delete_resource().
VANTLE_CONTAINER_DECL memory_resource* set_default_resource(memory_resource* r) noexcept;

}  // namespace pmr
}  // namespace container
}  // namespace vantle

#endif
