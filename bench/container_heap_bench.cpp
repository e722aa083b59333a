// The general heap of libvantle_container against glibc malloc/realloc and
// mimalloc's private heaps on the same work: mixed small (8-256 B) and large
// (up to 1 MiB) allocation churn, and blocks grown step by step (in place
// where the heap can, moved otherwise).
#include <vantle/container/detail/dlmalloc.hpp>

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <malloc.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <type_traits>
#include <vector>

namespace {

namespace vc = vantle::container;

// Bits: which growth the vantle side tries before a new block; Mapped: whether
// blocks from the mapping threshold on get their own mapping (the default) or
// come from the segments like smaller ones.
template <unsigned Bits, bool Mapped = true>
struct vantle_heap {
    struct parameters {
        parameters() {
            if (!Mapped)
                vc::dlmalloc_mallopt(vc::dlmalloc_mmap_threshold_param, -1);
        }
        ~parameters() {
            vc::dlmalloc_mallopt(vc::dlmalloc_mmap_threshold_param,
                                 static_cast<int>(vc::detail::heap_default_mmap_threshold));
        }
    };
    static void* allocate(std::size_t n) { return vc::dlmalloc_malloc(n); }
    static void release(void* p) { vc::dlmalloc_free(p); }
    // Grows p (holding used bytes) to at least n: forwards, else backwards
    // (moving the data down) when asked, else a new block.
    static void* grow(void* p, std::size_t used, std::size_t n, long& moved, long& backward) {
        std::size_t got = 0;
        vc::command_result r = vc::dlmalloc_allocation_command(vc::allocate_new | Bits, 1, n, n, &got, p);
        if (r.first == nullptr)
            return nullptr;
        if (r.second) {
            if (r.first != p) {
                std::memmove(r.first, p, used);
                ++backward;
            }
            return r.first;
        }
        if (p) {
            std::memcpy(r.first, p, used);
            vc::dlmalloc_free(p);
            ++moved;
        }
        return r.first;
    }
};

using vantle_side = vantle_heap<vc::expand_fwd>;
using vantle_both_ways = vantle_heap<vc::expand_fwd | vc::expand_bwd>;
using vantle_unmapped = vantle_heap<vc::expand_fwd, false>;

struct no_parameters {};

struct glibc_side {
    using parameters = no_parameters;
    static void* allocate(std::size_t n) { return std::malloc(n); }
    static void release(void* p) { std::free(p); }
    static void* grow(void* p, std::size_t, std::size_t n, long& moved, long&) {
        void* q = std::realloc(p, n);
        if (p && q != p)
            ++moved;
        return q;
    }
};

// mimalloc through dlopen with local symbols, so its malloc does not replace
// glibc's for the other rows.
struct mimalloc_api {
    void* (*heap_new)() = nullptr;
    void (*heap_destroy)(void*) = nullptr;
    void* (*heap_malloc)(void*, std::size_t) = nullptr;
    void* (*heap_realloc)(void*, void*, std::size_t) = nullptr;
    void (*free)(void*) = nullptr;
    void* heap = nullptr;

