// Standard containers drawing from vantle memory resources: a vector that
// lives in a stack buffer first, and a map whose nodes come from a pool.
#include <vantle/container.hpp>

#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace pmr = vantle::container::pmr;

template <class T>
using pvector = std::vector<T, pmr::polymorphic_allocator<T>>;

int main() {
    // A monotonic resource hands out the stack buffer first and only then
    // asks its upstream (here new/delete) for more; nothing is freed until
    // the resource goes away.
    unsigned char buffer[4096];
    pmr::monotonic_buffer_resource arena(buffer, sizeof buffer, pmr::new_delete_resource());
    pvector<int> squares(&arena);
    for (int i = 0; i < 100; ++i)
        squares.push_back(i * i);
    std::printf("%zu squares, the last %d; next upstream block: %zu bytes\n", squares.size(), squares.back(),
                arena.next_buffer_size());

    // A pool recycles the nodes a map frees; requests above the largest
    // pool block go straight to upstream.
    pmr::unsynchronized_pool_resource pool(pmr::pool_options{16, 256}, pmr::new_delete_resource());
    std::map<int, double, std::less<int>, pmr::polymorphic_allocator<std::pair<const int, double>>> m(&pool);
    for (int i = 0; i < 1000; ++i)
        m[i] = i / 2.0;
    for (int i = 0; i < 1000; i += 2)
        m.erase(i);
    std::size_t cached = 0;
    for (std::size_t i = 0; i < pool.pool_count(); ++i)
        cached += pool.pool_cached_blocks(i);
    std::printf("%zu entries; %zu freed blocks kept for reuse\n", m.size(), cached);

    // Containers that share one resource can hand elements to each other
    // without copying memory between resources.
    pvector<int> more(&arena);
    more.swap(squares);
    return more.size() == 100 && !m.empty() ? 0 : 1;
}
