// vantle::thread_specific_ptr<T>: a pointer with one value per thread,
// cleaned up when the thread ends; the untyped store it is built on.
#ifndef VANTLE_THREAD_TSS_HPP
#define VANTLE_THREAD_TSS_HPP

#include <vantle/thread/config.hpp>
#include <vantle/thread/detail/thread_data.hpp>

#include <cstddef>
#include <cstdint>

namespace vantle {
namespace detail {

// A key no other thread_specific_ptr has had or will have.
VANTLE_THREAD_DECL void const* new_tss_key() noexcept;

// Each thread keeps a small direct-mapped cache of its recent keys in front
// of its map of values: a slot holds a key and its map node, or null when the
// key has no value. The library keeps it right on every change, so the typed
// front end below can read and replace a cached value without a call.
struct tss_cache_slot {
    void const* key;
    tss_data_node* node;
};
constexpr std::size_t tss_cache_size = 16;
inline std::size_t tss_cache_index(void const* key) noexcept {
    const auto k = reinterpret_cast<std::uintptr_t>(key);
    return (k ^ (k >> 4)) & (tss_cache_size - 1);
}
// The calling thread's cache (tss_cache_size slots).
VANTLE_THREAD_DECL tss_cache_slot* tss_cache() noexcept;
inline tss_cache_slot& tss_cache_slot_of(void const* key) noexcept {
    static thread_local tss_cache_slot* cache = nullptr;
    tss_cache_slot* c = cache;
    if (!c)
        cache = c = tss_cache();
    return c[tss_cache_index(key)];
}
// The value stored under key for the calling thread, or null. Never creates a
// record.
VANTLE_THREAD_DECL void* get_tss_data(void const* key);
// Stores (caller, cleanup, value) under key for the calling thread; both null
// erases. With cleanup_existing the value being replaced is cleaned up, after
// the new one is in place.
VANTLE_THREAD_DECL void set_tss_data(void const* key, tss_data_node::cleanup_caller_t caller,
                                     tss_data_node::cleanup_func_t cleanup, void* value, bool cleanup_existing);

}  // namespace detail

template <class T>
class thread_specific_ptr {
public:
    using element_type = T;

    // Values left at thread exit are deleted.
    thread_specific_ptr() noexcept : key_(detail::new_tss_key()), cleanup_(&default_delete) {}
    // Values left at thread exit are handed to cleanup; null: left alone.
    explicit thread_specific_ptr(void (*cleanup)(T*)) noexcept : key_(detail::new_tss_key()), cleanup_(cleanup) {}
    thread_specific_ptr(const thread_specific_ptr&) = delete;
    thread_specific_ptr& operator=(const thread_specific_ptr&) = delete;
    // Cleans up the calling thread's value only; other threads' values are
    // cleaned up when those threads end.
    ~thread_specific_ptr() { detail::set_tss_data(key_, nullptr, nullptr, nullptr, true); }

    T* get() const {
        const detail::tss_cache_slot& slot = detail::tss_cache_slot_of(key_);
        if (slot.key == key_)
            return slot.node ? static_cast<T*>(slot.node->value) : nullptr;
        return static_cast<T*>(detail::get_tss_data(key_));
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }

    // Gives up the calling thread's value without cleaning it up.
    T* release() {
        T* const old = get();
        detail::set_tss_data(key_, nullptr, nullptr, nullptr, false);
        return old;
    }
    void reset(T* p = nullptr) {
        const detail::tss_cache_slot& slot = detail::tss_cache_slot_of(key_);
        if (slot.key == key_ && slot.node && (p || cleanup_)) {
            // Replacing a cached value: what set_tss_data does, without the
            // call. The entry is updated before the old value's cleanup runs.
            const detail::tss_data_node old = *slot.node;
            if (old.value == p)
                return;
            *slot.node = detail::tss_data_node{&call_cleanup, untyped_cleanup(), p};
            if (old.func && old.value)
                old.caller(old.func, old.value);
            return;
        }
        if (get() != p)
            detail::set_tss_data(key_, &call_cleanup, untyped_cleanup(), p, true);
    }

private:
    static void default_delete(T* p) { delete p; }
    static void call_cleanup(detail::tss_data_node::cleanup_func_t f, void* p) {
        reinterpret_cast<void (*)(T*)>(f)(static_cast<T*>(p));
    }
    detail::tss_data_node::cleanup_func_t untyped_cleanup() const noexcept {
        return reinterpret_cast<detail::tss_data_node::cleanup_func_t>(cleanup_);
    }

    // Not the object's address: an object made where a destroyed one lived
    // must not find that one's values.
    void const* key_;
    void (*cleanup_)(T*);
};

}  // namespace vantle

#endif
