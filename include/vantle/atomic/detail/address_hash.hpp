// The hash that picks a lock-pool entry for an object address.
#ifndef VANTLE_ATOMIC_DETAIL_ADDRESS_HASH_HPP
#define VANTLE_ATOMIC_DETAIL_ADDRESS_HASH_HPP

#include <cstddef>
#include <cstdint>

namespace vantle {
namespace atomics {
namespace detail {

// The pool uses the low 8 bits. Objects are aligned, so their low address
// bits are mostly zero, and arrays put them at any stride (8, 24, 64, 4096,
// 65536 bytes...). A single multiply spreads some strides perfectly and piles
// others into a few entries; multiply, fold the high half down and multiply
// again, and every stride lands on the entries like a random choice would.
inline std::size_t address_hash(const volatile void* address) noexcept {
    constexpr std::uint64_t k = 0x9E3779B97F4A7C15ULL;
    std::uint64_t x = reinterpret_cast<std::uintptr_t>(address) * k;
    x ^= x >> 32;
    return static_cast<std::size_t>((x * k) >> 56);
}

}  // namespace detail
}  // namespace atomics
}  // namespace vantle

#endif
