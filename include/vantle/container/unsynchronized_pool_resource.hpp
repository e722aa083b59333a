// vantle::container::pmr::unsynchronized_pool_resource: pools of equal-sized
// blocks per power-of-two size class, for use by one thread at a time.
#ifndef VANTLE_CONTAINER_UNSYNCHRONIZED_POOL_RESOURCE_HPP
#define VANTLE_CONTAINER_UNSYNCHRONIZED_POOL_RESOURCE_HPP

#include <vantle/container/config.hpp>
#include <vantle/container/detail/pool_core.hpp>
#include <vantle/container/memory_resource.hpp>
#include <vantle/container/pool_options.hpp>

#include <cstddef>

namespace vantle {
namespace container {
namespace pmr {

class VANTLE_CONTAINER_DECL unsynchronized_pool_resource : public memory_resource {
public:
    // The upstream must not be null.
    unsynchronized_pool_resource(const pool_options& options, memory_resource* upstream) noexcept;
    unsynchronized_pool_resource() noexcept;
    explicit unsynchronized_pool_resource(memory_resource* upstream) noexcept;
    explicit unsynchronized_pool_resource(const pool_options& options) noexcept;
    ~unsynchronized_pool_resource() override;

    unsynchronized_pool_resource(const unsynchronized_pool_resource&) = delete;
    unsynchronized_pool_resource& operator=(const unsynchronized_pool_resource&) = delete;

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
    detail::pool_core core_;
};

}  // namespace pmr
}  // namespace container
}  // namespace vantle

#endif
