// vantle::container::pmr::memory_resource: the abstract allocator interface
// every resource of the library implements and containers hold by pointer.
#ifndef VANTLE_CONTAINER_MEMORY_RESOURCE_HPP
#define VANTLE_CONTAINER_MEMORY_RESOURCE_HPP

#include <vantle/container/config.hpp>

#include <cstddef>

namespace vantle {
namespace container {
namespace pmr {

// The largest fundamental alignment of the platform; every resource of the
// library supports it and uses it for its own upstream requests.
constexpr std::size_t max_align = alignof(std::max_align_t);

class VANTLE_CONTAINER_DECL memory_resource {
public:
    virtual ~memory_resource();

    void* allocate(std::size_t bytes, std::size_t alignment = max_align) { return do_allocate(bytes, alignment); }
    void deallocate(void* p, std::size_t bytes, std::size_t alignment = max_align) {
        do_deallocate(p, bytes, alignment);
    }
    bool is_equal(const memory_resource& other) const noexcept { return do_is_equal(other); }

protected:
    memory_resource() = default;
    memory_resource(const memory_resource&) = default;
    memory_resource& operator=(const memory_resource&) = default;

private:
    virtual void* do_allocate(std::size_t bytes, std::size_t alignment) = 0;
    virtual void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) = 0;
    virtual bool do_is_equal(const memory_resource& other) const noexcept = 0;
};

inline bool operator==(const memory_resource& a, const memory_resource& b) noexcept {
    return &a == &b || a.is_equal(b);
}
inline bool operator!=(const memory_resource& a, const memory_resource& b) noexcept {
    return !(a == b);
}

}  // namespace pmr
}  // namespace container
}  // namespace vantle

#endif
