// vantle::thread_specific_ptr<T>: a pointer with one value per thread,
// cleaned up when the thread ends; the untyped store it is built on.
#ifndef VANTLE_THREAD_TSS_HPP
#define VANTLE_THREAD_TSS_HPP

#include <vantle/thread/config.hpp>
#include <vantle/thread/detail/thread_data.hpp>

namespace vantle {
namespace detail {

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
    thread_specific_ptr() noexcept : cleanup_(&default_delete) {}
    // Values left at thread exit are handed to cleanup; null: left alone.
    explicit thread_specific_ptr(void (*cleanup)(T*)) noexcept : cleanup_(cleanup) {}
    thread_specific_ptr(const thread_specific_ptr&) = delete;
    thread_specific_ptr& operator=(const thread_specific_ptr&) = delete;
    // Cleans up the calling thread's value only; other threads' values are
    // cleaned up when those threads end.
    ~thread_specific_ptr() { detail::set_tss_data(this, nullptr, nullptr, nullptr, true); }

    T* get() const { return static_cast<T*>(detail::get_tss_data(this)); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }

    // Gives up the calling thread's value without cleaning it up.
    T* release() {
        T* const old = get();
        detail::set_tss_data(this, nullptr, nullptr, nullptr, false);
        return old;
    }
    void reset(T* p = nullptr) {
        if (get() != p)
            detail::set_tss_data(this, &call_cleanup, untyped_cleanup(), p, true);
    }

private:
    static void default_delete(T* p) { delete p; }
    static void call_cleanup(detail::tss_data_node::cleanup_func_t f, void* p) {
        reinterpret_cast<void (*)(T*)>(f)(static_cast<T*>(p));
    }
    detail::tss_data_node::cleanup_func_t untyped_cleanup() const noexcept {
        return reinterpret_cast<detail::tss_data_node::cleanup_func_t>(cleanup_);
    }

    void (*cleanup_)(T*);
};

}  // namespace vantle

#endif
