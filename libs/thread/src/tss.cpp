// Thread-specific storage, exit callbacks, the at-thread-exit notifications
// and the exit processing that consumes them when a thread ends.
#include "thread_internal.hpp"

#include <vantle/thread/at_thread_exit.hpp>
#include <vantle/thread/tss.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

namespace vantle {
namespace detail {

namespace {

// The calling thread's direct-mapped cache of recent keys in front of its
// map (see tss.hpp). Map nodes never move, and only this thread changes its
// own map, so a slot stays right as long as every change below updates it.
// Initial-exec keeps the access to one instruction; the cache is small enough
// for the static TLS surplus a dlopen'ed library may use.
__attribute__((tls_model("initial-exec"))) thread_local tss_cache_slot tss_cache_slots[tss_cache_size];

inline tss_cache_slot& cache_slot(void const* key) noexcept {
    return tss_cache_slots[tss_cache_index(key)];
}

void clear_tss_cache() noexcept {
    for (tss_cache_slot& slot : tss_cache_slots)
        slot = tss_cache_slot{nullptr, nullptr};
}

tss_data_node* find_entry(void const* key) noexcept {
    tss_cache_slot& slot = cache_slot(key);
    if (slot.key == key && key)
        return slot.node;
    thread_data_base* const current = current_thread_data();
    if (!current)
        return nullptr;
    const auto it = current->tss_entries.find(key);
    tss_data_node* const node = it == current->tss_entries.end() ? nullptr : &it->second;
    slot = tss_cache_slot{key, node};
    return node;
}

// Keys handed to thread_specific_ptr objects: never the address of anything
// (the upper half of the address space is not user memory) and never reused,
// so a new object cannot see values stored through a destroyed one.
std::atomic<std::uintptr_t> next_tss_key{std::uintptr_t(1) << (sizeof(std::uintptr_t) * 8 - 1)};

}  // namespace

tss_cache_slot* tss_cache() noexcept {
    return tss_cache_slots;
}

void const* new_tss_key() noexcept {
    return reinterpret_cast<void const*>(next_tss_key.fetch_add(1, std::memory_order_relaxed));
}

void* get_tss_data(void const* key) {
    tss_data_node* const node = find_entry(key);
    return node ? node->value : nullptr;
}

void set_tss_data(void const* key, tss_data_node::cleanup_caller_t caller, tss_data_node::cleanup_func_t cleanup,
                  void* value, bool cleanup_existing) {
    if (tss_data_node* const node = find_entry(key)) {
        const tss_data_node old = *node;
        // The map is brought up to date before the old value's cleanup
        // runs: the cleanup may itself read, reset or re-store this key.
        if (!cleanup && !value) {
            thread_data_base* const current = current_thread_data();
            current->tss_entries.erase(key);
            cache_slot(key) = tss_cache_slot{key, nullptr};
        } else {
            *node = tss_data_node{caller, cleanup, value};
        }
        if (cleanup_existing && old.func && old.value)
            old.caller(old.func, old.value);
        return;
    }
    if (!cleanup && !value)
        return;
    thread_data_base* const current = get_or_make_current_thread_data();
    const auto it = current->tss_entries.emplace(key, tss_data_node{caller, cleanup, value}).first;
    cache_slot(key) = tss_cache_slot{key, &it->second};
}

void add_thread_exit_function(thread_exit_function_base* func) {
    std::unique_ptr<thread_exit_function_base> owned(func);
    thread_data_base* const current = get_or_make_current_thread_data();
    current->exit_callbacks = new thread_exit_callback_node{owned.get(), current->exit_callbacks};
    owned.release();
}

void make_ready_at_thread_exit(shared_ptr<shared_state_base> state) {
    if (thread_data_base* const current = current_thread_data())
        current->exit_ready_states.push_back(std::move(state));
}

void run_exit_processing(thread_data_base* data) {
    thread_data_ptr self = data->shared_from_this();
    if (!self)
        return;
    while (self->exit_callbacks || !self->tss_entries.empty()) {
        while (thread_exit_callback_node* const node = self->exit_callbacks) {
            self->exit_callbacks = node->next;
            std::unique_ptr<thread_exit_callback_node> node_owner(node);
            std::unique_ptr<thread_exit_function_base> func(node->func);
            if (func)
                (*func)();
        }
        while (!self->tss_entries.empty()) {
            // Erased before its cleanup runs, so a cleanup that resets or
            // re-stores its own key neither cleans the value twice nor loses
            // the new value (it is met again by this loop).
            const auto it = self->tss_entries.begin();
            const tss_data_node entry = it->second;
            self->tss_entries.erase(it);
            clear_tss_cache();
            if (entry.func && entry.value)
                entry.caller(entry.func, entry.value);
        }
    }
    clear_tss_cache();
    self->self_ref.reset();
}

// The key's destructor: exit processing for a thread that still has a record
// when it ends (a foreign thread, or a library thread that made one after its
// own exit processing).
void tls_destructor(void* data) {
    thread_data_base* const record = static_cast<thread_data_base*>(data);
    // The platform has already cleared the key; put the record back so that
    // cleanups that store data or add callbacks find it and do not make a
    // second record.
    set_current_thread_data(record);
    thread_data_ptr self = record->shared_from_this();
    run_exit_processing(record);
    set_current_thread_data(nullptr);
}

void make_state_ready(shared_state_base& state) noexcept {
    try {
        unique_lock<vantle::mutex> lk(state.mutex);
        state.done = true;
        state.waiters.notify_all();
        for (condition_variable* cv : state.external_waiters)
            cv->notify_all();
        state.do_continuation(lk);
        if (lk.owns_lock())
            lk.unlock();
    } catch (...) {
        // A continuation's failure has nobody to report to at thread exit.
    }
}

void deliver_exit_notifications(thread_data_base& data) noexcept {
    std::vector<std::pair<condition_variable*, vantle::mutex*>> notifications;
    notifications.swap(data.exit_notifications);
    for (const auto& n : notifications) {
        n.second->unlock();
        n.first->notify_all();
    }
    std::vector<shared_ptr<shared_state_base>> states;
    states.swap(data.exit_ready_states);
    for (const auto& s : states)
        if (s)
            make_state_ready(*s);
}

}  // namespace detail

void notify_all_at_thread_exit(condition_variable& cv, unique_lock<mutex> lk) {
    if (!lk.owns_lock())
        return;
    if (detail::thread_data_base* const current = detail::current_thread_data())
        current->notify_all_at_thread_exit(&cv, lk.release());
}

}  // namespace vantle
