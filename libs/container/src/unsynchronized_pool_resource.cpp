// unsynchronized_pool_resource: the pool engine used by one thread at a time.
#include <vantle/container/global_resource.hpp>
#include <vantle/container/unsynchronized_pool_resource.hpp>

namespace vantle {
namespace container {
namespace pmr {

// Forwards the memory-resource operations and the pool queries to the member core_, which keeps
// the pools and does the work. Nothing here takes a lock, so threads that share one object must
// take turns by their own means. The constructors differ in which of the options and the upstream
// they fill in; the default resource is looked up once, at construction, so a later change of the
// default does not reach an existing object.
unsynchronized_pool_resource::unsynchronized_pool_resource(const pool_options& options,
                                                           memory_resource* upstream) noexcept
    : core_(options, upstream) {}

unsynchronized_pool_resource::unsynchronized_pool_resource() noexcept : core_(pool_options(), get_default_resource()) {}

unsynchronized_pool_resource::unsynchronized_pool_resource(memory_resource* upstream) noexcept
    : core_(pool_options(), upstream) {}

unsynchronized_pool_resource::unsynchronized_pool_resource(const pool_options& options) noexcept
    : core_(options, get_default_resource()) {}

// No release() call is needed here: what core_ still holds is left to its own destructor.
unsynchronized_pool_resource::~unsynchronized_pool_resource() = default;

void unsynchronized_pool_resource::release() {
    core_.release();
}

memory_resource* unsynchronized_pool_resource::upstream_resource() const noexcept {
    return core_.upstream_resource();
}

pool_options unsynchronized_pool_resource::options() const noexcept {
    return core_.options();
}

std::size_t unsynchronized_pool_resource::pool_count() const noexcept {
    return core_.pool_count();
}

std::size_t unsynchronized_pool_resource::pool_index(std::size_t bytes) const noexcept {
    return core_.pool_index(bytes);
}

std::size_t unsynchronized_pool_resource::pool_next_blocks_per_chunk(std::size_t pool_idx) const noexcept {
    return core_.pool_next_blocks_per_chunk(pool_idx);
}

std::size_t unsynchronized_pool_resource::pool_block(std::size_t pool_idx) const noexcept {
    return core_.pool_block(pool_idx);
}

std::size_t unsynchronized_pool_resource::pool_cached_blocks(std::size_t pool_idx) const noexcept {
    return core_.pool_cached_blocks(pool_idx);
}

void* unsynchronized_pool_resource::do_allocate(std::size_t bytes, std::size_t alignment) {
    return core_.allocate(bytes, alignment);
}

// As the standard interface demands, p must come from this resource with the same bytes and
// alignment.
void unsynchronized_pool_resource::do_deallocate(void* p, std::size_t bytes, std::size_t alignment) {
    core_.deallocate(p, bytes, alignment);
}

// Identity is the test because a block must return to the pools it came from: two resources with
// equal options and upstream still compare unequal.
bool unsynchronized_pool_resource::do_is_equal(const memory_resource& other) const noexcept {
    return &other == this;
}

}  // namespace pmr
}  // namespace container
}  // namespace vantle
