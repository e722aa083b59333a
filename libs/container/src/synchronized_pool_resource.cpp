// synchronized_pool_resource: the pool engine behind one pthread mutex, held
// by every operation and query so the resource can be shared by threads.
#include <vantle/container/global_resource.hpp>
#include <vantle/container/synchronized_pool_resource.hpp>

namespace vantle {
namespace container {
namespace pmr {

namespace {

class lock_guard {
public:
    explicit lock_guard(pthread_mutex_t& m) noexcept : m_(m) { pthread_mutex_lock(&m_); }
    ~lock_guard() { pthread_mutex_unlock(&m_); }
    lock_guard(const lock_guard&) = delete;
    lock_guard& operator=(const lock_guard&) = delete;

private:
    pthread_mutex_t& m_;
};

}  // namespace

synchronized_pool_resource::synchronized_pool_resource(const pool_options& options, memory_resource* upstream) noexcept
    : core_(options, upstream) {
    // What it guards runs for a few nanoseconds: spinning briefly
    // before sleeping beats a trip through the kernel.
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ADAPTIVE_NP);
    pthread_mutex_init(&mutex_, &attr);
    pthread_mutexattr_destroy(&attr);
}

synchronized_pool_resource::synchronized_pool_resource() noexcept
    : synchronized_pool_resource(pool_options(), get_default_resource()) {}

synchronized_pool_resource::synchronized_pool_resource(memory_resource* upstream) noexcept
    : synchronized_pool_resource(pool_options(), upstream) {}

synchronized_pool_resource::synchronized_pool_resource(const pool_options& options) noexcept
    : synchronized_pool_resource(options, get_default_resource()) {}

// No thread may use the resource while it is destroyed, so the core, which
// is destroyed after this body, needs no lock to return its memory.
synchronized_pool_resource::~synchronized_pool_resource() {
    pthread_mutex_destroy(&mutex_);
}

void synchronized_pool_resource::release() {
    lock_guard lock(mutex_);
    core_.release();
}

memory_resource* synchronized_pool_resource::upstream_resource() const noexcept {
    return core_.upstream_resource();
}

pool_options synchronized_pool_resource::options() const noexcept {
    return core_.options();
}

std::size_t synchronized_pool_resource::pool_count() const noexcept {
    lock_guard lock(mutex_);
    return core_.pool_count();
}

std::size_t synchronized_pool_resource::pool_index(std::size_t bytes) const noexcept {
    lock_guard lock(mutex_);
    return core_.pool_index(bytes);
}

std::size_t synchronized_pool_resource::pool_next_blocks_per_chunk(std::size_t pool_idx) const noexcept {
    lock_guard lock(mutex_);
    return core_.pool_next_blocks_per_chunk(pool_idx);
}

std::size_t synchronized_pool_resource::pool_block(std::size_t pool_idx) const noexcept {
    return core_.pool_block(pool_idx);
}

std::size_t synchronized_pool_resource::pool_cached_blocks(std::size_t pool_idx) const noexcept {
    lock_guard lock(mutex_);
    return core_.pool_cached_blocks(pool_idx);
}

void* synchronized_pool_resource::do_allocate(std::size_t bytes, std::size_t alignment) {
    lock_guard lock(mutex_);
    return core_.allocate(bytes, alignment);
}

void synchronized_pool_resource::do_deallocate(void* p, std::size_t bytes, std::size_t alignment) {
    lock_guard lock(mutex_);
    core_.deallocate(p, bytes, alignment);
}

bool synchronized_pool_resource::do_is_equal(const memory_resource& other) const noexcept {
    return &other == this;
}

}  // namespace pmr
}  // namespace container
}  // namespace vantle
