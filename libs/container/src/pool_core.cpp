// The pool engine behind both pool resources: size classes, chunk refills,
// free lists and the oversized list.
#include <vantle/container/detail/pool_core.hpp>
#include <vantle/container/exceptions.hpp>

#include "alignment.hpp"

#include <new>

namespace vantle {
namespace container {
namespace pmr {
namespace detail {

namespace {

// ceil(log2(n)) for n >= 1.
unsigned ceil_log2(std::size_t n) noexcept {
    // Taking the bits of n - 1 lets exact powers of two map to themselves: 8 gives 64 - 61 = 3,
    // while 9 gives 64 - 60 = 4. Values up to 1 are answered apart because __builtin_clzl(0) is
    // undefined.
    return n <= 1 ? 0 : 64 - __builtin_clzl(n - 1);
}

static_assert(sizeof(std::size_t) == 8, "ceil_log2 counts 64 bits");

}  // namespace

pool_options pool_core::limit(pool_options options) noexcept {
    if (options.blocks_per_chunk_limit == 0 || options.blocks_per_chunk_limit > default_blocks_per_chunk)
        options.blocks_per_chunk_limit = default_blocks_per_chunk;
    std::size_t largest = options.largest_pool_block;
    if (largest == 0 || largest > default_largest_pool_block)
        largest = default_largest_pool_block;
    else if (largest < smallest_pool_block)
        largest = smallest_pool_block;
    // Rounding up makes the limit a whole size class: 48, once past the clamps, becomes 1 << 6 =
    // 64.
    options.largest_pool_block = std::size_t(1) << ceil_log2(largest);
    return options;
}

pool_core::pool_core(const pool_options& options, memory_resource* upstream) noexcept
    : options_(limit(options)), upstream_(upstream) {
    // The list is circular through this sentinel and empty when it points to itself, so linking
    // and unlinking need no null checks.
    oversized_.next = &oversized_;
    oversized_.previous = &oversized_;
}

pool_core::~pool_core() {
    // Chunks go back first, while the pool entries that hold them are still alive; the entry array
    // follows.
    release();
    if (pools_) {
        for (std::size_t i = 0; i < pool_count_; ++i)
            pools_[i].~pool_entry();
        upstream_->deallocate(pools_, pool_count_ * sizeof(pool_entry), max_align);
    }
}

std::size_t pool_core::pool_count() const noexcept {
    if (pools_)
        return pool_count_;
    return ceil_log2(options_.largest_pool_block) - smallest_pool_shift + 1;
}

std::size_t pool_core::pool_index(std::size_t bytes) const noexcept {
    // One past the last pool index stands for a size that no pool serves.
    if (bytes > options_.largest_pool_block)
        return pool_count();
    return ceil_log2(bytes < smallest_pool_block ? smallest_pool_block : bytes) - smallest_pool_shift;
}

std::size_t pool_core::pool_next_blocks_per_chunk(std::size_t index) const noexcept {
    return pools_ && index < pool_count_ ? pools_[index].next_blocks_per_chunk : 1;
}

// Computed from the index alone, without touching the pools, so synchronized_pool_resource calls
// it without its lock. An index whose shift would push the bit out of 64 bits yields 0.
std::size_t pool_core::pool_block(std::size_t index) const noexcept {
    return index < 64 - smallest_pool_shift ? smallest_pool_block << index : 0;
}

std::size_t pool_core::pool_cached_blocks(std::size_t index) const noexcept {
    if (!pools_ || index >= pool_count_)
        return 0;
    std::size_t n = 0;
    for (const free_block* b = pools_[index].free_blocks; b; b = b->next)
        ++n;
    return n;
}

void pool_core::create_pools() {
    const std::size_t count = pool_count();
    void* raw = upstream_->allocate(count * sizeof(pool_entry), max_align);
    pool_entry* pools = static_cast<pool_entry*>(raw);
    for (std::size_t i = 0; i < count; ++i)
        ::new (static_cast<void*>(pools + i)) pool_entry();
    // Set only once the entries are built: if the upstream throws, pools_ stays null and the next
    // allocate tries again.
    pools_ = pools;
    pool_count_ = count;
}

void pool_core::refill(pool_entry& pool, std::size_t block_size) {
    const std::size_t limit = options_.blocks_per_chunk_limit;
    std::size_t n = pool.next_blocks_per_chunk < limit ? pool.next_blocks_per_chunk : limit;
    // Keeps n * block_size below from wrapping around.
    if (n > SIZE_MAX / block_size)
        n = SIZE_MAX / block_size;
    // If this throws, the pool's free list and growth count are still as they were.
    unsigned char* chunk = static_cast<unsigned char*>(pool.chunks.allocate(n * block_size, *upstream_));
    // Pushed lowest first, so the highest address is handed out first.
    free_block* head = pool.free_blocks;
    for (std::size_t i = 0; i < n; ++i) {
        free_block* b = ::new (static_cast<void*>(chunk + i * block_size)) free_block{head};
        head = b;
    }
    pool.free_blocks = head;
    // Comparing with half the limit keeps 2 * n from passing it: after a release, a limit of 5
    // gives chunks of 1, 2, 4 and then 5 blocks.
    pool.next_blocks_per_chunk = n > limit / 2 ? limit : 2 * n;
}

void* pool_core::allocate(std::size_t bytes, std::size_t alignment) {
    if (alignment > max_align || !valid_alignment(alignment))
        throw std::bad_alloc();
    if (!pools_)
        create_pools();
    // A block of a class is aligned to the smaller of its size and max_align,
    // so the class must cover the alignment as well as the size.
    const std::size_t need = bytes < alignment ? alignment : bytes;
    if (need > options_.largest_pool_block)
        return allocate_oversized(bytes);
    const std::size_t index = pool_index(need);
    pool_entry& pool = pools_[index];
    if (!pool.free_blocks)
        refill(pool, smallest_pool_block << index);
    free_block* b = pool.free_blocks;
    if (!b)
        return nullptr;
    pool.free_blocks = b->next;
    return b;
}

// The caller must pass the same bytes and alignment as to allocate, because the size computed from
// them selects the pool or the oversized list again.
void pool_core::deallocate(void* p, std::size_t bytes, std::size_t alignment) {
    const std::size_t need = bytes < alignment ? alignment : bytes;
    if (need > options_.largest_pool_block) {
        deallocate_oversized(p);
        return;
    }
    pool_entry& pool = pools_[pool_index(need)];
    // The link is written into the returned block itself, overwriting its contents, and that block
    // is the next one its pool hands out.
    pool.free_blocks = ::new (p) free_block{pool.free_blocks};
}

void* pool_core::allocate_oversized(std::size_t bytes) {
    if (bytes > max_oversized_request)
        throw container::bad_alloc();
    const std::size_t total = bytes + oversized_header_size;
    void* raw = upstream_->allocate(total, max_align);
    oversized_header* h = ::new (raw) oversized_header();
    // Kept in the header because release has no caller to tell it the size.
    h->size = total;
    h->next = oversized_.next;
    h->previous = &oversized_;
    // Must run before oversized_.next is overwritten: it still names the old first entry, or the
    // sentinel if the list was empty.
    oversized_.next->previous = h;
    oversized_.next = h;
    return static_cast<unsigned char*>(raw) + oversized_header_size;
}

void pool_core::deallocate_oversized(void* p) {
    oversized_header* h = reinterpret_cast<oversized_header*>(static_cast<unsigned char*>(p) - oversized_header_size);
    h->previous->next = h->next;
    h->next->previous = h->previous;
    upstream_->deallocate(h, h->size, max_align);
}

// Ends the life of every outstanding block, pooled or oversized. The entry array stays, so a later
// allocate only has to refill.
void pool_core::release() {
    oversized_link* l = oversized_.next;
    oversized_.next = &oversized_;
    oversized_.previous = &oversized_;
    while (l != &oversized_) {
        // Read before the deallocation, since the link lives in the memory being returned.
        oversized_link* next = l->next;
        upstream_->deallocate(l, static_cast<oversized_header*>(l)->size, max_align);
        l = next;
    }
    if (!pools_)
        return;
    for (std::size_t i = 0; i < pool_count_; ++i) {
        pool_entry& pool = pools_[i];
        // The free links lie inside the chunks returned next, so the list must be dropped with
        // them.
        pool.free_blocks = nullptr;
        pool.chunks.release(*upstream_);
        pool.next_blocks_per_chunk = 1;
    }
}

}  // namespace detail
}  // namespace pmr
}  // namespace container
}  // namespace vantle
