// The upstream block list: raw blocks taken from an upstream resource, each
// behind a header that links it and remembers its size, returned in bulk.
#ifndef VANTLE_CONTAINER_DETAIL_BLOCK_LIST_HPP
#define VANTLE_CONTAINER_DETAIL_BLOCK_LIST_HPP

#include <vantle/container/memory_resource.hpp>

#include <cstddef>
#include <cstdint>

namespace vantle {
namespace container {
namespace pmr {
namespace detail {

struct block_header {
    block_header* next;
    std::size_t size;  // bytes taken from upstream, header included
};

class block_list {
public:
    // The header is padded to the upstream alignment so the data after it
    // keeps that alignment.
    static constexpr std::size_t header_size = (sizeof(block_header) + max_align - 1) / max_align * max_align;
    // Larger requests would wrap when the header is added.
    static constexpr std::size_t max_request = SIZE_MAX - header_size;

    block_list() noexcept = default;
    block_list(const block_list&) = delete;
    block_list& operator=(const block_list&) = delete;

    // Usable storage of at least n bytes, aligned to max_align; throws
    // vantle::container::bad_alloc when n exceeds max_request.
    void* allocate(std::size_t n, memory_resource& upstream);
    // Every block back to upstream, newest first.
    void release(memory_resource& upstream);

    bool empty() const noexcept { return head_ == nullptr; }

private:
    block_header* head_ = nullptr;
};

}  // namespace detail
}  // namespace pmr
}  // namespace container
}  // namespace vantle

#endif
