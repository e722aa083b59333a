// The general-purpose heap of libvantle_container: a boundary-tagged heap of
// its own over anonymous mappings, with in-place expansion (forwards and
// backwards), batch allocation and statistics. It never calls malloc.
#ifndef VANTLE_CONTAINER_DETAIL_DLMALLOC_HPP
#define VANTLE_CONTAINER_DETAIL_DLMALLOC_HPP

#include <vantle/container/config.hpp>

#include <cstddef>
#include <cstdint>

namespace vantle {
namespace container {

namespace detail {

// Chunk layout. A chunk starts with two size fields: the previous chunk's size
// (valid only while that chunk is free) and this chunk's size with two status
// bits. A block in use may spill into the next chunk's first field, so it
// costs one field; a separately mapped chunk costs both.
constexpr std::size_t heap_size_field = sizeof(std::size_t);
constexpr std::size_t heap_alignment = alignof(std::max_align_t);
constexpr std::size_t heap_align_mask = heap_alignment - 1;
constexpr std::size_t heap_chunk_overhead = heap_size_field;
constexpr std::size_t heap_mapped_overhead = 2 * heap_size_field;
// Two size fields and the two free-list links.
constexpr std::size_t heap_min_chunk = (4 * heap_size_field + heap_align_mask) & ~heap_align_mask;
// Requests below this get the smallest chunk.
constexpr std::size_t heap_min_request = heap_min_chunk - heap_chunk_overhead - 1;
// Requests from here on would wrap when the overhead is added.
constexpr std::size_t heap_max_request = std::size_t(0) - (heap_min_chunk << 2);

constexpr std::size_t heap_chunk_size(std::size_t request) noexcept {
    return request < heap_min_request ? heap_min_chunk
                                      : (request + heap_chunk_overhead + heap_align_mask) & ~heap_align_mask;
}

// Exact-size bins, one per alignment step, below the large sizes.
constexpr std::size_t heap_small_bins = 32;
constexpr std::size_t heap_large_bins = 32;
constexpr std::size_t heap_min_large_size = heap_small_bins * heap_alignment;
constexpr std::size_t heap_max_small_size = heap_min_large_size - 1;
constexpr std::size_t heap_max_small_request = heap_max_small_size - heap_align_mask - heap_chunk_overhead;

// Each segment ends with a chunk holding its record (base, size, next, flags)
// and a fence; the statistics count this reserve with the top chunk.
constexpr std::size_t heap_segment_record = 4 * sizeof(void*);
constexpr std::size_t heap_record_chunk =
    (2 * heap_size_field + heap_segment_record + heap_align_mask) & ~heap_align_mask;
constexpr std::size_t heap_fence = 2 * heap_size_field;
constexpr std::size_t heap_segment_reserve = heap_record_chunk + heap_fence;
// The top chunk never gets smaller than a chunk, so it can always be binned.
constexpr std::size_t heap_min_top = heap_min_chunk;
// A mapped chunk is followed by a fence inside its mapping.
constexpr std::size_t heap_mapped_pad = heap_mapped_overhead - heap_chunk_overhead + heap_fence;

// Default parameters.
constexpr std::size_t heap_default_granularity = 65536;
constexpr std::size_t heap_default_mmap_threshold = 262144;
constexpr std::size_t heap_default_trim_threshold = 2097152;
// Bytes a run of batch-allocated elements aims at when no contiguity is asked.
constexpr std::size_t heap_default_run_bytes = 4096;
// Freed separate mappings are kept for reuse: at most this many, each no
// larger than the trim threshold, together at most this factor times the
// trim threshold. Trimming gives them all back.
constexpr std::size_t heap_mapping_cache_slots = 16;
constexpr std::size_t heap_mapping_cache_factor = 4;
// A new segment is at least this fraction of the segment bytes so far (and
// at most half the trim threshold).
constexpr std::size_t heap_segment_growth_divisor = 8;

// What the heap walker found; ok is 0 and message says why when a tag, a bin
// or a counter does not agree with the chunks.
struct dlmalloc_check_result {
    int ok;
    std::size_t segments;
    std::size_t chunks;
    std::size_t free_chunks;
    std::size_t mapped_chunks;
    std::size_t free_bytes;
    std::size_t cached_mappings;  // freed mappings kept for reuse
    std::size_t cached_bytes;
    char message[200];
};

// Walks every segment, chunk and bin under the heap lock.
VANTLE_CONTAINER_DECL int dlmalloc_check(dlmalloc_check_result* out);

}  // namespace detail

// Command bits of dlmalloc_allocation_command.
constexpr unsigned int allocate_new = 1;
constexpr unsigned int expand_fwd = 2;
constexpr unsigned int expand_bwd = 4;
constexpr unsigned int shrink_in_place = 8;
constexpr unsigned int try_shrink_in_place = 64;

// dlmalloc_mallopt parameters.
constexpr int dlmalloc_trim_threshold_param = -1;
constexpr int dlmalloc_granularity_param = -2;
constexpr int dlmalloc_mmap_threshold_param = -3;

// Contiguous count / hint meaning "all in one run".
constexpr std::size_t dlmalloc_all_contiguous = SIZE_MAX;

// A link word: blocks in a chain are linked through their first word.
struct vantle_cont_memchain_node {
    vantle_cont_memchain_node* next_node_ptr;
};

// The chain through which batches are returned and freed. It points into
// itself, so it is not copied.
struct vantle_cont_memchain_impl {
    std::size_t count;
    vantle_cont_memchain_node root;
    vantle_cont_memchain_node* last;

