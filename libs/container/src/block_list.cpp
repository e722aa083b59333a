// The upstream block list shared by the monotonic and pool resources.
#include <vantle/container/detail/block_list.hpp>
#include <vantle/container/exceptions.hpp>

#include <new>

namespace vantle {
namespace container {
namespace pmr {
namespace detail {

void* block_list::allocate(std::size_t n, memory_resource& upstream) {
    if (n > max_request)
        throw container::bad_alloc();
    const std::size_t total = n + header_size;
    void* raw = upstream.allocate(total, max_align);
    block_header* header = ::new (raw) block_header{head_, total};
    head_ = header;
    return static_cast<unsigned char*>(raw) + header_size;
}

void block_list::release(memory_resource& upstream) {
    block_header* block = head_;
    head_ = nullptr;
    while (block) {
        block_header* next = block->next;
        upstream.deallocate(block, block->size, max_align);
        block = next;
    }
}

}  // namespace detail
}  // namespace pmr
}  // namespace container
}  // namespace vantle
