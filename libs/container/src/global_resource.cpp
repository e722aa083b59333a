// The two process-wide resources (array new/delete and always-failing) and
// the atomic slot of the default resource.
#include <vantle/container/global_resource.hpp>

#include "alignment.hpp"

#include <atomic>
#include <new>

namespace vantle {
namespace container {
namespace pmr {

class new_delete_resource_imp final : public memory_resource {
    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        if (!detail::valid_alignment(alignment))
            throw std::bad_alloc();
        if (alignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__)
            return ::operator new[](bytes);
        return ::operator new[](bytes, std::align_val_t(alignment));
    }
    void do_deallocate(void* p, std::size_t, std::size_t alignment) override {
        // Must pick the same form as do_allocate did for this alignment.
        if (alignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__)
            ::operator delete[](p);
        else
            ::operator delete[](p, std::align_val_t(alignment));
    }
    bool do_is_equal(const memory_resource& other) const noexcept override { return &other == this; }
};

class null_memory_resource_imp final : public memory_resource {
    void* do_allocate(std::size_t, std::size_t) override { throw std::bad_alloc(); }
    void do_deallocate(void*, std::size_t, std::size_t) override {}
    bool do_is_equal(const memory_resource& other) const noexcept override { return &other == this; }
};

namespace {

// Built in place and never destroyed: callers may still allocate from these
// while other static objects are torn down at exit.
template <class R>
R& immortal() noexcept {
    alignas(R) static unsigned char storage[sizeof(R)];
    static R* const instance = ::new (static_cast<void*>(storage)) R();
    return *instance;
}

// Null stands for new_delete_resource(), so the slot needs no dynamic
// initialisation and is usable from any other static initialiser.
std::atomic<memory_resource*> default_slot{nullptr};

struct touch_at_load {
    touch_at_load() noexcept {
        immortal<new_delete_resource_imp>();
        immortal<null_memory_resource_imp>();
    }
} const touched;

}  // namespace

memory_resource* new_delete_resource() noexcept {
    return &immortal<new_delete_resource_imp>();
}

memory_resource* null_memory_resource() noexcept {
    return &immortal<null_memory_resource_imp>();
}

memory_resource* get_default_resource() noexcept {
    memory_resource* r = default_slot.load();
    return r ? r : new_delete_resource();
}

memory_resource* set_default_resource(memory_resource* r) noexcept {
    memory_resource* previous = default_slot.exchange(r ? r : new_delete_resource());
    return previous ? previous : new_delete_resource();
}

}  // namespace pmr
}  // namespace container
}  // namespace vantle