    vantle_cont_memchain_impl() noexcept : count(0), root{nullptr}, last(&root) {}
    vantle_cont_memchain_impl(const vantle_cont_memchain_impl&) = delete;
    vantle_cont_memchain_impl& operator=(const vantle_cont_memchain_impl&) = delete;
};

struct command_result {
    void* first;
    int second;
};

struct malloc_stats_result {
    std::size_t peak_system_bytes;
    std::size_t system_bytes;
    std::size_t in_use_bytes;
};

VANTLE_CONTAINER_DECL void* dlmalloc_malloc(std::size_t bytes);
VANTLE_CONTAINER_DECL void* dlmalloc_alloc(std::size_t minbytes, std::size_t preferred_bytes,
                                           std::size_t* received_bytes);
VANTLE_CONTAINER_DECL void dlmalloc_free(void* mem);
VANTLE_CONTAINER_DECL void* dlmalloc_memalign(std::size_t bytes, std::size_t alignment);
VANTLE_CONTAINER_DECL std::size_t dlmalloc_size(const void* mem);
VANTLE_CONTAINER_DECL std::size_t dlmalloc_chunksize(const void* mem);
VANTLE_CONTAINER_DECL int dlmalloc_grow(void* oldmem, std::size_t minbytes, std::size_t maxbytes,
                                        std::size_t* received);
VANTLE_CONTAINER_DECL int dlmalloc_shrink(void* oldmem, std::size_t minbytes, std::size_t maxbytes,
                                          std::size_t* received, int do_commit);
VANTLE_CONTAINER_DECL command_result dlmalloc_allocation_command(unsigned int command, std::size_t sizeof_object,
                                                                 std::size_t limit_size, std::size_t preferred_size,
                                                                 std::size_t* received_size, void* reuse_ptr);
VANTLE_CONTAINER_DECL int dlmalloc_multialloc_nodes(std::size_t n_elements, std::size_t elem_size,
                                                    std::size_t contiguous_elements, vantle_cont_memchain_impl* pchain);
VANTLE_CONTAINER_DECL int dlmalloc_multialloc_arrays(std::size_t n_elements, const std::size_t* sizes,
                                                     std::size_t sizeof_element, std::size_t contiguous_elements,
                                                     vantle_cont_memchain_impl* pchain);
VANTLE_CONTAINER_DECL void dlmalloc_multidealloc(vantle_cont_memchain_impl* pchain);
VANTLE_CONTAINER_DECL std::size_t dlmalloc_footprint();
VANTLE_CONTAINER_DECL std::size_t dlmalloc_allocated_memory();
VANTLE_CONTAINER_DECL std::size_t dlmalloc_in_use_memory();
VANTLE_CONTAINER_DECL int dlmalloc_all_deallocated();
VANTLE_CONTAINER_DECL malloc_stats_result dlmalloc_malloc_stats();
VANTLE_CONTAINER_DECL int dlmalloc_trim(std::size_t pad);
VANTLE_CONTAINER_DECL int dlmalloc_mallopt(int param_number, int value);
VANTLE_CONTAINER_DECL int dlmalloc_malloc_check();
VANTLE_CONTAINER_DECL void* dlmalloc_sync_create();
VANTLE_CONTAINER_DECL void dlmalloc_sync_destroy(void* sync);
VANTLE_CONTAINER_DECL int dlmalloc_sync_lock(void* sync);
VANTLE_CONTAINER_DECL void dlmalloc_sync_unlock(void* sync);
VANTLE_CONTAINER_DECL int dlmalloc_global_sync_lock();
VANTLE_CONTAINER_DECL void dlmalloc_global_sync_unlock();

}  // namespace container
}  // namespace vantle

#endif