    mimalloc_api() {
#ifdef VANTLE_BENCH_MIMALLOC_SO
        void* lib = dlopen(VANTLE_BENCH_MIMALLOC_SO, RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return;
        heap_new = reinterpret_cast<void* (*)()>(dlsym(lib, "mi_heap_new"));
        heap_destroy = reinterpret_cast<void (*)(void*)>(dlsym(lib, "mi_heap_destroy"));
        heap_malloc = reinterpret_cast<void* (*)(void*, std::size_t)>(dlsym(lib, "mi_heap_malloc"));
        heap_realloc = reinterpret_cast<void* (*)(void*, void*, std::size_t)>(dlsym(lib, "mi_heap_realloc"));
        free = reinterpret_cast<void (*)(void*)>(dlsym(lib, "mi_free"));
        if (heap_new && heap_destroy && heap_malloc && heap_realloc && free)
            heap = heap_new();
#endif
    }
};

mimalloc_api& mi() {
    static mimalloc_api api;
    return api;
}

struct mimalloc_side {
    using parameters = no_parameters;
    static void* allocate(std::size_t n) { return mi().heap_malloc(mi().heap, n); }
    static void release(void* p) { mi().free(p); }
    static void* grow(void* p, std::size_t, std::size_t n, long& moved, long&) {
        void* q = mi().heap_realloc(mi().heap, p, n);
        if (p && q != p)
            ++moved;
        return q;
    }
};

// One fixed sequence: slot to touch and the size to put there.
struct churn_op {
    std::uint32_t slot;
    std::uint32_t size;
};

constexpr std::size_t churn_slots = 1024;
constexpr std::size_t churn_ops = 50000;

const std::vector<churn_op>& churn_sequence() {
    static const std::vector<churn_op> ops = [] {
        std::mt19937 rng(20270101);
        std::vector<churn_op> v(churn_ops);
        for (auto& op : v) {
            op.slot = static_cast<std::uint32_t>(rng() % churn_slots);
            if (rng() % 100 < 95) {
                op.size = 8 + static_cast<std::uint32_t>(rng() % 249);
            } else {
                // Log-uniform from 1 KiB to 1 MiB.
                const double e = 10.0 + 10.0 * std::uniform_real_distribution<double>(0.0, 1.0)(rng);
                op.size = static_cast<std::uint32_t>(std::exp2(e));
            }
        }
        return v;
    }();
    return ops;
}

// Each block carries its size in its first word and its last byte, read back
// when it is freed.
template <class Side>
std::uint64_t churn_pass() {
    static void* slots[churn_slots];
    static std::uint32_t sizes[churn_slots];
    std::uint64_t sum = 0;
    for (const churn_op& op : churn_sequence()) {
        void*& s = slots[op.slot];
        if (s) {
            auto* b = static_cast<unsigned char*>(s);
            std::uint32_t n;
            std::memcpy(&n, b, sizeof n);
            sum += n + b[sizes[op.slot] - 1];
            Side::release(s);
        }
        auto* b = static_cast<unsigned char*>(Side::allocate(op.size));
        std::memcpy(b, &op.size, sizeof op.size);
        b[op.size - 1] = static_cast<unsigned char>(op.size);
        s = b;
        sizes[op.slot] = op.size;
    }
    for (std::size_t i = 0; i < churn_slots; ++i) {
        if (slots[i]) {
            auto* b = static_cast<unsigned char*>(slots[i]);
            sum += b[sizes[i] - 1];
            Side::release(slots[i]);
            slots[i] = nullptr;
        }
    }
    return sum;
}

std::uint64_t churn_expected() {
    static const std::uint64_t v = churn_pass<glibc_side>();
    return v;
}

template <class Side>
void churn(benchmark::State& state) {
    if (std::is_same<Side, mimalloc_side>::value && mi().heap == nullptr) {
        state.SkipWithError("mimalloc not found (libmimalloc-dev)");
        return;
    }
    const std::uint64_t expected = churn_expected();
    typename Side::parameters set;
    for (auto _ : state) {
        const std::uint64_t sum = churn_pass<Side>();
        if (sum != expected) {
            state.SkipWithError("checksum differs");
            return;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * churn_ops));
}

// Vectors grown round-robin by a fixed step to a fixed size; with a small
// block allocated after each step that stays live until the end (other
// objects made while the buffers grow). Range 0: vectors, range 1: whether
// the small blocks are made.
template <class Side>
std::uint64_t grow_pass(std::size_t vectors, bool interleave, long& moved, long& backward) {
    constexpr std::size_t step = 512;
    constexpr std::size_t final_size = 64 * 1024;
    std::vector<void*> v(vectors, nullptr);
    std::vector<void*> others;
    others.reserve(vectors * (final_size / step));
    for (std::size_t size = step; size <= final_size; size += step) {
        for (std::size_t i = 0; i < vectors; ++i) {
            v[i] = Side::grow(v[i], size - step, size, moved, backward);
            std::memset(static_cast<char*>(v[i]) + size - step, static_cast<int>(i + size / step), step);
            if (interleave)
                others.push_back(Side::allocate(48));
        }
    }
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < vectors; ++i) {
        const auto* b = static_cast<const unsigned char*>(v[i]);
        for (std::size_t k = 0; k < final_size; k += step)
            sum += b[k] + b[k + step - 1];
        Side::release(v[i]);
    }
    for (void* p : others)
        Side::release(p);
    return sum;
}

template <class Side>
void grow(benchmark::State& state) {
    if (std::is_same<Side, mimalloc_side>::value && mi().heap == nullptr) {
        state.SkipWithError("mimalloc not found (libmimalloc-dev)");
        return;
    }
    const std::size_t vectors = static_cast<std::size_t>(state.range(0));
    const bool interleave = state.range(1) != 0;
    long m0 = 0, b0 = 0;
    const std::uint64_t expected = grow_pass<glibc_side>(vectors, interleave, m0, b0);
    long moved = 0, backward = 0;
    typename Side::parameters set;
    for (auto _ : state) {
        const std::uint64_t sum = grow_pass<Side>(vectors, interleave, moved, backward);
        if (sum != expected) {
            state.SkipWithError("checksum differs");
            return;
        }
    }
    const double it = static_cast<double>(state.iterations());
    state.counters["moved"] = static_cast<double>(moved) / it;
    state.counters["backward"] = static_cast<double>(backward) / it;
    state.counters["steps"] = static_cast<double>(vectors * (64 * 1024 / 512));
}

void grow_args(benchmark::internal::Benchmark* b) {
    b->Args({1, 0})->Args({1, 1})->Args({8, 0})->Args({8, 1});
}

BENCHMARK_TEMPLATE(churn, vantle_side)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(churn, vantle_unmapped)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(churn, glibc_side)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(churn, mimalloc_side)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(grow, vantle_side)->Apply(grow_args)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(grow, vantle_both_ways)->Apply(grow_args)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(grow, glibc_side)->Apply(grow_args)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(grow, mimalloc_side)->Apply(grow_args)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
