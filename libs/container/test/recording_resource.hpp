// A memory resource for tests: forwards to new/delete, records every call
// and can be told to fail, so the exact upstream traffic can be checked.
#ifndef VANTLE_CONTAINER_TEST_RECORDING_RESOURCE_HPP
#define VANTLE_CONTAINER_TEST_RECORDING_RESOURCE_HPP

#include <vantle/container/memory_resource.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <new>
#include <ostream>
#include <vector>

namespace vantle_test {

namespace pmr = vantle::container::pmr;

struct upstream_call {
    enum kind_t { allocate, deallocate } kind;
    std::size_t bytes;
    std::size_t alignment;
    void* p;
};

class recording_resource : public pmr::memory_resource {
public:
    ~recording_resource() override {
        // Whatever a resource under test forgot to give back is a leak.
        for (auto& [p, bytes] : live_)
            ::operator delete(p, std::align_val_t(pmr::max_align));
    }

    std::vector<upstream_call> calls;
    // Fail (std::bad_alloc) the allocation with this 0-based number.
    std::size_t fail_at = SIZE_MAX;

    std::vector<std::size_t> allocated_sizes() const { return sizes(upstream_call::allocate); }
    std::vector<std::size_t> deallocated_sizes() const { return sizes(upstream_call::deallocate); }
    std::size_t live_blocks() const { return live_.size(); }
    std::size_t allocations() const { return allocated_sizes().size(); }
    void clear() { calls.clear(); }

private:
    std::vector<std::size_t> sizes(upstream_call::kind_t k) const {
        std::vector<std::size_t> out;
        for (const auto& c : calls)
            if (c.kind == k)
                out.push_back(c.bytes);
        return out;
    }

    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        calls.push_back({upstream_call::allocate, bytes, alignment, nullptr});
        if (count_++ == fail_at || bytes > (SIZE_MAX >> 2))
            throw std::bad_alloc();
        void* p = ::operator new(bytes, std::align_val_t(pmr::max_align));
        calls.back().p = p;
        live_[p] = bytes;
        return p;
    }
    void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override {
        calls.push_back({upstream_call::deallocate, bytes, alignment, p});
        auto it = live_.find(p);
        // A block returned with the wrong size or twice is a fault of the resource under test.
        if (it == live_.end() || it->second != bytes) {
            ADD_FAILURE() << "bad upstream deallocation of " << bytes << " bytes";
            return;
        }
        live_.erase(it);
        ::operator delete(p, std::align_val_t(pmr::max_align));
    }
    bool do_is_equal(const pmr::memory_resource& other) const noexcept override { return &other == this; }

    std::size_t count_ = 0;
    std::map<void*, std::size_t> live_;
};

}  // namespace vantle_test

#endif
