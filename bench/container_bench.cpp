// Memory resources of libvantle_container against the standard library's
// std::pmr counterparts on the same workloads: block churn of 8-512 bytes and
// node containers (std::list, std::map) over a polymorphic allocator.
#include <vantle/container.hpp>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory_resource>
#include <vector>

namespace {

namespace vpmr = vantle::container::pmr;

// Each side: its resource types, its allocator and its new/delete upstream.
struct vantle_side {
    using monotonic = vpmr::monotonic_buffer_resource;
    using unsynchronized = vpmr::unsynchronized_pool_resource;
    using synchronized = vpmr::synchronized_pool_resource;
    using base = vpmr::memory_resource;
    template <class T>
    using alloc = vpmr::polymorphic_allocator<T>;
    // The pointer refers to a shared resource that the caller does not own. The workloads pass it
    // to a resource's constructor and never delete it.
    static base* upstream() { return vpmr::new_delete_resource(); }
};

struct std_side {
    using monotonic = std::pmr::monotonic_buffer_resource;
    using unsynchronized = std::pmr::unsynchronized_pool_resource;
    using synchronized = std::pmr::synchronized_pool_resource;
    using base = std::pmr::memory_resource;
    template <class T>
    using alloc = std::pmr::polymorphic_allocator<T>;
    static base* upstream() { return std::pmr::new_delete_resource(); }
};

// mono, unsync and sync are the policies the workloads take as R. A workload uses just three names
// from them: side, type and reset. A new kind of resource needs those three and no change to the
// workloads.
template <class Side>
struct mono {
    using side = Side;
    using type = typename Side::monotonic;
    // Monotonic memory only grows; each round of work starts afresh.
    static void reset(type& r) { r.release(); }
};
template <class Side>
struct unsync {
    using side = Side;
    using type = typename Side::unsynchronized;
    // A pool can hand freed blocks out again, so nothing has to be released between rounds. It
    // therefore stays warm from one iteration to the next.
    static void reset(type&) {}
};
template <class Side>
struct sync {
    using side = Side;
    using type = typename Side::synchronized;
    static void reset(type&) {}
};

// Request sizes 8..512, the same sequence for every resource.
const std::vector<std::size_t>& churn_sizes() {
    // The list is built on the first call. Initialisation of a local static is synchronised by the
    // language, so the threads of shared_churn may all arrive here at once.
    static const std::vector<std::size_t> sizes = [] {
        std::vector<std::size_t> v(4096);
        std::uint32_t x = 12345;
        for (auto& s : v) {
            x = x * 1664525u + 1013904223u;
            // The low bits of such a generator repeat quickly, so they are shifted out. The
            // remainder 0..504 plus 8 gives 8..512. The first x is 87628868, shifted 342300,
            // remainder 415, so the first size is 423.
            s = 8 + (x >> 8) % 505;
        }
        return v;
    }();
    return sizes;
}

const std::vector<int>& keys() {
    static const std::vector<int> k = [] {
        std::vector<int> v(1000);
        std::uint32_t x = 777;
        for (auto& i : v) {
            x = x * 1664525u + 1013904223u;
            // Dropping four bits leaves a 28-bit number, which is never negative as an int.
            // Nothing removes duplicates from the list.
            i = int(x >> 4);
        }
        return v;
    }();
    return k;
}

// Allocate and free in a sliding window of 256 live blocks.
template <class R>
void churn(benchmark::State& state) {
    // The resource is built before the timed loop and lives through all iterations, so its
    // construction is not part of the result.
    typename R::type r(R::side::upstream());
    const auto& sizes = churn_sizes();
    constexpr std::size_t window = 256;
    struct slot {
        void* p = nullptr;
        std::size_t n = 0;
    } live[window];
    std::size_t i = 0;
    for (auto _ : state) {
        for (std::size_t k = 0; k < sizes.size(); ++k, ++i) {
            // The slot holds the block allocated 256 steps earlier, which is freed before its
            // place is taken. As 4096 is 16 times 256, every iteration starts again at slot 0.
            slot& s = live[i % window];
            if (s.p)
                r.deallocate(s.p, s.n, 8);
            // The size is kept beside the pointer because deallocate must be given the same size
            // and alignment as the matching allocate.
            s.n = sizes[k];
            s.p = r.allocate(s.n, 8);
            benchmark::DoNotOptimize(s.p);
        }
        // Drains the window so a monotonic resource can be reset.
        for (slot& s : live) {
            if (s.p)
                r.deallocate(s.p, s.n, 8);
            s.p = nullptr;
        }
        // This must come after the draining loop. Releasing a monotonic resource ends the life of
        // all its blocks, and a pointer left in the window would be freed again in the next
        // iteration.
        R::reset(r);
    }
    state.SetItemsProcessed(state.iterations() * sizes.size());
}

// The synchronized pools shared by several threads, each with its own window.
template <class R>
void shared_churn(benchmark::State& state) {
    // A static gives all benchmark threads the same resource, while the window below is a local of
    // each thread. The resource also outlives this call and carries over into the next run.
    static typename R::type r(R::side::upstream());
    const auto& sizes = churn_sizes();
    constexpr std::size_t window = 256;
    struct slot {
        void* p = nullptr;
        std::size_t n = 0;
    } live[window];
    std::size_t i = 0;
    for (auto _ : state) {
        for (std::size_t k = 0; k < sizes.size(); ++k, ++i) {
            slot& s = live[i % window];
            if (s.p)
                r.deallocate(s.p, s.n, 8);
            s.n = sizes[k];
            s.p = r.allocate(s.n, 8);
            benchmark::DoNotOptimize(s.p);
        }
    }
    // The window is not drained between iterations, so once it is full each step is one free and
    // one allocation. What is left has to be returned here, or it would stay allocated in the
    // shared resource.
    for (slot& s : live)
        if (s.p)
            r.deallocate(s.p, s.n, 8);
    state.SetItemsProcessed(state.iterations() * sizes.size());
}

template <class R>
void list_workload(benchmark::State& state) {
    typename R::type r(R::side::upstream());
    using alloc = typename R::side::template alloc<int>;
    for (auto _ : state) {
        {
            // The inner block is needed: the list must be destroyed, and its nodes given back,
            // before R::reset may release the memory beneath them.
            std::list<int, alloc> l{alloc(&r)};
            for (int i = 0; i < 1000; ++i)
                l.push_back(i);
            // erase returns the following iterator, so the walk goes on past a removed node. Of
            // 0..999 the 334 multiples of three go, which leaves 666, and the 300 insertions at
            // the front make 966.
            for (auto it = l.begin(); it != l.end();)
                it = (*it % 3 == 0) ? l.erase(it) : std::next(it);
            for (int i = 0; i < 300; ++i)
                l.push_front(i);
            benchmark::DoNotOptimize(l.size());
        }
        R::reset(r);
    }
    // Items are the 1000 + 300 insertions; the erasures are not counted.
    state.SetItemsProcessed(state.iterations() * 1300);
}

template <class R>
void map_workload(benchmark::State& state) {
    typename R::type r(R::side::upstream());
    using value = std::pair<const int, int>;
    using alloc = typename R::side::template alloc<value>;
    const auto& k = keys();
    for (auto _ : state) {
        {
            std::map<int, int, std::less<int>, alloc> m{alloc(&r)};
            for (int key : k)
                m.emplace(key, key);
            // Every second key in insertion order is removed, not in sorted order, so the holes
            // are spread over the tree. A key that is already gone makes erase do nothing.
            for (std::size_t j = 0; j < k.size(); j += 2)
                m.erase(k[j]);
            // Flipping the lowest bit gives a neighbouring key, 6 becoming 7 and 7 becoming 6.
            // emplace leaves the map unchanged if that key is present.
            for (int key : k)
                m.emplace(key ^ 1, key);
            benchmark::DoNotOptimize(m.size());
        }
        R::reset(r);
    }
    state.SetItemsProcessed(state.iterations() * 2 * k.size());
}

// The names are joined from the macro's arguments, so churn with mono registers churn/mono/vantle
// and churn/mono/std. The last line has no semicolon because each use supplies it.
#define VANTLE_CONTAINER_BENCH(workload, kind)                                            \
    BENCHMARK_TEMPLATE(workload, kind<vantle_side>)->Name(#workload "/" #kind "/vantle"); \
    BENCHMARK_TEMPLATE(workload, kind<std_side>)->Name(#workload "/" #kind "/std")

VANTLE_CONTAINER_BENCH(churn, mono);
VANTLE_CONTAINER_BENCH(churn, unsync);
VANTLE_CONTAINER_BENCH(churn, sync);
// Only the synchronized kind may be shared between threads. The two Threads calls add two separate
// runs, with 2 and with 4 threads.
BENCHMARK_TEMPLATE(shared_churn, sync<vantle_side>)
    ->Name("shared_churn/sync/vantle")
    ->Threads(2)
    ->Threads(4)
    ->UseRealTime();
BENCHMARK_TEMPLATE(shared_churn, sync<std_side>)->Name("shared_churn/sync/std")->Threads(2)->Threads(4)->UseRealTime();
VANTLE_CONTAINER_BENCH(list_workload, mono);
VANTLE_CONTAINER_BENCH(list_workload, unsync);
VANTLE_CONTAINER_BENCH(list_workload, sync);
VANTLE_CONTAINER_BENCH(map_workload, mono);
VANTLE_CONTAINER_BENCH(map_workload, unsync);
VANTLE_CONTAINER_BENCH(map_workload, sync);

}  // namespace

// Big blocks would otherwise be mapped and unmapped by malloc depending on
// what ran before (its thresholds adapt), which measures the kernel and the
// order of the runs instead of the resources.
int main(int argc, char** argv) {
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    // Setting this parameter also stops glibc from adjusting its thresholds as it runs. It has to
    // happen before the first benchmark allocates, which is why the file has its own main.
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the flags it knows, so whatever remains is a mistyped option
    // and ends the program before a long run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
