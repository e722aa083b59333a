// libvantle_container: polymorphic memory resources (the resource interface,
// the process-wide and default resources, the monotonic buffer, the pools),
// the allocator that lets standard containers use them, and the general heap
// with in-place expansion and batch allocation.
#ifndef VANTLE_CONTAINER_HPP
#define VANTLE_CONTAINER_HPP

#include <vantle/container/detail/dlmalloc.hpp>
#include <vantle/container/exceptions.hpp>
#include <vantle/container/global_resource.hpp>
#include <vantle/container/memory_resource.hpp>
#include <vantle/container/monotonic_buffer_resource.hpp>
#include <vantle/container/polymorphic_allocator.hpp>
#include <vantle/container/pool_options.hpp>
#include <vantle/container/synchronized_pool_resource.hpp>
#include <vantle/container/unsynchronized_pool_resource.hpp>

#endif
