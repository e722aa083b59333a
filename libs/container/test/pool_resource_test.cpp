// The pool resources (both share one engine, so every case runs on each):
// option limits, size classes, chunk growth, oversized blocks and release;
// then the synchronized one shared by threads.
#include <vantle/container/exceptions.hpp>
#include <vantle/container/global_resource.hpp>
#include <vantle/container/synchronized_pool_resource.hpp>
#include <vantle/container/unsynchronized_pool_resource.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "recording_resource.hpp"

namespace {

namespace pmr = vantle::container::pmr;
using sizes = std::vector<std::size_t>;
using vantle_test::recording_resource;

// Header in front of each chunk that a pool takes from upstream; a chunk of n blocks is recorded
// as n times the block size plus H.
constexpr std::size_t H = pmr::detail::block_list::header_size;
// Header in front of each block too large for the pools. Such a block is requested from upstream
// on its own, as its size plus OH.
constexpr std::size_t OH = pmr::detail::pool_core::oversized_header_size;
// Size of one pool's record. The first allocation requests an array of these, one per pool, so ten
// pools add a leading call of 10 * entry.
constexpr std::size_t entry = sizeof(pmr::detail::pool_entry);

std::uintptr_t address(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}

// The fixture holds no state; it exists so that the typed tests get the resource under test as
// TypeParam.
template <class R>
class pool_resource_test : public ::testing::Test {};

using pool_types = ::testing::Types<pmr::unsynchronized_pool_resource, pmr::synchronized_pool_resource>;
TYPED_TEST_SUITE(pool_resource_test, pool_types);

TYPED_TEST(pool_resource_test, header_sizes_keep_the_largest_alignment) {
    EXPECT_EQ(OH % pmr::max_align, 0u);
    // The header needs room for two list links and the block's size. That lets a block be unlinked
    // from any position and returned with the size it was requested with.
    EXPECT_GE(OH, 2 * sizeof(void*) + sizeof(std::size_t));
    EXPECT_EQ(pmr::detail::pool_core::max_oversized_request + OH, SIZE_MAX);
}

TYPED_TEST(pool_resource_test, options_are_limited_once) {
    struct row {
        std::size_t limit_in, largest_in, limit, largest, pools;
    };
    // A limit of 0 or above 32 becomes 32. A largest block of 0 or above 4096 becomes 4096, and
    // other values round up to a power of two of at least 8. So {1, 100} gives 128 and five pools,
    // for blocks of 8, 16, 32, 64 and 128.
    const row rows[] = {
        {0, 0, 32, 4096, 10},     {100, 5000, 32, 4096, 10}, {7, 3, 7, 8, 1},       {1, 100, 1, 128, 5},
        {32, 4096, 32, 4096, 10}, {33, 4097, 32, 4096, 10},  {5, 8, 5, 8, 1},       {5, 9, 5, 16, 2},
        {5, 1, 5, 8, 1},          {31, 2049, 31, 4096, 10},  {2, 1024, 2, 1024, 8}, {SIZE_MAX, SIZE_MAX, 32, 4096, 10},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.limit_in) + ", " + std::to_string(r.largest_in));
        recording_resource up;
        TypeParam pool(pmr::pool_options{r.limit_in, r.largest_in}, &up);
        EXPECT_EQ(pool.options().blocks_per_chunk_limit, r.limit);
        EXPECT_EQ(pool.options().largest_pool_block, r.largest);
        EXPECT_EQ(pool.pool_count(), r.pools);
        EXPECT_EQ(pool.pool_block(r.pools - 1), r.largest);
        // An index equal to the pool count means that no pool serves this size.
        EXPECT_EQ(pool.pool_index(r.largest + 1), r.pools);
        // The same before and after the pool array exists.
        pool.deallocate(pool.allocate(1, 1), 1, 1);
        EXPECT_EQ(pool.pool_count(), r.pools);
        // The pool array is the first thing taken from upstream, with one entry for each pool the
        // limited options allow.
        EXPECT_EQ(up.allocated_sizes().front(), r.pools * entry);
    }
}

