// Alignment checks and arithmetic shared by the resources.
#ifndef VANTLE_CONTAINER_SRC_ALIGNMENT_HPP
#define VANTLE_CONTAINER_SRC_ALIGNMENT_HPP

#include <cstddef>
#include <cstdint>

namespace vantle {
namespace container {
namespace pmr {
namespace detail {

// Zero is not a power of two, and neither is any alignment a caller may ask for.
inline bool valid_alignment(std::size_t alignment) noexcept {
    return alignment != 0 && (alignment & (alignment - 1)) == 0;
}

// Padding that brings `p` up to `alignment` (a power of two).
inline std::size_t alignment_adjustment(const void* p, std::size_t alignment) noexcept {
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(p);
    return ((address + alignment - 1) & ~std::uintptr_t(alignment - 1)) - address;
}

}  // namespace detail
}  // namespace pmr
}  // namespace container
}  // namespace vantle

#endif
