// vantle::container::pmr::synchronized_pool_resource: the pool resource for
// sharing between threads; every operation and query runs under one mutex.
#ifndef VANTLE_CONTAINER_SYNCHRONIZED_POOL_RESOURCE_HPP
#define VANTLE_CONTAINER_SYNCHRONIZED_POOL_RESOURCE_HPP

#include <vantle/container/config.hpp>
#include <vantle/container/detail/pool_core.hpp>
#include <vantle/container/memory_resource.hpp>
#include <vantle/container/pool_options.hpp>

#include <pthread.h>

#include <cstddef>

namespace vantle {
namespace container {
namespace pmr {

class VANTLE_CONTAINER_DECL synchronized_pool_resource : public memory_resource {
public:
    // The upstream must not be null.
    synchronized_pool_resource(const pool_options& options, memory_resource* upstream) noexcept;
    synchronized_pool_resource() noexcept;
    explicit synchronized_pool_resource(memory_resource* upstream) noexcept;
    explicit synchronized_pool_resource(const pool_options& options) noexcept;
    ~synchronized_pool_resource() override;

    synchronized_pool_resource(const synchronized_pool_resource&) = delete;
    synchronized_pool_resource& operator=(const synchronized_pool_resource&) = delete;

    // Every chunk and oversized block back to upstream; the pool array stays.
    void release();
    memory_resource* upstream_resource() const noexcept;
    pool_options options() const noexcept;

    std::size_t pool_count() const noexcept;
    // The pool serving `bytes`, or pool_count() for a request passed to upstream.
    std::size_t pool_index(std::size_t bytes) const noexcept;
    std::size_t pool_next_blocks_per_chunk(std::size_t pool_idx) const noexcept;
    // Block size of a pool (0 when it does not fit a size_t).
    std::size_t pool_block(std::size_t pool_idx) const noexcept;
    std::size_t pool_cached_blocks(std::size_t pool_idx) const noexcept;

protected:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override;
    bool do_is_equal(const memory_resource& other) const noexcept override;

private:
    mutable pthread_mutex_t mutex_;
    detail::pool_core core_;
};

}  // namespace pmr
}  // namespace container
}  // namespace vantle

#endif
