// monotonic_buffer_resource: bump allocation through the current buffer,
// geometric growth of the upstream blocks, bulk release.
#include <vantle/container/global_resource.hpp>
#include <vantle/container/monotonic_buffer_resource.hpp>

#include "alignment.hpp"

#include <new>

namespace vantle {
namespace container {
namespace pmr {

namespace {

constexpr std::size_t high_bit = ~(SIZE_MAX >> 1);

bool is_power_of_two(std::size_t n) noexcept {
    return n != 0 && (n & (n - 1)) == 0;
}

// Largest power of two not above n (n > 0).
std::size_t floor_power_of_two(std::size_t n) noexcept {
    return high_bit >> __builtin_clzl(n);
}

// The next block after one of `size`: twice as large, until that would wrap.
std::size_t doubled(std::size_t size) noexcept {
    return size >= high_bit ? monotonic_buffer_resource::saturated_buffer_size : size * 2;
}

// `next` raised to cover `minimum`, keeping it a power of two where one fits.
std::size_t at_least(std::size_t next, std::size_t minimum) noexcept {
    if (next >= minimum)
        return next;
    if (is_power_of_two(minimum) || minimum >= high_bit)
        return minimum;
    return floor_power_of_two(minimum) * 2;
}

}  // namespace

monotonic_buffer_resource::monotonic_buffer_resource(memory_resource* upstream) noexcept
    : upstream_(upstream ? upstream : get_default_resource()) {}

monotonic_buffer_resource::monotonic_buffer_resource(std::size_t initial_size, memory_resource* upstream) noexcept
    : upstream_(upstream ? upstream : get_default_resource()),
      next_buffer_size_(at_least(minimum_buffer_size, initial_size ? initial_size : 1)) {}

monotonic_buffer_resource::monotonic_buffer_resource(void* buffer, std::size_t buffer_size,
                                                     memory_resource* upstream) noexcept
    : upstream_(upstream ? upstream : get_default_resource()),
      current_buffer_(buffer),
      current_buffer_size_(buffer_size),
      initial_buffer_(buffer),
      initial_buffer_size_(buffer_size) {
    next_buffer_size_ =
        doubled(floor_power_of_two(buffer_size > initial_next_buffer ? buffer_size : initial_next_buffer));
}

monotonic_buffer_resource::~monotonic_buffer_resource() {
    release();
}

void monotonic_buffer_resource::release() {
    blocks_.release(*upstream_);
    current_buffer_ = initial_buffer_;
    current_buffer_size_ = initial_buffer_size_;
    next_buffer_size_ = initial_next_buffer;
}

std::size_t monotonic_buffer_resource::remaining_storage(std::size_t alignment, std::size_t& wasted) const noexcept {
    wasted = detail::alignment_adjustment(current_buffer_, alignment);
    return wasted > current_buffer_size_ ? 0 : current_buffer_size_ - wasted;
}

std::size_t monotonic_buffer_resource::remaining_storage(std::size_t alignment) const noexcept {
    std::size_t wasted;
    return remaining_storage(alignment, wasted);
}

void* monotonic_buffer_resource::allocate_slow(std::size_t bytes, std::size_t alignment) {
    if (alignment > max_supported_alignment || !detail::valid_alignment(alignment))
        throw std::bad_alloc();
    std::size_t adjustment = detail::alignment_adjustment(current_buffer_, alignment);
    // Padding beyond the room left does not fit, even for zero bytes: taking
    // it would move the cursor past the end of the buffer.
    if (adjustment > current_buffer_size_ || current_buffer_size_ - adjustment < bytes) {
        next_buffer_size_ = at_least(next_buffer_size_, bytes);
        // On failure the old buffer stays current, with the raised next size.
        current_buffer_ = blocks_.allocate(next_buffer_size_, *upstream_);
        current_buffer_size_ = next_buffer_size_;
        next_buffer_size_ = doubled(next_buffer_size_);
        adjustment = 0;  // block data is aligned to max_supported_alignment
    }
    unsigned char* p = static_cast<unsigned char*>(current_buffer_) + adjustment;
    current_buffer_ = p + bytes;
    current_buffer_size_ -= adjustment + bytes;
    return p;
}

}  // namespace pmr
}  // namespace container
}  // namespace vantle
