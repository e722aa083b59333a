// vantle::container::pmr::monotonic_buffer_resource: hands out storage by
// bumping a pointer through ever larger upstream blocks; frees only in bulk.
#ifndef VANTLE_CONTAINER_MONOTONIC_BUFFER_RESOURCE_HPP
#define VANTLE_CONTAINER_MONOTONIC_BUFFER_RESOURCE_HPP

#include <vantle/container/config.hpp>
#include <vantle/container/detail/block_list.hpp>
#include <vantle/container/memory_resource.hpp>

#include <cstddef>
#include <cstdint>

namespace vantle {
namespace container {
namespace pmr {

class VANTLE_CONTAINER_DECL monotonic_buffer_resource : public memory_resource {
public:
    // Usable size of the first upstream block, and again after release().
    static constexpr std::size_t initial_next_buffer = 128;
    // The smallest next block the sized constructor asks for.
    static constexpr std::size_t minimum_buffer_size = 8;
    // Requests above this alignment fail with std::bad_alloc.
    static constexpr std::size_t max_supported_alignment = max_align;
    // Where the geometric growth stops.
    static constexpr std::size_t saturated_buffer_size = SIZE_MAX;

    explicit monotonic_buffer_resource(memory_resource* upstream = nullptr) noexcept;
    explicit monotonic_buffer_resource(std::size_t initial_size, memory_resource* upstream = nullptr) noexcept;
    // The buffer is used first and again after every release(); it is never freed here.
    monotonic_buffer_resource(void* buffer, std::size_t buffer_size, memory_resource* upstream = nullptr) noexcept;
    ~monotonic_buffer_resource() override;

    monotonic_buffer_resource(const monotonic_buffer_resource&) = delete;
    monotonic_buffer_resource& operator=(const monotonic_buffer_resource&) = delete;

    void release();
    memory_resource* upstream_resource() const noexcept { return upstream_; }

    // Bytes usable from the current position once it is aligned to
    // `alignment`; `wasted` receives the padding that alignment costs.
    std::size_t remaining_storage(std::size_t alignment, std::size_t& wasted) const noexcept;
    std::size_t remaining_storage(std::size_t alignment = 1) const noexcept;
    const void* current_buffer() const noexcept { return current_buffer_; }
    std::size_t next_buffer_size() const noexcept { return next_buffer_size_; }

protected:
    // The common case is inline so that callers who hold the concrete type
    // pay no call; everything else is in allocate_slow.
    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        if (alignment <= max_supported_alignment && alignment != 0 && (alignment & (alignment - 1)) == 0) {
            const std::size_t adjustment =
                std::size_t(0 - reinterpret_cast<std::uintptr_t>(current_buffer_)) & (alignment - 1);
            if (adjustment <= current_buffer_size_ && current_buffer_size_ - adjustment >= bytes) {
                unsigned char* p = static_cast<unsigned char*>(current_buffer_) + adjustment;
                current_buffer_ = p + bytes;
                current_buffer_size_ -= adjustment + bytes;
                return p;
            }
        }
        return allocate_slow(bytes, alignment);
    }
    // Storage comes back only all at once, by release().
    void do_deallocate(void*, std::size_t, std::size_t) override {}
    bool do_is_equal(const memory_resource& other) const noexcept override { return &other == this; }

private:
    void* allocate_slow(std::size_t bytes, std::size_t alignment);

    detail::block_list blocks_;
    memory_resource* upstream_;
    void* current_buffer_ = nullptr;
    std::size_t current_buffer_size_ = 0;
    std::size_t next_buffer_size_ = initial_next_buffer;
    void* initial_buffer_ = nullptr;
    std::size_t initial_buffer_size_ = 0;
};

}  // namespace pmr
}  // namespace container
}  // namespace vantle

#endif