TYPED_TEST(pool_resource_test, queries_before_the_first_allocation) {
    recording_resource up;
    TypeParam pool(&up);
    EXPECT_EQ(pool.upstream_resource(), &up);
    EXPECT_EQ(pool.pool_count(), 10u);
    // No pool array exists yet, so the answers are the starting values. Indices 10 and 1000 lie
    // past the last pool and get the same answers.
    for (std::size_t i : {0, 9, 10, 1000}) {
        EXPECT_EQ(pool.pool_next_blocks_per_chunk(i), 1u);
        EXPECT_EQ(pool.pool_cached_blocks(i), 0u);
    }
    // With nothing allocated there is no chunk, oversized block or array to return.
    pool.release();
    EXPECT_TRUE(up.calls.empty());
}

TYPED_TEST(pool_resource_test, size_classes) {
    struct row {
        std::size_t largest, bytes, index;
    };
    // Class i holds blocks of 8 << i bytes and a request takes the smallest class that covers it:
    // 8 goes to class 0, 9 to class 1 and 1000 to class 7 with 1024. Zero bytes also fall into
    // class 0. A size above the largest class yields the pool count.
    const row rows[] = {
        {0, 0, 0},    {0, 1, 0},     {0, 8, 0},         {0, 9, 1},     {0, 16, 1},    {0, 17, 2}, {0, 1000, 7},
        {0, 4096, 9}, {0, 4097, 10}, {0, SIZE_MAX, 10}, {128, 128, 4}, {128, 129, 5}, {8, 8, 0},  {8, 9, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.largest) + ": " + std::to_string(r.bytes));
        TypeParam pool(pmr::pool_options{0, r.largest}, pmr::null_memory_resource());
        EXPECT_EQ(pool.pool_index(r.bytes), r.index);
    }
    TypeParam pool(pmr::null_memory_resource());
    // The formula 8 << i is applied past the last pool too. It reaches 2^63 at index 60; at 61 the
    // bit falls off the top and leaves 0. From 64 on the shift itself would be undefined, so 0 has
    // to be returned without it.
    const std::size_t blocks[][2] = {{0, 8},  {1, 16}, {9, 4096}, {10, 8192}, {60, std::size_t(8) << 60},
                                     {61, 0}, {64, 0}, {1000, 0}};
    for (const auto& b : blocks) {
        SCOPED_TRACE(b[0]);
        EXPECT_EQ(pool.pool_block(b[0]), b[1]);
    }
}

TYPED_TEST(pool_resource_test, chunks_grow_to_the_limit) {
    struct row {
        std::size_t limit, bytes, block;
        sizes chunks;  // blocks per chunk, in order
    };
    // Each refill doubles the blocks per chunk until the limit cuts it off. With a limit of 5 the
    // sequence is 1, 2, 4 and then 5 instead of 8, and it stays there.
    const row rows[] = {
        {0, 8, 8, {1, 2, 4, 8, 16, 32, 32}},
        {0, 100, 128, {1, 2, 4, 8, 16, 32, 32}},
        {0, 4096, 4096, {1, 2, 4, 8, 16, 32, 32}},
        {5, 24, 32, {1, 2, 4, 5, 5}},
        {3, 8, 8, {1, 2, 3, 3}},
        {1, 8, 8, {1, 1, 1}},
        {16, 1, 8, {1, 2, 4, 8, 16, 16}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.limit) + " / " + std::to_string(r.bytes));
        recording_resource up;
        TypeParam pool(pmr::pool_options{r.limit, 0}, &up);
        const std::size_t index = pool.pool_index(r.bytes);
        ASSERT_EQ(pool.pool_block(index), r.block);
        // The ten entry array precedes the chunks in the upstream record.
        sizes expected{10 * entry};
        std::vector<void*> taken;
        for (std::size_t n : r.chunks) {
            // The first allocation of each round finds the pool empty and fetches a chunk of n
            // blocks, keeping n - 1 of them. The loop then drains the chunk, so the next round is
            // forced to refill.
            for (std::size_t i = 0; i < n; ++i) {
                void* p = pool.allocate(r.bytes, 1);
                std::memset(p, 0x5A, r.bytes);
                taken.push_back(p);
                EXPECT_EQ(pool.pool_cached_blocks(index), n - 1 - i);
            }
            // A chunk is sized by the class and not by the request: 100 bytes use 128 byte blocks,
            // so the third chunk is 4 * 128 + H.
            expected.push_back(n * r.block + H);
        }
        EXPECT_EQ(up.allocated_sizes(), expected);
        // Every block distinct and aligned to what its class can promise.
        std::sort(taken.begin(), taken.end());
        // The pointers were sorted just before, so a block handed out twice would appear as two
        // equal neighbours.
        EXPECT_EQ(std::adjacent_find(taken.begin(), taken.end()), taken.end());
        for (void* p : taken)
            EXPECT_EQ(address(p) % std::min(r.block, pmr::max_align), 0u);
        for (void* p : taken)
            pool.deallocate(p, r.bytes, 1);
        // The last chunk was used up, so the cached count equals the number of blocks returned.
        // They stay in the pool and do not go back to upstream.
        EXPECT_EQ(pool.pool_cached_blocks(index), taken.size());
    }
}

