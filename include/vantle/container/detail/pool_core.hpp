// The engine shared by both pool resources: one pool of equal blocks per
// power-of-two size class, refilled from upstream chunks, plus a list of the
// oversized blocks passed straight to upstream.
#ifndef VANTLE_CONTAINER_DETAIL_POOL_CORE_HPP
#define VANTLE_CONTAINER_DETAIL_POOL_CORE_HPP

#include <vantle/container/detail/block_list.hpp>
#include <vantle/container/memory_resource.hpp>
#include <vantle/container/pool_options.hpp>

#include <cstddef>
#include <cstdint>

namespace vantle {
namespace container {
namespace pmr {
namespace detail {

struct free_block {
    free_block* next;
};

struct pool_entry {
    block_list chunks;
    free_block* free_blocks = nullptr;
    std::size_t next_blocks_per_chunk = 1;
};

struct oversized_link {
    oversized_link* next;
    oversized_link* previous;
};

struct oversized_header : oversized_link {
    std::size_t size;  // bytes taken from upstream, header included
};

class pool_core {
public:
    static constexpr std::size_t default_blocks_per_chunk = 32;
    static constexpr std::size_t default_largest_pool_block = 4096;
    // A free block holds the free-list link.
    static constexpr std::size_t smallest_pool_block = 8;
    static constexpr unsigned smallest_pool_shift = 3;
    static_assert(smallest_pool_block == std::size_t(1) << smallest_pool_shift, "shift and size agree");
    static_assert(smallest_pool_block >= sizeof(free_block), "a free block holds its link");
    // Padded so the caller's bytes keep the upstream alignment.
    static constexpr std::size_t oversized_header_size =
        (sizeof(oversized_header) + max_align - 1) / max_align * max_align;
    static constexpr std::size_t max_oversized_request = SIZE_MAX - oversized_header_size;

    pool_core(const pool_options& options, memory_resource* upstream) noexcept;
    ~pool_core();
    pool_core(const pool_core&) = delete;
    pool_core& operator=(const pool_core&) = delete;

    void* allocate(std::size_t bytes, std::size_t alignment);
    void deallocate(void* p, std::size_t bytes, std::size_t alignment);
    void release();

    memory_resource* upstream_resource() const noexcept { return upstream_; }
    pool_options options() const noexcept { return options_; }
    std::size_t pool_count() const noexcept;
    std::size_t pool_index(std::size_t bytes) const noexcept;
    std::size_t pool_next_blocks_per_chunk(std::size_t index) const noexcept;
    std::size_t pool_block(std::size_t index) const noexcept;
    std::size_t pool_cached_blocks(std::size_t index) const noexcept;

    static pool_options limit(pool_options options) noexcept;

private:
    void create_pools();
    void refill(pool_entry& pool, std::size_t block_size);
    void* allocate_oversized(std::size_t bytes);
    void deallocate_oversized(void* p);

    pool_options options_;
    memory_resource* upstream_;
    oversized_link oversized_;
    pool_entry* pools_ = nullptr;
    std::size_t pool_count_ = 0;
};

}  // namespace detail
}  // namespace pmr
}  // namespace container
}  // namespace vantle

#endif
