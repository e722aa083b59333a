// vantle::container::pmr::pool_options: the tuning knobs of the pool resources.
#ifndef VANTLE_CONTAINER_POOL_OPTIONS_HPP
#define VANTLE_CONTAINER_POOL_OPTIONS_HPP

#include <cstddef>

namespace vantle {
namespace container {
namespace pmr {

struct pool_options {
    // Most blocks one upstream chunk is carved into (0: the largest, 32).
    std::size_t blocks_per_chunk_limit = 0;
    // Largest request served from a pool (0: the largest, 4096); larger
    // requests go straight to upstream.
    std::size_t largest_pool_block = 0;
};

}  // namespace pmr
}  // namespace container
}  // namespace vantle

#endif