TYPED_TEST(pool_resource_test, first_chunks_in_detail) {
    recording_resource up;
    TypeParam pool(&up);
    void* a = pool.allocate(8, 8);
    EXPECT_EQ(up.allocated_sizes(), (sizes{10 * entry, 8 + H}));
    EXPECT_EQ(pool.pool_cached_blocks(0), 0u);
    EXPECT_EQ(pool.pool_next_blocks_per_chunk(0), 2u);
    // Each class has its own growth; taking a chunk for 8 byte blocks leaves the 16 byte class at
    // its start.
    EXPECT_EQ(pool.pool_next_blocks_per_chunk(1), 1u);

    void* b = pool.allocate(8, 8);
    ASSERT_EQ(up.calls.size(), 3u);
    // Call 0 is the pool array, call 1 the chunk with a single block and call 2 the chunk with
    // two. The blocks start behind the chunk's header.
    unsigned char* chunk = static_cast<unsigned char*>(up.calls[2].p) + H;
    EXPECT_EQ(b, chunk + 8);  // the highest address first
    EXPECT_EQ(pool.pool_cached_blocks(0), 1u);
    EXPECT_EQ(pool.pool_next_blocks_per_chunk(0), 4u);
    EXPECT_EQ(pool.allocate(8, 8), chunk);

    // A freed block is the next one handed out.
    pool.deallocate(a, 8, 8);
    EXPECT_EQ(pool.pool_cached_blocks(0), 1u);
    // The block returned is the one just freed, although it belongs to an older chunk than the
    // block taken before it. The upstream count stays at three.
    EXPECT_EQ(pool.allocate(8, 8), a);
    EXPECT_EQ(up.calls.size(), 3u);
    EXPECT_TRUE(pool.is_equal(pool));
    EXPECT_FALSE(pool.is_equal(up));
}

TYPED_TEST(pool_resource_test, oversized_blocks_go_to_upstream_with_a_header) {
    // All three sizes lie above 4096, so deallocation takes the oversized path in each case.
    for (std::size_t returned_size : {std::size_t(4097), std::size_t(5000), std::size_t(100000)}) {
        SCOPED_TRACE(returned_size);
        recording_resource up;
        TypeParam pool(&up);
        void* p = pool.allocate(5000, 16);
        EXPECT_EQ(address(p) % 16, 0u);
        std::memset(p, 0x33, 5000);
        EXPECT_EQ(up.allocated_sizes(), (sizes{10 * entry, 5000 + OH}));
        // The caller's pointer lies OH bytes into the upstream block, so deallocation can step
        // back by that much to find the header.
        EXPECT_EQ(p, static_cast<unsigned char*>(up.calls[1].p) + OH);
        // The size comes from the header, not from the caller.
        pool.deallocate(p, returned_size, 16);
        EXPECT_EQ(up.deallocated_sizes(), sizes{5000 + OH});
    }
}

// Oversized blocks returned in any order, from the front, the middle or the
// back of the list, must leave exactly the others for release(); a stale
// link would free a block twice or write into one already returned.
TYPED_TEST(pool_resource_test, oversized_list_survives_any_order_of_returns) {
    // The lengths differ, so a size recorded at release identifies the block, and they ascend, so
    // the expected list below is built already sorted.
    const std::size_t lengths[] = {5000, 6000, 7000, 8000};
    struct row {
        const char* name;
        std::vector<int> returned;  // indices into lengths, in the order freed
    };
    const row rows[] = {
        {"none", {}},
        {"newest", {3}},
        {"oldest", {0}},
        {"middle", {1}},
        {"middle then its neighbours", {2, 1, 3}},
        {"middle then the oldest", {1, 0}},
        {"oldest first", {0, 1, 2, 3}},
        {"newest first", {3, 2, 1, 0}},
        {"alternate", {1, 3, 0}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        recording_resource up;
        TypeParam pool(&up);
        void* blocks[4];
        for (int i = 0; i < 4; ++i) {
            blocks[i] = pool.allocate(lengths[i], 8);
            // Each block is filled with its own number, so a write into a neighbour by a list
            // update can be detected afterwards.
            std::memset(blocks[i], i + 1, lengths[i]);
        }
        sizes expected_at_release;
        for (int i = 0; i < 4; ++i)
            if (std::find(r.returned.begin(), r.returned.end(), i) == r.returned.end())
                expected_at_release.push_back(lengths[i] + OH);
        for (int i : r.returned)
            pool.deallocate(blocks[i], lengths[i], 8);
        // What is still held is intact.
        for (int i = 0; i < 4; ++i) {
            if (std::find(r.returned.begin(), r.returned.end(), i) != r.returned.end())
                continue;
            const auto* p = static_cast<const unsigned char*>(blocks[i]);
            EXPECT_EQ(std::count(p, p + lengths[i], static_cast<unsigned char>(i + 1)), std::ptrdiff_t(lengths[i]));
        }
        // Forgets the calls of the individual returns, so that only what release() gives back is
        // compared. The count of live blocks carries on across the clear.
        up.clear();
        pool.release();
        sizes returned = up.deallocated_sizes();
        std::sort(returned.begin(), returned.end());
        EXPECT_EQ(returned, expected_at_release);
        EXPECT_EQ(up.live_blocks(), 1u);  // the pool array
        // The list is usable again after release.
        void* again = pool.allocate(9000, 8);
        pool.deallocate(again, 9000, 8);
        EXPECT_EQ(up.live_blocks(), 1u);
    }
}

TYPED_TEST(pool_resource_test, oversized_limit) {
    const std::size_t limit = pmr::detail::pool_core::max_oversized_request;
    recording_resource up;
    TypeParam pool(&up);
    EXPECT_THROW(pool.allocate(limit, 1), std::bad_alloc);
    // The pool array is created before the large request is passed on. The limit plus the header
    // is exactly SIZE_MAX, and it is upstream that refuses it.
    EXPECT_EQ(up.allocated_sizes(), (sizes{10 * entry, SIZE_MAX}));
    up.clear();
    try {
        // Adding the header to this size would wrap to 0, so the pool throws its own exception
        // without calling upstream. The array already exists, which is why the record stays empty.
        pool.allocate(limit + 1, 1);
        ADD_FAILURE() << "no exception";
    } catch (const vantle::container::bad_alloc& e) {
        EXPECT_STREQ(e.what(), "vantle::container::bad_alloc thrown");
    }
    EXPECT_TRUE(up.calls.empty());
}

TYPED_TEST(pool_resource_test, alignment_picks_the_class_that_covers_it) {
    recording_resource up;
    TypeParam pool(&up);
    // The class is chosen by the larger of size and alignment. Blocks of 8 bytes promise only 8
    // byte alignment, so this request is served from the 16 byte class.
    void* p = pool.allocate(8, 16);
    EXPECT_EQ(address(p) % 16, 0u);
    EXPECT_EQ(up.allocated_sizes(), (sizes{10 * entry, 16 + H}));
    EXPECT_EQ(pool.pool_next_blocks_per_chunk(0), 1u);
    EXPECT_EQ(pool.pool_next_blocks_per_chunk(1), 2u);
    // The alignment must be the same as at allocation, because the class is worked out again from
    // it. With alignment 8 the block would be filed under class 0.
    pool.deallocate(p, 8, 16);
    EXPECT_EQ(pool.pool_cached_blocks(1), 1u);
    EXPECT_EQ(pool.pool_cached_blocks(0), 0u);

    // With only an 8-byte class, a 16-aligned request is passed to upstream.
    recording_resource up8;
    TypeParam small(pmr::pool_options{0, 8}, &up8);
    void* q = small.allocate(8, 16);
    EXPECT_EQ(address(q) % 16, 0u);
    // A single class gives an array with one entry. Only the 8 bytes asked for are passed on with
    // the oversized header, and the alignment does not enlarge them.
    EXPECT_EQ(up8.allocated_sizes(), (sizes{entry, 8 + OH}));
    small.deallocate(q, 8, 16);
    EXPECT_EQ(up8.deallocated_sizes(), sizes{8 + OH});
}

TYPED_TEST(pool_resource_test, bad_alignments_fail) {
    // The first three are not powers of two, and 32 and 4096 exceed the largest supported
    // alignment. A request for 64 bytes would otherwise be served by a pool.
    for (std::size_t alignment : {0, 3, 24, 32, 4096}) {
        SCOPED_TRACE(alignment);
        recording_resource up;
        TypeParam pool(&up);
        try {
            pool.allocate(64, alignment);
            ADD_FAILURE() << "no exception";
        } catch (const vantle::container::exception&) {
            ADD_FAILURE() << "the library's own bad_alloc";
        } catch (const std::bad_alloc&) {
        }
        // The alignment is checked before anything else is set up, so not even the pool array has
        // been requested.
        EXPECT_TRUE(up.calls.empty());
    }
}

TYPED_TEST(pool_resource_test, release_keeps_only_the_pool_array) {
    recording_resource up;
    TypeParam pool(&up);
    // Four blocks use up the chunk of 1 and the chunk of 2 and begin the chunk of 4, which
    // accounts for the 8 + H, 16 + H and 32 + H expected at release.
    for (int i = 0; i < 4; ++i)
        pool.allocate(8, 8);
    pool.allocate(300, 8);
    void* big1 = pool.allocate(10000, 8);
    void* big2 = pool.allocate(5000, 8);
    pool.deallocate(big1, 10000, 8);
    pool.allocate(6000, 8);
    (void)big2;
    up.clear();
    pool.release();
    sizes returned = up.deallocated_sizes();
    std::sort(returned.begin(), returned.end());
    // The 300 byte request took one 512 byte block. The 10000 byte block had already gone back to
    // upstream, so only 5000 and 6000 remain on the oversized list.
    EXPECT_EQ(returned, (sizes{8 + H, 16 + H, 32 + H, 512 + H, 5000 + OH, 6000 + OH}));
    EXPECT_EQ(up.live_blocks(), 1u);  // the pool array
    for (std::size_t i = 0; i < pool.pool_count(); ++i) {
        EXPECT_EQ(pool.pool_cached_blocks(i), 0u);
        EXPECT_EQ(pool.pool_next_blocks_per_chunk(i), 1u);
    }
    // The doubling starts again, without a new array.
    up.clear();
    pool.allocate(8, 8);
    pool.allocate(8, 8);
    EXPECT_EQ(up.allocated_sizes(), (sizes{8 + H, 16 + H}));
    up.clear();
    pool.release();
    pool.release();
    // The two chunks went back at the first release and the second found nothing left. The pool
    // array appears in neither.
    EXPECT_EQ(up.deallocated_sizes().size(), 2u);
}

TYPED_TEST(pool_resource_test, destructor_returns_everything) {
    recording_resource up;
    {
        TypeParam pool(&up);
        pool.allocate(8, 8);
        pool.allocate(9000, 8);
    }
    EXPECT_EQ(up.live_blocks(), 0u);
    // The array describes the pools, so it is returned last, after their chunks and the oversized
    // blocks.
    EXPECT_EQ(up.deallocated_sizes().back(), 10 * entry);
    recording_resource unused;
    { TypeParam pool(&unused); }
    // A pool that was never used has requested no array, so its destructor makes no upstream call.
    EXPECT_TRUE(unused.calls.empty());
}

TYPED_TEST(pool_resource_test, failed_refill_leaves_the_pool_as_it_was) {
    recording_resource up;
    TypeParam pool(&up);
    pool.allocate(64, 8);  // array, then a chunk of 1
    // Calls count from 0. The array was call 0 and the chunk of one block call 1, so the refill
    // with two blocks is the one that fails.
    up.fail_at = 2;
    EXPECT_THROW(pool.allocate(64, 8), std::bad_alloc);
    EXPECT_EQ(pool.pool_cached_blocks(3), 0u);
    // The growth step is committed only after upstream has delivered. The retry therefore asks for
    // two blocks again, 2 * 64 + H, and does not skip ahead to four.
    EXPECT_EQ(pool.pool_next_blocks_per_chunk(3), 2u);
    up.clear();
    pool.allocate(64, 8);
    EXPECT_EQ(up.allocated_sizes(), sizes{2 * 64 + H});

    // A failure to create the array leaves no array behind.
    recording_resource up2;
    up2.fail_at = 0;
    TypeParam other(&up2);
    EXPECT_THROW(other.allocate(8, 8), std::bad_alloc);
    EXPECT_EQ(other.pool_cached_blocks(0), 0u);
    other.allocate(8, 8);
    // The failed request is recorded too, so the array size appears twice: once refused, then
    // again when the next allocation starts over.
    EXPECT_EQ(up2.allocated_sizes(), (sizes{10 * entry, 10 * entry, 8 + H}));
}

class pool_default_upstream_test : public ::testing::Test {
protected:
    // Puts the default back after the test body, since the resource installed there has been
    // destroyed by then.
    void TearDown() override { pmr::set_default_resource(nullptr); }
};

TEST_F(pool_default_upstream_test, pools_take_the_default_at_construction) {
    recording_resource up;
    pmr::set_default_resource(&up);
    pmr::unsynchronized_pool_resource a;
    pmr::unsynchronized_pool_resource b(pmr::pool_options{4, 64});
    pmr::synchronized_pool_resource c;
    pmr::synchronized_pool_resource d(pmr::pool_options{4, 64});
    // Changed before the checks so that a pool reading the default late would be caught.
    pmr::set_default_resource(nullptr);
    EXPECT_EQ(a.upstream_resource(), &up);
    EXPECT_EQ(b.upstream_resource(), &up);
    EXPECT_EQ(c.upstream_resource(), &up);
    EXPECT_EQ(d.upstream_resource(), &up);
    EXPECT_EQ(a.options().blocks_per_chunk_limit, 32u);
    EXPECT_EQ(d.options().blocks_per_chunk_limit, 4u);
    EXPECT_EQ(d.options().largest_pool_block, 64u);
}

// Threads share one synchronized pool; each checks its blocks keep what it
// wrote, so two threads handed the same block would show.
TEST(synchronized_pool_resource, shared_by_threads) {
    recording_resource up;  // its calls happen under the pool's lock
    {
        pmr::synchronized_pool_resource pool(pmr::pool_options{8, 512}, &up);
        constexpr int threads = 4;
        constexpr int rounds = 300;
        std::vector<std::thread> workers;
        // Sized before the threads start and not resized afterwards. Each thread writes only its
        // own element, so the counters need no lock, and they are read after the joins.
        std::vector<int> failures(threads, 0);
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&pool, &failures, t] {
                // The first five lengths are served by pools. 700 and 3000 exceed the largest
                // block of 512, so the shared oversized list is used from several threads as well.
                const std::size_t lengths[] = {8, 24, 64, 200, 512, 700, 3000};
                std::vector<std::pair<unsigned char*, std::size_t>> held;
                for (int r = 0; r < rounds; ++r) {
                    // The thread number shifts the starting point, so threads in the same round
                    // ask for different lengths, while each of them cycles through all seven.
                    const std::size_t n = lengths[(r + t) % 7];
                    auto* p = static_cast<unsigned char*>(pool.allocate(n, 8));
                    std::memset(p, t + 1, n);
                    held.emplace_back(p, n);
                    // Blocks are held for up to three rounds before they are checked and returned,
                    // which gives other threads time to overwrite a block that was handed out
                    // twice.
                    if (r % 3 == 2) {
                        for (auto& [q, len] : held) {
                            if (std::count(q, q + len, static_cast<unsigned char>(t + 1)) != std::ptrdiff_t(len))
                                ++failures[t];
                            pool.deallocate(q, len, 8);
                        }
                        held.clear();
                    }
                    if (r % 50 == 0) {
                        (void)pool.pool_cached_blocks(std::size_t(r % 7));
                        (void)pool.pool_next_blocks_per_chunk(0);
                        (void)pool.pool_count();
                    }
                }
                // Returns what the last rounds left over. With 300 rounds, a multiple of 3, the
                // list is already empty here; another count would leave up to two blocks.
                for (auto& [q, len] : held)
                    pool.deallocate(q, len, 8);
            });
        }
        // The joins must come before the counters are read and before release(), which would take
        // back blocks the threads still use.
        for (auto& w : workers)
            w.join();
        for (int t = 0; t < threads; ++t)
            EXPECT_EQ(failures[t], 0) << "thread " << t;
        pool.release();
        EXPECT_EQ(up.live_blocks(), 1u);
    }
    // The inner block ended the pool's lifetime before this check, and its destructor returned the
    // array that release() had kept.
    EXPECT_EQ(up.live_blocks(), 0u);
}

}  // namespace
