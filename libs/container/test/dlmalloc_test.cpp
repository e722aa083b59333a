// The general heap: chunk sizes, allocation commands, in-place growth both
// ways, shrinking, batch allocation, parameters, statistics and misuse; a
// walker checks every chunk, bin and counter after each step, and random
// sequences run against a shadow copy of every live block.
#include <vantle/container/detail/dlmalloc.hpp>

#include <gtest/gtest.h>

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace vc = vantle::container;
namespace dl = vantle::container::detail;

using dl::heap_alignment;
using dl::heap_chunk_overhead;
using dl::heap_chunk_size;
using dl::heap_mapped_overhead;
using dl::heap_min_chunk;

// Drives the heap's C-style interface through scripted scenarios and then long random ones, and
// compares returned sizes, addresses and counters with values worked out from the heap's own
// layout constants. All scenarios but one run on a fixture that trims the heap, records the bytes
// in use and expects the same figure at the end, so each test must free what it takes. Parameters
// are shared by the whole process, which is why teardown restores them. Byte patterns written into
// blocks show whether the heap disturbed live data, and misuse runs in child processes that are
// expected to die.
std::uintptr_t addr(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}

// Asked at run time because the expected mapping lengths and the valid granularities depend on the
// page size of the machine.
std::size_t page() {
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

::testing::AssertionResult heap_ok() {
    // Wraps the walker's verdict so that a failing assertion prints the message naming the broken
    // rule, not just a false value.
    dl::dlmalloc_check_result r;
    if (dl::dlmalloc_check(&r))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << r.message;
}

// Writes a pattern that depends on both the seed and the position, so shifted or swapped data
// shows up. With seed 7 the bytes start 7, 138, 13 (7 + 262 = 269, less 256). As 131 is odd, the
// values repeat only after 256 bytes.
void fill(void* p, std::size_t n, unsigned seed) {
    auto* b = static_cast<unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>(seed + i * 131);
}

// Recomputes the pattern of fill, so the caller must pass the same seed and no more bytes than
// were filled. For n of 0 it is true.
bool holds(const void* p, std::size_t n, unsigned seed) {
    auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i)
        if (b[i] != static_cast<unsigned char>(seed + i * 131))
            return false;
    return true;
}

// Blocks of the given sizes that are neighbours in this order (one run of
// a batch allocation, so wherever the heap finds room).
std::vector<void*> neighbours(std::vector<std::size_t> sizes) {
    // On failure the result is empty, so callers check its size before they index it. The blocks
    // belong to the caller, who frees them one by one.
    vc::vantle_cont_memchain_impl chain;
    std::vector<void*> out;
    // The element size is 1, so the entries of sizes are plain byte counts. The result 1 means
    // success.
    if (vc::dlmalloc_multialloc_arrays(sizes.size(), sizes.data(), 1, vc::dlmalloc_all_contiguous, &chain) != 1)
        return out;
    // The link node lies at the start of each block, so the node's address is the address of the
    // block. The links are read here before any test writes over them.
    for (auto* n = chain.root.next_node_ptr; n; n = n->next_node_ptr)
        out.push_back(n);
    return out;
}

// Parameters back to their defaults, whatever a test set.
void default_parameters() {
    vc::dlmalloc_mallopt(vc::dlmalloc_trim_threshold_param, static_cast<int>(dl::heap_default_trim_threshold));
    vc::dlmalloc_mallopt(vc::dlmalloc_mmap_threshold_param, static_cast<int>(dl::heap_default_mmap_threshold));
    vc::dlmalloc_mallopt(vc::dlmalloc_granularity_param, static_cast<int>(dl::heap_default_granularity));
}

// Every test leaves the heap as it found it: the walker agrees and nothing
// allocated stays live. Each starts trimmed: with nothing live that leaves
// only the top chunk, so blocks allocated in a row are neighbours.
class heap_test : public ::testing::Test {
protected:
    // The order matters: trimming comes before the baseline is read, and the baseline is read
    // before the test allocates. Bytes that were live before the test are part of the baseline and
    // do not count against it.
    void SetUp() override {
        ASSERT_TRUE(vc::dlmalloc_malloc_check());
        vc::dlmalloc_trim(0);
        base_in_use_ = vc::dlmalloc_in_use_memory();
        ASSERT_TRUE(heap_ok());
    }
    // The parameters go back first, so they are restored even when the checks below fail and the
    // next test starts from the defaults.
    void TearDown() override {
        default_parameters();
        EXPECT_TRUE(heap_ok());
        EXPECT_EQ(vc::dlmalloc_in_use_memory(), base_in_use_);
    }
    // Bytes in use when the test began; expected values are formed by adding the test's own chunks
    // to it.
    std::size_t base_in_use_ = 0;
};

// These relations tie the constants to each other, and later tests rely on them for their expected
// sizes. On a 64-bit build a size field takes 8 bytes and chunks are multiples of 16.
TEST_F(heap_test, layout_constants_follow_the_field_width) {
    EXPECT_EQ(dl::heap_size_field, sizeof(std::size_t));
    EXPECT_EQ(heap_alignment, alignof(std::max_align_t));
    EXPECT_EQ(heap_chunk_overhead, sizeof(std::size_t));
    EXPECT_EQ(heap_mapped_overhead, 2 * sizeof(std::size_t));
    EXPECT_EQ(heap_min_chunk % heap_alignment, 0u);
    // A free chunk must have room for two size fields and two pointers, which makes 32 bytes the
    // lower bound with 8-byte fields.
    EXPECT_GE(heap_min_chunk, 2 * sizeof(std::size_t) + 2 * sizeof(void*));
    // One byte more than the largest request served by the smallest chunk, plus the overhead,
    // fills that chunk exactly. With a 32-byte smallest chunk the limit is 23.
    EXPECT_EQ(dl::heap_min_request + 1 + heap_chunk_overhead, heap_min_chunk);
    // The sum wraps to zero, so the limit lies four smallest chunks below the top of the size
    // range. That leaves room to add overhead and padding to an accepted request without overflow.
    EXPECT_EQ(dl::heap_max_request + 4 * heap_min_chunk, std::size_t(0));
    EXPECT_EQ(dl::heap_min_large_size, dl::heap_small_bins * heap_alignment);
    // The largest small request fills the last small chunk size, and one byte more moves to the
    // large sizes. Both sides of the border are checked, since an error of one would file chunks
    // in the wrong kind of bin.
    EXPECT_EQ(heap_chunk_size(dl::heap_max_small_request), dl::heap_max_small_size + 1 - heap_alignment);
    EXPECT_GT(heap_chunk_size(dl::heap_max_small_request + 1), dl::heap_max_small_size);
    EXPECT_EQ(dl::heap_segment_reserve % heap_alignment, 0u);
}

TEST_F(heap_test, block_sizes_follow_the_chunk_rule) {
    // A zero-byte block gets the smallest chunk.
    void* z = vc::dlmalloc_malloc(0);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(vc::dlmalloc_size(z), heap_min_chunk - heap_chunk_overhead);
    EXPECT_EQ(vc::dlmalloc_chunksize(z), heap_min_chunk);
    vc::dlmalloc_free(z);
    std::vector<void*> blocks;
    // The step is 1 up to 16 and then widens (16, 18, 20), so each small size is tried while
    // larger ones are sampled.
    for (std::size_t n = 0; n < 700; n += 1 + n / 16) {
        SCOPED_TRACE(n);
        void* p = vc::dlmalloc_malloc(n);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(addr(p) % heap_alignment, 0u);
        // The chunk is the request plus one size field, rounded up to the alignment. On a 64-bit
        // build 24 bytes give a 32-byte chunk, and 25 bytes, with 33 needed, give 48.
        EXPECT_EQ(vc::dlmalloc_chunksize(p), heap_chunk_size(n));
        EXPECT_EQ(vc::dlmalloc_size(p), heap_chunk_size(n) - heap_chunk_overhead);
        EXPECT_GE(vc::dlmalloc_size(p), n);
        // The whole usable size is written, not just the n bytes asked for. The walk that follows
        // would fail if any of those bytes held the heap's own records.
        fill(p, vc::dlmalloc_size(p), static_cast<unsigned>(n));
        blocks.push_back(p);
        ASSERT_TRUE(heap_ok());
    }
    // The sizes were not stored, so this loop repeats the same progression to recover the seed of
    // each block. Both step formulas must stay equal.
    std::size_t n = 0;
    for (void* p : blocks) {
        EXPECT_TRUE(holds(p, vc::dlmalloc_size(p), static_cast<unsigned>(n)));
        n += 1 + n / 16;
        vc::dlmalloc_free(p);
    }
    // A separately mapped block costs both size fields.
    void* big = vc::dlmalloc_malloc(dl::heap_default_mmap_threshold * 2);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(vc::dlmalloc_chunksize(big) - vc::dlmalloc_size(big), heap_mapped_overhead);
    EXPECT_GE(vc::dlmalloc_size(big), dl::heap_default_mmap_threshold * 2);
    vc::dlmalloc_free(big);
    // Freeing null is accepted and does nothing.
    vc::dlmalloc_free(nullptr);
}

TEST_F(heap_test, oversized_requests_fail_with_enomem) {
    // The limit itself is already refused. The two larger values would wrap to small numbers once
    // overhead or rounding were added, so they must be caught before the arithmetic.
    const std::size_t rows[] = {dl::heap_max_request, SIZE_MAX, SIZE_MAX - heap_alignment};
    for (std::size_t n : rows) {
        SCOPED_TRACE(n);
        // errno is cleared before each call, because a value left by the previous call would
        // otherwise satisfy the check.
        errno = 0;
        EXPECT_EQ(vc::dlmalloc_malloc(n), nullptr);
        EXPECT_EQ(errno, ENOMEM);
        errno = 0;
        EXPECT_EQ(vc::dlmalloc_memalign(n, 64), nullptr);
        EXPECT_EQ(errno, ENOMEM);
    }
    // Sizes the memory cannot hold fail plainly.
    EXPECT_EQ(vc::dlmalloc_malloc(std::size_t(1) << 60), nullptr);
    // A limit that cannot be met falls back to nothing; the minimum does.
    std::size_t got = 7;
    // The arguments are the minimum, the preferred size and the received size. 2^60 bytes cannot
    // be had, so the call settles for a block of at least 100 and reports what it got, replacing
    // the 7.
    void* p = vc::dlmalloc_alloc(100, std::size_t(1) << 60, &got);
    ASSERT_NE(p, nullptr);
    EXPECT_GE(got, 100u);
    EXPECT_EQ(got, vc::dlmalloc_size(p));
    vc::dlmalloc_free(p);
}

TEST_F(heap_test, command_with_preferred_below_limit_fails) {
    std::size_t got = 99;
    // The preferred size 50 lies below the limit 100, a contradiction that is refused before
    // anything is allocated. The received size is set to 0 as well, so the old 99 does not survive
    // a failure.
    vc::command_result r = vc::dlmalloc_allocation_command(vc::allocate_new, 1, 100, 50, &got, nullptr);
    EXPECT_EQ(r.first, nullptr);
    EXPECT_EQ(r.second, 0);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(vc::dlmalloc_alloc(100, 50, &got), nullptr);
}

TEST_F(heap_test, command_cases) {
    void* p = vc::dlmalloc_malloc(200);
    ASSERT_NE(p, nullptr);
    // On a 64-bit build 200 bytes take a 208-byte chunk, which leaves exactly 200 usable.
    const std::size_t have = vc::dlmalloc_size(p);
    struct row {
        const char* name;
        unsigned bits;
        std::size_t limit, preferred;
        bool reused;
    };
    // In each row the block already meets the limit, so the command succeeds without growing and
    // reports the present size, although the preferred size is larger.
    const row rows[] = {
        {"forward, already at the limit", vc::expand_fwd, have, have + 1000, true},
        {"backward, already at the limit", vc::expand_bwd, have, have * 2, true},
        {"both, limit below usable", vc::expand_fwd | vc::expand_bwd, 1, have * 4, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::size_t got = 0;
        vc::command_result c = vc::dlmalloc_allocation_command(r.bits, 1, r.limit, r.preferred, &got, p);
        EXPECT_EQ(c.first, p);
        // A second member of 1 says that the given block was reused; 0 goes with a new block or
        // with failure.
        EXPECT_EQ(c.second, 1);
        EXPECT_EQ(got, have);
        EXPECT_TRUE(heap_ok());
    }
    // Nothing to reuse and no new block asked for.
    std::size_t got = 0;
    // Growth needs a block to grow. With a null block and no allocate_new bit the command has
    // nothing left to try.
    vc::command_result none = vc::dlmalloc_allocation_command(vc::expand_fwd, 1, 100, 100, &got, nullptr);
    EXPECT_EQ(none.first, nullptr);
    EXPECT_EQ(none.second, 0);
    // A new block: second is 0, received its usable size.
    vc::command_result fresh = vc::dlmalloc_allocation_command(vc::allocate_new, 1, 64, 1000, &got, nullptr);
    ASSERT_NE(fresh.first, nullptr);
    EXPECT_EQ(fresh.second, 0);
    EXPECT_EQ(got, vc::dlmalloc_size(fresh.first));
    EXPECT_GE(got, 1000u);
    vc::dlmalloc_free(fresh.first);
    vc::dlmalloc_free(p);
}

TEST_F(heap_test, forward_growth_takes_a_free_neighbour_or_top) {
    // On a 64-bit build the chunks are 112, 320 and 112 bytes. The third block stays live, so the
    // free space after the first one ends at a known place.
    const std::vector<void*> v = neighbours({100, 300, 100});
    ASSERT_EQ(v.size(), 3u);
    void* a = v[0];
    void* b = v[1];
    void* c = v[2];
    fill(a, 100, 1);
    fill(c, 100, 3);
    vc::dlmalloc_free(b);
    // Read after the middle block is freed, so the growth below shows up as the difference of two
    // chunk sizes.
    const std::size_t in_use = vc::dlmalloc_in_use_memory();
    std::size_t got = 0;
    // Into the free neighbour, taking up to the maximum and leaving the rest free.
    ASSERT_EQ(vc::dlmalloc_grow(a, 200, 250, &got), 1);
    EXPECT_EQ(got, heap_chunk_size(250) - heap_chunk_overhead);
    EXPECT_EQ(vc::dlmalloc_size(a), got);
    EXPECT_EQ(vc::dlmalloc_in_use_memory(), in_use + heap_chunk_size(250) - heap_chunk_size(100));
    EXPECT_TRUE(holds(a, 100, 1));
    EXPECT_TRUE(heap_ok());
    // More than the neighbours hold fails and changes nothing.
    EXPECT_EQ(vc::dlmalloc_grow(a, 10000, 10000, &got), 0);
    EXPECT_EQ(vc::dlmalloc_size(a), heap_chunk_size(250) - heap_chunk_overhead);
    // The whole neighbour when the remainder would be too small for a chunk.
    ASSERT_EQ(vc::dlmalloc_grow(a, 408, 408, &got), 1);
    EXPECT_EQ(vc::dlmalloc_chunksize(a), heap_chunk_size(100) + heap_chunk_size(300));
    EXPECT_TRUE(holds(c, 100, 3));
    EXPECT_TRUE(heap_ok());
    // A block that already holds the minimum gives back what exceeds the maximum.
    ASSERT_EQ(vc::dlmalloc_grow(a, 10, 100, &got), 1);
    EXPECT_EQ(vc::dlmalloc_chunksize(a), heap_chunk_size(100));
    EXPECT_TRUE(heap_ok());
    vc::dlmalloc_free(a);
    vc::dlmalloc_free(c);
    // The block just below top grows into top.
    void* t = vc::dlmalloc_malloc(1000);
    ASSERT_NE(t, nullptr);
    void* probe = vc::dlmalloc_malloc(16);
    const bool last_before_top = addr(probe) != addr(t) + vc::dlmalloc_chunksize(t);
    vc::dlmalloc_free(probe);
    if (last_before_top) {
        ASSERT_EQ(vc::dlmalloc_grow(t, 8000, 9000, &got), 1);
        EXPECT_GE(got, 8000u);
        EXPECT_TRUE(heap_ok());
    }
    vc::dlmalloc_free(t);
}

TEST_F(heap_test, forward_resize_splits_an_excess_of_exactly_one_chunk) {
    // On a 64-bit build with a 32-byte smallest chunk the first request is 136, which takes a
    // 144-byte chunk: 112 for 100 bytes and 32 over. This is the border case, since an excess of
    // exactly the smallest chunk must still be split off.
    const std::vector<void*> v = neighbours({heap_chunk_size(100) + heap_min_chunk - heap_chunk_overhead, 16});
    ASSERT_EQ(v.size(), 2u);
    void *p = v[0], *after = v[1];
    ASSERT_EQ(vc::dlmalloc_chunksize(p), heap_chunk_size(100) + heap_min_chunk);
    std::size_t got = 0;
    ASSERT_EQ(vc::dlmalloc_grow(p, 10, 100, &got), 1);
    EXPECT_EQ(vc::dlmalloc_chunksize(p), heap_chunk_size(100));
    EXPECT_EQ(got, heap_chunk_size(100) - heap_chunk_overhead);
    EXPECT_TRUE(heap_ok());
    vc::dlmalloc_free(after);
    vc::dlmalloc_free(p);
}

// Growing the block before top step by step: top always keeps a chunk.
TEST_F(heap_test, growth_into_top_keeps_a_top_chunk) {
    vc::dlmalloc_trim(0);
    void* p = vc::dlmalloc_malloc(64);
    ASSERT_NE(p, nullptr);
    // If the probe starts where p ends, nothing but top followed p. Freeing it gives the space
    // back, so p borders top again when the growth begins.
    void* probe = vc::dlmalloc_malloc(16);
    const bool last_before_top = addr(probe) == addr(p) + vc::dlmalloc_chunksize(p);
    vc::dlmalloc_free(probe);
    ASSERT_TRUE(last_before_top);
    std::size_t want = vc::dlmalloc_size(p);
    std::size_t got = 0;
    int steps = 0;
    // The count rises only on success, and the loop ends when top has no more to give. The first
    // round asks for the size p already has; the bound of 100000 keeps a fault from looping
    // forever.
    while (vc::dlmalloc_grow(p, want, want, &got) == 1 && steps++ < 100000) {
        ASSERT_TRUE(heap_ok()) << "after growing to " << want;
        ASSERT_GE(got, want);
        // Asking for one alignment unit above the present size makes each step the smallest
        // possible, so the point where top is nearly used up is not jumped over.
        want = got + heap_alignment;
    }
    EXPECT_GT(steps, 10);
    EXPECT_TRUE(heap_ok());
    vc::dlmalloc_free(p);
}

// Backward expansion: the added space is whole objects and the block start
// stays aligned; the data stays where it was until the caller moves it.
TEST_F(heap_test, backward_expansion_keeps_alignment_and_whole_objects) {
    const std::size_t sizes[] = {1, 2, 3, 4, 5, 6, 8, 10, 12, 16, 24, 32, 40, 48, 64, 96, 100, 128};
    for (std::size_t s : sizes) {
        SCOPED_TRACE("object size " + std::to_string(s));
        // The 8000-byte block is freed to make the room in front. The guard and the block after it
        // stay live, so the free space does not merge with anything beyond them.
        const std::vector<void*> v = neighbours({64, 8000, s * 10, 64});
        ASSERT_EQ(v.size(), 4u);
        void *guard = v[0], *front = v[1], *b = v[2], *after = v[3];
        fill(b, s * 10, 7);
        vc::dlmalloc_free(front);
        ASSERT_TRUE(heap_ok());
        const std::size_t r0 = vc::dlmalloc_size(b);
        // The limit is a whole number of objects, twenty more than fit now. For size 3, the 30
        // bytes asked for give 40 usable, so the limit is 3 * (13 + 20) = 99.
        const std::size_t limit = s * (r0 / s + 20);
        const std::size_t in_use = vc::dlmalloc_in_use_memory();
        std::size_t got = 0;
        vc::command_result r = vc::dlmalloc_allocation_command(vc::expand_bwd, s, limit, limit, &got, b);
        ASSERT_NE(r.first, nullptr);
        EXPECT_EQ(r.second, 1);
        EXPECT_LT(addr(r.first), addr(b));
        EXPECT_EQ(addr(r.first) % heap_alignment, 0u);
        // The shift must be a multiple of the object size as well as of the alignment. For size 3
        // and alignment 16 that means steps of 48, and the 59 missing bytes require at least 96.
        EXPECT_EQ((addr(b) - addr(r.first)) % s, 0u);
        EXPECT_GE(got, limit);
        EXPECT_EQ(got, vc::dlmalloc_size(r.first));
        EXPECT_EQ(vc::dlmalloc_in_use_memory(), in_use + (addr(b) - addr(r.first)));
        EXPECT_TRUE(holds(b, s * 10, 7));  // not moved by the heap
        // The old and new places may overlap, so memmove is needed. It runs before the free below,
        // while the block still covers both.
        std::memmove(r.first, b, s * 10);
        EXPECT_TRUE(holds(r.first, s * 10, 7));
        EXPECT_TRUE(heap_ok());
        vc::dlmalloc_free(r.first);
        vc::dlmalloc_free(after);
        vc::dlmalloc_free(guard);
        ASSERT_TRUE(heap_ok());
    }
}

TEST_F(heap_test, backward_expansion_takes_a_small_neighbour_whole) {
    const std::vector<void*> v = neighbours({64, 40, 100, 64});  // a 48-byte chunk in front
    ASSERT_EQ(v.size(), 4u);
    void *guard = v[0], *front = v[1], *b = v[2], *after = v[3];
    // Measured while the block is live, because the expected address and size below are formed
    // from it after it has been freed.
    const std::size_t front_chunk = vc::dlmalloc_chunksize(front);
    vc::dlmalloc_free(front);
    std::size_t got = 0;
    const std::size_t r0 = vc::dlmalloc_size(b);
    // Two granules more than the block holds: less than a chunk would remain.
    vc::command_result r = vc::dlmalloc_allocation_command(vc::expand_bwd, 8, r0 + 32, r0 + 32, &got, b);
    EXPECT_EQ(r.second, 1);
    EXPECT_EQ(addr(r.first), addr(b) - front_chunk);
    EXPECT_EQ(got, r0 + front_chunk);
    EXPECT_TRUE(heap_ok());
    vc::dlmalloc_free(r.first);
    // Neither growth possible: preceding chunk in use.
    const std::vector<void*> xy = neighbours({100, 100});
    ASSERT_EQ(xy.size(), 2u);
    void *x = xy[0], *y = xy[1];
    // The chunk in front of y is x, which is live, and the forward bit is not set, so there is
    // nowhere to grow.
    r = vc::dlmalloc_allocation_command(vc::expand_bwd, 1, 1000, 1000, &got, y);
    EXPECT_EQ(r.first, nullptr);
    EXPECT_EQ(r.second, 0);
    vc::dlmalloc_free(x);
    vc::dlmalloc_free(y);
    vc::dlmalloc_free(after);
    vc::dlmalloc_free(guard);
}

// A target that no whole number of objects can reach with the block start
// kept aligned fails instead of leaving a misaligned header.
TEST_F(heap_test, backward_expansion_that_cannot_stay_aligned_fails) {
    const std::size_t sizes[] = {24, 40, 12, 6, 48};
    for (std::size_t s : sizes) {
        SCOPED_TRACE("object size " + std::to_string(s));
        const std::vector<void*> v = neighbours({64, 4000, 100, 64});
        ASSERT_EQ(v.size(), 4u);
        void *guard = v[0], *front = v[1], *b = v[2], *after = v[3];
        vc::dlmalloc_free(front);
        const std::size_t r0 = vc::dlmalloc_size(b);
        // t - floor_s(R) is odd: no multiple of s added to it is aligned.
        std::size_t t = r0 / s * s + 5 * s + 1;
        std::size_t got = 0;
        vc::command_result r = vc::dlmalloc_allocation_command(vc::expand_bwd, s, t, t, &got, b);
        EXPECT_EQ(r.first, nullptr);
        EXPECT_EQ(r.second, 0);
        // The refusal must leave the block as it was, since the second attempt below starts from
        // the same state.
        EXPECT_EQ(vc::dlmalloc_size(b), r0);
        EXPECT_TRUE(heap_ok());
        // The same growth by whole objects works.
        t = r0 / s * s + 5 * s;
        r = vc::dlmalloc_allocation_command(vc::expand_bwd, s, t, t, &got, b);
        ASSERT_NE(r.first, nullptr);
        EXPECT_EQ(addr(r.first) % heap_alignment, 0u);
        EXPECT_EQ((addr(b) - addr(r.first)) % s, 0u);
        vc::dlmalloc_free(r.first);
        vc::dlmalloc_free(after);
        vc::dlmalloc_free(guard);
    }
}

TEST_F(heap_test, command_order_growth_then_new_block_then_backward_to_the_limit) {
    // Forward growth that reaches the limit wins over a new block.
    const std::vector<void*> abc = neighbours({100, 200, 100});
    ASSERT_EQ(abc.size(), 3u);
    void *a = abc[0], *b = abc[1], *c = abc[2];
    vc::dlmalloc_free(b);
    std::size_t got = 0;
    // The joined chunks have 112 + 208 = 320 bytes, of which 312 are usable. That is below the
    // preferred 5000 but above the limit 150, so growing in place is enough and no new block is
    // made.
    vc::command_result r = vc::dlmalloc_allocation_command(vc::allocate_new | vc::expand_fwd, 1, 150, 5000, &got, a);
    EXPECT_EQ(r.first, a);
    EXPECT_EQ(r.second, 1);
    EXPECT_EQ(got, heap_chunk_size(100) + heap_chunk_size(200) - heap_chunk_overhead);
    EXPECT_TRUE(heap_ok());
    vc::dlmalloc_free(a);
    vc::dlmalloc_free(c);
    // Backward: the free chunk in front holds the limit but not the
    // preferred size, so a new block of the preferred size comes first ...
    const std::vector<void*> v = neighbours({64, 500, 100, 64});
    ASSERT_EQ(v.size(), 4u);
    void *guard = v[0], *front = v[1], *d = v[2], *after = v[3];
    vc::dlmalloc_free(front);
    const std::size_t r0 = vc::dlmalloc_size(d);
    r = vc::dlmalloc_allocation_command(vc::allocate_new | vc::expand_bwd, 1, r0 + 200, r0 + 5000, &got, d);
    ASSERT_NE(r.first, nullptr);
    EXPECT_NE(r.first, d);
    EXPECT_EQ(r.second, 0);
    EXPECT_GE(got, r0 + 5000);
    // The new block is freed at once, since d is still live and unchanged: a command that answers
    // with a new block leaves copying and freeing the old one to the caller.
    vc::dlmalloc_free(r.first);
    // ... and without one, backward growth to the limit.
    r = vc::dlmalloc_allocation_command(vc::expand_bwd, 1, r0 + 200, r0 + 5000, &got, d);
    ASSERT_NE(r.first, nullptr);
    EXPECT_LT(addr(r.first), addr(d));
    EXPECT_EQ(r.second, 1);
    EXPECT_GE(got, r0 + 200);
    EXPECT_LT(got, r0 + 5000);
    EXPECT_TRUE(heap_ok());
    vc::dlmalloc_free(r.first);
    vc::dlmalloc_free(after);
    vc::dlmalloc_free(guard);
}

TEST_F(heap_test, shrink_reports_without_commit_and_frees_with_it) {
    void* p = vc::dlmalloc_malloc(1000);
    ASSERT_NE(p, nullptr);
    fill(p, 1000, 5);
    const std::size_t full = vc::dlmalloc_chunksize(p);
    std::size_t got = 0;
    // The arguments are the minimum to keep, the maximum, the received size and the commit flag.
    // With commit 0 the call only reports what would remain, so the chunk size afterwards must
    // still be the full one.
    ASSERT_EQ(vc::dlmalloc_shrink(p, 100, 1000, &got, 0), 1);
    EXPECT_EQ(got, heap_chunk_size(100) - heap_chunk_overhead);
    EXPECT_EQ(vc::dlmalloc_chunksize(p), full);
    const std::size_t in_use = vc::dlmalloc_in_use_memory();
    ASSERT_EQ(vc::dlmalloc_shrink(p, 100, 1000, &got, 1), 1);
    EXPECT_EQ(got, heap_chunk_size(100) - heap_chunk_overhead);
    EXPECT_EQ(vc::dlmalloc_size(p), got);
    // On a 64-bit build the chunk goes from 1008 to 112 bytes, so 896 leave the figure in use.
    EXPECT_EQ(vc::dlmalloc_in_use_memory(), in_use - (full - heap_chunk_size(100)));
    EXPECT_TRUE(holds(p, 100, 5));
    EXPECT_TRUE(heap_ok());
    // The freed tail serves the next request of its size.
    void* tail = vc::dlmalloc_malloc(full - heap_chunk_size(100) - heap_chunk_overhead);
    EXPECT_EQ(addr(tail), addr(p) + heap_chunk_size(100));
    vc::dlmalloc_free(tail);
    // Too little to split off, a minimum above the maximum, oversized values.
    const struct {
        std::size_t min, max;
        int err;
    } fails[] = {
        {got - heap_alignment, got, 0}, {200, 100, 0}, {dl::heap_max_request, SIZE_MAX, ENOMEM}, {5000, 6000, 0}};
    for (const auto& f : fails) {
        SCOPED_TRACE(f.min);
        errno = 0;
        std::size_t r = 0;
        EXPECT_EQ(vc::dlmalloc_shrink(p, f.min, f.max, &r, 1), 0);
        EXPECT_EQ(errno, f.err);
        EXPECT_EQ(vc::dlmalloc_size(p), got);
    }
    // The command form: bit 8 commits, bit 64 only reports.
    void* q = vc::dlmalloc_malloc(2000);
    // For shrinking, the two sizes swap roles: the larger one, 2000, is the limit and the smaller
    // one, 500, is the size to come down to. On a 64-bit build that leaves 504 usable.
    vc::command_result r = vc::dlmalloc_allocation_command(vc::try_shrink_in_place, 1, 2000, 500, &got, q);
    EXPECT_EQ(r.first, q);
    EXPECT_EQ(got, heap_chunk_size(500) - heap_chunk_overhead);
    EXPECT_EQ(vc::dlmalloc_size(q), heap_chunk_size(2000) - heap_chunk_overhead);
    r = vc::dlmalloc_allocation_command(vc::shrink_in_place, 1, 2000, 500, &got, q);
    EXPECT_EQ(r.first, q);
    EXPECT_EQ(vc::dlmalloc_size(q), got);
    vc::dlmalloc_free(q);
    vc::dlmalloc_free(p);
}

TEST_F(heap_test, shrinking_a_mapped_block_reports_its_usable_size) {
    const std::size_t big = 4 << 20;
    void* p = vc::dlmalloc_malloc(big);
    ASSERT_NE(p, nullptr);
    // Confirms that the block is a mapping of its own; the rest of the test concerns the page-wise
    // path and would mean nothing for a block inside a segment.
    ASSERT_EQ(vc::dlmalloc_chunksize(p) - vc::dlmalloc_size(p), heap_mapped_overhead);
    fill(p, 4096, 9);
    const std::size_t foot = vc::dlmalloc_footprint();
    std::size_t got = 0;
    // A mapping is cut at a page border, so the result may exceed the 1 MiB asked for, but by less
    // than one page. With commit 0 neither the block nor the footprint changes.
    ASSERT_EQ(vc::dlmalloc_shrink(p, 1 << 20, big, &got, 0), 1);
    EXPECT_GE(got, std::size_t(1) << 20);
    EXPECT_LT(got, (std::size_t(1) << 20) + page());
    EXPECT_EQ(vc::dlmalloc_size(p), vc::dlmalloc_chunksize(p) - heap_mapped_overhead);
    EXPECT_EQ(vc::dlmalloc_footprint(), foot);
    // Kept to check that the dry run promised exactly what the committed call then delivers.
    const std::size_t promised = got;
    ASSERT_EQ(vc::dlmalloc_shrink(p, 1 << 20, big, &got, 1), 1);
    EXPECT_EQ(got, promised);
    EXPECT_EQ(vc::dlmalloc_size(p), got);
    // The pages cut off go back to the system, unlike the tail of an ordinary chunk, which stays
    // in the heap as free space.
    EXPECT_LT(vc::dlmalloc_footprint(), foot);
    EXPECT_TRUE(holds(p, 4096, 9));
    EXPECT_TRUE(heap_ok());
    // Within twice the granularity: not worth remapping.
    EXPECT_EQ(vc::dlmalloc_shrink(p, got - dl::heap_default_granularity, got, &got, 1), 0);
    // A maximum among the small sizes fails.
    EXPECT_EQ(vc::dlmalloc_shrink(p, 10, dl::heap_max_small_request, &got, 1), 0);
    vc::dlmalloc_free(p);
}

TEST_F(heap_test, mapped_blocks_grow_without_moving) {
    void* p = vc::dlmalloc_malloc(1 << 20);
    ASSERT_NE(p, nullptr);
    fill(p, 1 << 20, 2);
    std::size_t got = 0;
    // Shrinking by remapping always works in place.
    ASSERT_EQ(vc::dlmalloc_grow(p, 100000, 600000, &got), 1);
    EXPECT_GE(got, 600000u);
    EXPECT_LT(got, 600000u + page());
    EXPECT_TRUE(holds(p, 100000, 2));
    // Growing works when the pages after it are free; the block never moves.
    if (vc::dlmalloc_grow(p, 2 << 20, 2 << 20, &got)) {
        EXPECT_GE(got, std::size_t(2) << 20);
        std::memset(p, 1, got);
    }
    EXPECT_TRUE(heap_ok());
    vc::dlmalloc_free(p);
}

TEST_F(heap_test, memalign_aligns_and_guards_its_arithmetic) {
    std::vector<void*> blocks;
    // The list holds values that are no powers of two (17 and 100), and values below the natural
    // alignment (1 and 8), which must still give the natural one.
    const std::size_t aligns[] = {1, 8, 16, 17, 32, 64, 100, 128, 4096, 65536};
    const std::size_t sizes[] = {0, 1, 100, 5000, 300000};
    for (std::size_t a : aligns) {
        for (std::size_t n : sizes) {
            SCOPED_TRACE(std::to_string(a) + " / " + std::to_string(n));
            void* p = vc::dlmalloc_memalign(n, a);
            ASSERT_NE(p, nullptr);
            // Rounds the request up to the power of two the block must have: 17 becomes 32, 100
            // becomes 128, and 1 stays at the natural alignment.
            std::size_t want = heap_alignment;
            while (want < a)
                want <<= 1;
            EXPECT_EQ(addr(p) % want, 0u);
            EXPECT_GE(vc::dlmalloc_size(p), n);
            std::memset(p, 0x5a, vc::dlmalloc_size(p));
            blocks.push_back(p);
            ASSERT_TRUE(heap_ok());
        }
    }
    for (void* p : blocks)
        vc::dlmalloc_free(p);
    errno = 0;
    // Adding the alignment 4096 to this size would wrap to a small number, so the size has to be
    // tested before the sum is formed.
    EXPECT_EQ(vc::dlmalloc_memalign(SIZE_MAX - 100, 1 << 12), nullptr);
    EXPECT_EQ(errno, ENOMEM);
    // No power of two in the size type reaches SIZE_MAX, so rounding this alignment up by doubling
    // has no valid end and the call must refuse it.
    EXPECT_EQ(vc::dlmalloc_memalign(100, SIZE_MAX), nullptr);
}

TEST_F(heap_test, multialloc_nodes_layouts) {
    // The last member is the expected number of elements in each contiguous run. With a contiguous
    // value of 0 the heap picks the run length from its default run bytes, and an element of 5000
    // bytes then stands alone.
    struct row {
        std::size_t n, elem, contiguous, run;
    };
    const row rows[] = {
        {300, 24, vc::dlmalloc_all_contiguous, 300},
        {300, 24, 0, dl::heap_default_run_bytes / heap_chunk_size(24)},
        {50, 5000, 0, 1},
        {10, 100, 3, 3},
        {7, 1, 7, 7},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.n) + " x " + std::to_string(r.elem) + ", " + std::to_string(r.contiguous));
        vc::vantle_cont_memchain_impl chain;
        ASSERT_EQ(vc::dlmalloc_multialloc_nodes(r.n, r.elem, r.contiguous, &chain), 1);
        ASSERT_EQ(chain.count, r.n);
        const std::size_t k = heap_chunk_size(r.elem);
        std::size_t i = 0;
        std::uintptr_t prev = 0;
        for (vc::vantle_cont_memchain_node* n = chain.root.next_node_ptr; n; n = n->next_node_ptr, ++i) {
            EXPECT_GE(vc::dlmalloc_size(n), r.elem);
            EXPECT_EQ(addr(n) % heap_alignment, 0u);
            // Inside a run each element starts one chunk size after the one before. Where a new
            // run begins, no relation between the addresses is required.
            if (i % r.run != 0) {
                EXPECT_EQ(addr(n), prev + k) << "element " << i;
            }
            // The last element of a run is left out, because it may be larger when the block that
            // was cut up had a rest too small for a chunk.
            if (i % r.run != r.run - 1 && i + 1 != r.n) {
                EXPECT_EQ(vc::dlmalloc_chunksize(n), k) << "element " << i;
            }
            prev = addr(n);
            if (n->next_node_ptr == nullptr) {
                EXPECT_EQ(chain.last, n);
            }
        }
        EXPECT_EQ(i, r.n);
        ASSERT_TRUE(heap_ok());
        vc::dlmalloc_multidealloc(&chain);
        ASSERT_TRUE(heap_ok());
    }
    vc::vantle_cont_memchain_impl chain;
    // Zero elements is a success with an empty chain, whose last pointer refers to its own root.
    // An empty chain can therefore be appended to without a special case.
    EXPECT_EQ(vc::dlmalloc_multialloc_nodes(0, 16, 0, &chain), 1);
    EXPECT_EQ(chain.count, 0u);
    EXPECT_EQ(chain.last, &chain.root);
    // The refused cases are an element size of 0, a run longer than the whole batch (6 of 5), and
    // a run of 2 * 2^62 = 2^63 bytes, more than can be had.
    EXPECT_EQ(vc::dlmalloc_multialloc_nodes(5, 0, 0, &chain), 0);
    EXPECT_EQ(vc::dlmalloc_multialloc_nodes(5, 16, 6, &chain), 0);
    EXPECT_EQ(vc::dlmalloc_multialloc_nodes(2, std::size_t(1) << 62, vc::dlmalloc_all_contiguous, &chain), 0);
    EXPECT_EQ(chain.count, 0u);
}

TEST_F(heap_test, multialloc_arrays_layouts) {
    // The counts mix tiny, large and empty arrays. The array of 0 elements still gets a block of
    // its own, since its link node needs a place.
    const std::size_t counts[] = {1, 10, 0, 100, 3, 600, 2};
    const std::size_t n = sizeof counts / sizeof counts[0];
    struct row {
        std::size_t hint;
    };
    for (std::size_t hint : {std::size_t(0), vc::dlmalloc_all_contiguous, std::size_t(100), std::size_t(1)}) {
        SCOPED_TRACE(hint);
        vc::vantle_cont_memchain_impl chain;
        ASSERT_EQ(vc::dlmalloc_multialloc_arrays(n, counts, 8, hint, &chain), 1);
        ASSERT_EQ(chain.count, n);
        std::size_t i = 0;
        // Starts at 0, which is no block's address, so the first block opens the first run. After
        // that a block that does not begin where the last one ended opens another.
        std::uintptr_t run_end = 0;
        std::size_t runs = 0;
        for (vc::vantle_cont_memchain_node* p = chain.root.next_node_ptr; p; p = p->next_node_ptr, ++i) {
            EXPECT_GE(vc::dlmalloc_size(p), counts[i] * 8);
            if (addr(p) != run_end)
                ++runs;
            if (i + 1 < n) {
                EXPECT_GE(vc::dlmalloc_chunksize(p), heap_chunk_size(counts[i] * 8));
            }
            run_end = addr(p) + vc::dlmalloc_chunksize(p);
            // The first pointer-sized bytes hold the link to the next block, which the loop and
            // the later multidealloc still need. The rest of the usable size is overwritten, and
            // the walk then shows that no records were hit.
            std::memset(reinterpret_cast<char*>(p) + sizeof(void*), 0x33, vc::dlmalloc_size(p) - sizeof(void*));
        }
        if (hint == vc::dlmalloc_all_contiguous) {
            EXPECT_EQ(runs, 1u);
        }
        ASSERT_TRUE(heap_ok());
        vc::dlmalloc_multidealloc(&chain);
    }
    vc::vantle_cont_memchain_impl chain;
    EXPECT_EQ(vc::dlmalloc_multialloc_arrays(n, counts, 0, 0, &chain), 0);
    // SIZE_MAX / 4 elements of 8 bytes overflow the size type. The first array is valid, so the
    // product must be checked for each entry and not just for the first; the same holds for the
    // hint in the next call.
    const std::size_t too_many[] = {1, SIZE_MAX / 4};
    EXPECT_EQ(vc::dlmalloc_multialloc_arrays(2, too_many, 8, 0, &chain), 0);
    EXPECT_EQ(vc::dlmalloc_multialloc_arrays(1, counts, 8, SIZE_MAX / 4, &chain), 0);
    EXPECT_EQ(chain.count, 0u);
    EXPECT_EQ(chain.last, &chain.root);
}

// A failed batch frees what it added and leaves the chain as it was, so the
// caller's later multidealloc frees only its own blocks.
TEST_F(heap_test, failed_multialloc_restores_the_chain) {
    vc::vantle_cont_memchain_impl chain;
    // The chain starts with five live nodes, so the failing calls below append to it and must undo
    // just their own part.
    ASSERT_EQ(vc::dlmalloc_multialloc_nodes(5, 40, 0, &chain), 1);
    vc::vantle_cont_memchain_node* last = chain.last;
    const std::size_t in_use = vc::dlmalloc_in_use_memory();
    const std::size_t huge = std::size_t(1) << 46;  // more than the address space holds
    // The first two arrays can be served and the third cannot, so the failure comes when there may
    // already be blocks to give back.
    const std::size_t counts[] = {10, 10, huge};
    EXPECT_EQ(vc::dlmalloc_multialloc_arrays(3, counts, 1, 0, &chain), 0);
    EXPECT_EQ(chain.count, 5u);
    EXPECT_EQ(chain.last, last);
    // The old last node must end the chain again. A link left pointing at a freed block would make
    // multidealloc free that block a second time.
    EXPECT_EQ(last->next_node_ptr, nullptr);
    EXPECT_EQ(vc::dlmalloc_in_use_memory(), in_use);
    EXPECT_TRUE(heap_ok());
    // A run length of 1 gives each element a block of its own, the other path on which a batch can
    // fail part way.
    EXPECT_EQ(vc::dlmalloc_multialloc_nodes(4, huge / 2, 1, &chain), 0);
    EXPECT_EQ(chain.count, 5u);
    EXPECT_EQ(chain.last, last);
    EXPECT_EQ(vc::dlmalloc_in_use_memory(), in_use);
    vc::dlmalloc_multidealloc(&chain);
    EXPECT_TRUE(heap_ok());
}

TEST_F(heap_test, mallopt_values) {
    const std::size_t pg = page();
    struct row {
        int param;
        long value;
        int result;
    };
    // The granularity must be a power of two of at least one page, so 3 pages, half a page, 0 and
    // a negative value are refused. The two thresholds accept 0 and -1 as well, and unknown
    // parameter numbers return 0.
    const row rows[] = {
        {vc::dlmalloc_granularity_param, static_cast<long>(3 * pg), 0},
        {vc::dlmalloc_granularity_param, static_cast<long>(pg / 2), 0},
        {vc::dlmalloc_granularity_param, static_cast<long>(32 * pg), 1},
        {vc::dlmalloc_granularity_param, 0, 0},
        {vc::dlmalloc_granularity_param, -static_cast<long>(pg), 0},
        {vc::dlmalloc_granularity_param, static_cast<long>(pg), 1},
        {vc::dlmalloc_trim_threshold_param, 12345, 1},
        {vc::dlmalloc_trim_threshold_param, -1, 1},
        {vc::dlmalloc_mmap_threshold_param, 0, 1},
        {vc::dlmalloc_mmap_threshold_param, -1, 1},
        {0, 1, 0},
        {-4, 1, 0},
        {1, 1, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.param) + " = " + std::to_string(r.value));
        EXPECT_EQ(vc::dlmalloc_mallopt(r.param, static_cast<int>(r.value)), r.result);
    }
    // Mapping threshold "never": a big block comes from a segment.
    void* p = vc::dlmalloc_malloc(1 << 20);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(vc::dlmalloc_chunksize(p) - vc::dlmalloc_size(p), heap_chunk_overhead);
    vc::dlmalloc_free(p);
    default_parameters();
    // Gives back the space the first block left behind, so the second request does not start from
    // a large free chunk.
    vc::dlmalloc_trim(0);
    p = vc::dlmalloc_malloc(1 << 20);
    EXPECT_EQ(vc::dlmalloc_chunksize(p) - vc::dlmalloc_size(p), heap_mapped_overhead);
    vc::dlmalloc_free(p);
}

TEST_F(heap_test, trimming_gives_back_the_top) {
    vc::dlmalloc_mallopt(vc::dlmalloc_trim_threshold_param, -1);  // trim only when asked
    std::vector<void*> blocks;
    for (int i = 0; i < 40; ++i)
        blocks.push_back(vc::dlmalloc_malloc(100000));
    const std::size_t peak = vc::dlmalloc_footprint();
    // Freed last to first, so that the free space grows as one piece next to top, and top is what
    // trimming can return.
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
        vc::dlmalloc_free(*it);
    EXPECT_TRUE(heap_ok());
    const std::size_t before = vc::dlmalloc_footprint();
    EXPECT_EQ(vc::dlmalloc_trim(0), 1);
    EXPECT_LT(vc::dlmalloc_footprint(), before);
    EXPECT_LT(vc::dlmalloc_footprint(), peak);
    // A second trim finds nothing more to give back and says so with 0, while the first one
    // returned 1.
    EXPECT_EQ(vc::dlmalloc_trim(0), 0);
    EXPECT_TRUE(heap_ok());
    vc::malloc_stats_result s = vc::dlmalloc_malloc_stats();
    // The peak is kept when memory goes back, so it covers the 40 blocks although the current
    // figure has fallen.
    EXPECT_GE(s.peak_system_bytes, peak);
    EXPECT_EQ(s.system_bytes, vc::dlmalloc_footprint());
    // The default threshold trims on free.
    default_parameters();
    blocks.clear();
    for (int i = 0; i < 40; ++i)
        blocks.push_back(vc::dlmalloc_malloc(100000));
    const std::size_t high = vc::dlmalloc_footprint();
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
        vc::dlmalloc_free(*it);
    // The 40 blocks come to about 4 MB. Without any call to trim, at least two granules of it must
    // have gone back during the frees.
    EXPECT_LE(vc::dlmalloc_footprint(), high - 2 * dl::heap_default_granularity);
}

// Like heap_ok, but hands the walker's counters to the caller. It uses a non-fatal check, since a
// fatal one cannot be used in a function that returns a value.
dl::dlmalloc_check_result walk() {
    dl::dlmalloc_check_result r;
    EXPECT_TRUE(dl::dlmalloc_check(&r)) << r.message;
    return r;
}

// The length of the mapping expected for n bytes: the mapped padding is added and the sum is
// rounded up to whole pages. Callers add the chunk overhead to n themselves.
std::size_t mapping_of(std::size_t n) {
    return (n + dl::heap_mapped_pad + page() - 1) / page() * page();
}

// A freed separate mapping is kept (still in the footprint, not in use),
// handed out again for a block that fits, and given back by trimming.
TEST_F(heap_test, freed_mappings_are_kept_reused_and_trimmed) {
    const std::size_t n = 600000;
    // The expected mapping length, computed separately from the heap so that the cached bytes
    // reported by the walker can be compared with it.
    const std::size_t len = mapping_of(n + heap_chunk_overhead);
    const vc::malloc_stats_result before = vc::dlmalloc_malloc_stats();
    void* p = vc::dlmalloc_malloc(n);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(vc::dlmalloc_chunksize(p) - vc::dlmalloc_size(p), heap_mapped_overhead);
    // Taken while the block is live. Since a freed mapping is kept, the footprint must still be
    // this value after the free.
    const std::size_t foot = vc::dlmalloc_footprint();
    fill(p, n, 4);
    vc::dlmalloc_free(p);
    dl::dlmalloc_check_result r = walk();
    EXPECT_EQ(r.cached_mappings, 1u);
    EXPECT_EQ(r.cached_bytes, len);
    EXPECT_EQ(r.mapped_chunks, 0u);
    EXPECT_EQ(vc::dlmalloc_footprint(), foot);
    EXPECT_EQ(vc::dlmalloc_in_use_memory(), base_in_use_);
    // Kept space counts as free in the statistics.
    EXPECT_EQ(vc::dlmalloc_malloc_stats().in_use_bytes, before.in_use_bytes);

    // The same size, and anything up to twice smaller, gets it back as it is.
    const std::size_t sizes[] = {n, n - 4096, n / 2 + 4096};
    for (std::size_t k : sizes) {
        SCOPED_TRACE(k);
        void* q = vc::dlmalloc_malloc(k);
        ASSERT_EQ(q, p);
        EXPECT_EQ(vc::dlmalloc_chunksize(q), len - dl::heap_fence);
        EXPECT_EQ(vc::dlmalloc_footprint(), foot);
        // While a kept mapping is in use it leaves the cache, so the counter drops to 0 and its
        // chunk counts as in use again.
        EXPECT_EQ(walk().cached_mappings, 0u);
        EXPECT_EQ(vc::dlmalloc_in_use_memory(), base_in_use_ + vc::dlmalloc_chunksize(q));
        std::memset(q, 5, vc::dlmalloc_size(q));
        vc::dlmalloc_free(q);
    }
    // A much smaller one is cut down to its own mapping in place.
    const std::size_t small = dl::heap_default_mmap_threshold;
    // Makes sure the case below is the intended one: the mapping needed is less than half of the
    // kept one, so it would waste too much to hand it out whole.
    ASSERT_LT(mapping_of(small + heap_chunk_overhead) * 2, len);
    {
        void* q = vc::dlmalloc_malloc(small);
        EXPECT_EQ(q, p);
        EXPECT_EQ(vc::dlmalloc_chunksize(q), mapping_of(small + heap_chunk_overhead) - dl::heap_fence);
        // The part cut off is unmapped at once, so the footprint falls by the difference of the
        // two lengths.
        EXPECT_EQ(vc::dlmalloc_footprint(), foot - len + mapping_of(small + heap_chunk_overhead));
        vc::dlmalloc_free(q);
    }
    // A bigger one needs a new mapping; the kept one stays.
    void* big = vc::dlmalloc_malloc(2 * n);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(walk().cached_mappings, 1u);
    vc::dlmalloc_free(big);
    EXPECT_EQ(walk().cached_mappings, 2u);

    const std::size_t kept = vc::dlmalloc_footprint();
    EXPECT_EQ(vc::dlmalloc_trim(0), 1);
    r = walk();
    EXPECT_EQ(r.cached_mappings, 0u);
    EXPECT_EQ(r.cached_bytes, 0u);
    EXPECT_LE(vc::dlmalloc_footprint(), kept - r.cached_bytes - len);
    EXPECT_EQ(vc::dlmalloc_trim(0), 0);
}

// What is kept stays within the slots and the budget set by the trim
// threshold; a mapping above the threshold, or any with threshold 0, goes
// back at once.
TEST_F(heap_test, kept_mappings_stay_within_their_budget) {
    struct row {
        int trim_threshold;
        std::size_t block;
        std::size_t blocks;
    };
    // The rows press on different limits: the byte budget with many middling blocks, the number of
    // slots with three times as many blocks as there are, single blocks of 3 MiB, and a threshold
    // of 0.
    const row rows[] = {
        {1 << 20, 600000, 12},
        {static_cast<int>(dl::heap_default_trim_threshold), 300000, 3 * dl::heap_mapping_cache_slots},
        {static_cast<int>(dl::heap_default_trim_threshold), 3 << 20, 3},
        {0, 300000, 4},
    };
    for (const row& w : rows) {
        SCOPED_TRACE(w.trim_threshold);
        SCOPED_TRACE(w.block);
        vc::dlmalloc_mallopt(vc::dlmalloc_trim_threshold_param, w.trim_threshold);
        std::vector<void*> blocks;
        for (std::size_t i = 0; i < w.blocks; ++i) {
            // Each block is a page longer than the last, so the mappings have different lengths
            // and a mistake in the byte count cannot cancel out.
            blocks.push_back(vc::dlmalloc_malloc(w.block + i * page()));
            ASSERT_NE(blocks.back(), nullptr);
        }
        const std::size_t foot = vc::dlmalloc_footprint();
        std::size_t freed = 0;
        for (void* b : blocks) {
            // The chunk size plus the fence is the full mapping length. It is read before the
            // free, when the block is still valid.
            freed += vc::dlmalloc_chunksize(b) + dl::heap_fence;
            vc::dlmalloc_free(b);
            const dl::dlmalloc_check_result r = walk();
            const std::size_t threshold = static_cast<std::size_t>(w.trim_threshold);
            EXPECT_LE(r.cached_mappings, dl::heap_mapping_cache_slots);
            EXPECT_LE(r.cached_bytes, threshold * dl::heap_mapping_cache_factor);
            if (w.block + heap_chunk_overhead > threshold) {
                EXPECT_EQ(r.cached_mappings, 0u);
            }
            // Of what has been freed so far, just the cached bytes may still be in the footprint;
            // anything refused or pushed out of the cache must have gone back to the system.
            EXPECT_EQ(vc::dlmalloc_footprint(), foot - freed + r.cached_bytes);
        }
        vc::dlmalloc_trim(0);
        EXPECT_EQ(walk().cached_mappings, 0u);
    }
}

// A new segment is sized from the heap so far: many blocks of just under a
// granule do not each take a segment of their own.
TEST_F(heap_test, segments_grow_with_the_heap) {
    // Automatic trimming is off, so the footprint after the frees still contains the segments and
    // the explicit trim below is what returns them.
    vc::dlmalloc_mallopt(vc::dlmalloc_trim_threshold_param, -1);
    const std::size_t before = walk().segments;
    std::vector<void*> blocks;
    // Just under one granule each, so two such blocks cannot share a segment of a single granule.
    // With segments of fixed size the 100 blocks would need about 100, while fewer than 40 are
    // allowed.
    const std::size_t n = dl::heap_default_granularity - 4 * dl::heap_segment_reserve;
    for (int i = 0; i < 100; ++i)
        blocks.push_back(vc::dlmalloc_malloc(n));
    const dl::dlmalloc_check_result r = walk();
    EXPECT_LT(r.segments - before, 40u);
    for (void* b : blocks)
        vc::dlmalloc_free(b);
    const std::size_t high = vc::dlmalloc_footprint();
    EXPECT_EQ(vc::dlmalloc_trim(0), 1);
    EXPECT_LE(vc::dlmalloc_footprint(), high - 90 * n);
}

TEST_F(heap_test, statistics_agree_with_the_walk) {
    std::vector<void*> blocks;
    for (int i = 0; i < 400; ++i)
        blocks.push_back(vc::dlmalloc_malloc(static_cast<std::size_t>(i % 50) * 7));
    // Every other block is freed, which leaves live blocks between the free ones and so many
    // separate free chunks to count.
    for (std::size_t i = 0; i < blocks.size(); i += 2)
        vc::dlmalloc_free(blocks[i]);
    dl::dlmalloc_check_result r;
    ASSERT_TRUE(dl::dlmalloc_check(&r)) << r.message;
    vc::malloc_stats_result s = vc::dlmalloc_malloc_stats();
    EXPECT_EQ(s.system_bytes, vc::dlmalloc_footprint());
    EXPECT_GE(s.peak_system_bytes, s.system_bytes);
    EXPECT_LE(s.in_use_bytes, s.system_bytes);
    // The baseline is taken off because bytes in use before the test may be counted differently by
    // the two figures.
    EXPECT_GE(s.in_use_bytes, vc::dlmalloc_in_use_memory() - base_in_use_);
    // Each free chunk counts a reserve against the allocated figure, which
    // stays at 0 rather than wrapping.
    const std::size_t allocated = vc::dlmalloc_allocated_memory();
    EXPECT_LE(allocated, s.in_use_bytes);
    EXPECT_LE(allocated, s.system_bytes);
    for (std::size_t i = 1; i < blocks.size(); i += 2)
        vc::dlmalloc_free(blocks[i]);
    // Many smallest free chunks: their reserves exceed what is in use, and
    // the figure stays at 0 instead of wrapping.
    blocks.clear();
    // Zero-byte requests take the smallest chunk. Freeing every second one leaves up to 2000 free
    // chunks that cannot merge, whose reserves together outweigh the live ones.
    for (int i = 0; i < 4000; ++i)
        blocks.push_back(vc::dlmalloc_malloc(0));
    for (std::size_t i = 0; i < blocks.size(); i += 2)
        vc::dlmalloc_free(blocks[i]);
    // A figure that wrapped below zero would be close to the top of the size range and so far
    // above the footprint.
    EXPECT_LE(vc::dlmalloc_allocated_memory(), vc::dlmalloc_footprint());
    for (std::size_t i = 1; i < blocks.size(); i += 2)
        vc::dlmalloc_free(blocks[i]);
}

TEST_F(heap_test, locks) {
    void* w = vc::dlmalloc_sync_create();
    ASSERT_NE(w, nullptr);
    // The lock is one word that is 0 when free and 1 when held by a single owner, and the test
    // reads it directly.
    EXPECT_EQ(*static_cast<unsigned int*>(w), 0u);
    EXPECT_EQ(vc::dlmalloc_sync_lock(w), 1);
    EXPECT_EQ(*static_cast<unsigned int*>(w), 1u);
    vc::dlmalloc_sync_unlock(w);
    EXPECT_EQ(*static_cast<unsigned int*>(w), 0u);
    // The counter is a plain long, not an atomic. Without mutual exclusion some of the 4 * 2000
    // increments could be lost and the sum would fall short of 8000.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                vc::dlmalloc_sync_lock(w);
                ++counter;
                vc::dlmalloc_sync_unlock(w);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 8000);
    vc::dlmalloc_sync_destroy(w);
    vc::dlmalloc_sync_destroy(nullptr);
    EXPECT_EQ(vc::dlmalloc_global_sync_lock(), 1);
    vc::dlmalloc_global_sync_unlock();
}

TEST_F(heap_test, threads_share_the_heap) {
    std::vector<std::thread> threads;
    // One slot per thread, so no two threads write the same element. The slots are read after all
    // threads have been joined.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &failures] {
            // Each thread has its own generator with a fixed seed, so its choices repeat from run
            // to run, although the interleaving does not.
            std::mt19937 rng(static_cast<unsigned>(t) + 11);
            std::vector<std::pair<void*, std::size_t>> live;
            for (int i = 0; i < 3000; ++i) {
                // Of eight values four allocate, two free, one makes and frees a batch, and one
                // grows a block. Allocation also steps in when nothing is live, so the later
                // branches can take the remainder by the list size.
                const unsigned op = rng() % 8;
                if (op < 4 || live.empty()) {
                    // About one request in eight may reach 300000 bytes, which brings in the
                    // mapped blocks; the others stay below 512.
                    const std::size_t n = rng() % 8 == 0 ? rng() % 300000 : rng() % 512;
                    void* p = vc::dlmalloc_malloc(n);
                    if (!p) {
                        ++failures[t];
                        continue;
                    }
                    // The size serves as the seed, so a pair of address and size is enough to
                    // check the block later.
                    fill(p, n, static_cast<unsigned>(n));
                    live.emplace_back(p, n);
                } else if (op < 6) {
                    const std::size_t k = rng() % live.size();
                    if (!holds(live[k].first, live[k].second, static_cast<unsigned>(live[k].second)))
                        ++failures[t];
                    vc::dlmalloc_free(live[k].first);
                    // The last entry takes the place of the freed one, which avoids shifting the
                    // list; its order has no meaning.
                    live[k] = live.back();
                    live.pop_back();
                } else if (op == 6) {
                    vc::vantle_cont_memchain_impl chain;
                    if (vc::dlmalloc_multialloc_nodes(rng() % 40, 1 + rng() % 100, 0, &chain))
                        vc::dlmalloc_multidealloc(&chain);
                } else {
                    const std::size_t k = rng() % live.size();
                    std::size_t got = 0;
                    const std::size_t want = live[k].second + rng() % 200;
                    if (vc::dlmalloc_grow(live[k].first, want, want * 2, &got)) {
                        // The old bytes are checked at their old length first. Then the larger
                        // size is filled with its own seed, because the recorded size also stands
                        // for the pattern.
                        if (!holds(live[k].first, live[k].second, static_cast<unsigned>(live[k].second)))
                            ++failures[t];
                        fill(live[k].first, want, static_cast<unsigned>(want));
                        live[k].second = want;
                    }
                }
            }
            for (auto& b : live) {
                if (!holds(b.first, b.second, static_cast<unsigned>(b.second)))
                    ++failures[t];
                vc::dlmalloc_free(b.first);
            }
        });
    for (auto& t : threads)
        t.join();
    for (int f : failures) {
        EXPECT_EQ(f, 0);
    }
}

// Random sequences against a shadow of every live block; the walker runs
// after each step.
class shadow_heap {
public:
    // A fixed seed makes the whole sequence repeatable, so the step number in a failure message
    // leads back to the same operation.
    explicit shadow_heap(unsigned seed) : rng_(seed) {}

    // A fatal assertion inside step returns from that function alone, so the loop asks for a fatal
    // failure itself and stops. After the last step all blocks are checked and freed, which the
    // fixture's closing check relies on.
    void run(int steps) {
        for (int i = 0; i < steps && !::testing::Test::HasFatalFailure(); ++i) {
            step();
            dl::dlmalloc_check_result r;
            ASSERT_TRUE(dl::dlmalloc_check(&r)) << "step " << i << ": " << r.message;
            // The heap counts whole chunks, overhead included, so the sum is formed from chunk
            // sizes and not from the requested sizes.
            ASSERT_EQ(vc::dlmalloc_in_use_memory(), base_ + chunk_total()) << "step " << i;
        }
        for (auto& b : live_) {
            EXPECT_TRUE(holds(b.first, b.second.size, b.second.seed));
            vc::dlmalloc_free(b.first);
        }
        live_.clear();
    }

    // Bytes in use before this object allocated anything. The initialiser runs at construction, so
    // the object must be made after any other blocks that are to stay live.
    std::size_t base_ = vc::dlmalloc_in_use_memory();

private:
    // Requested size and pattern seed of a live block. The address is the key of the map, and the
    // size may be smaller than what the heap gave.
    struct block {
        std::size_t size;
        unsigned seed;
    };

    std::size_t chunk_total() const {
        std::size_t t = 0;
        for (auto& b : live_)
            t += vc::dlmalloc_chunksize(b.first);
        return t;
    }

    // Out of 100 draws about 70 are under 300 bytes, 23 under 5000, 6 under 200000 and 1 under
    // 1500000. Small blocks fill the bins, while the rare large ones reach the mapping path.
    std::size_t random_size() {
        const unsigned k = rng_() % 100;
        if (k < 70)
            return rng_() % 300;
        if (k < 93)
            return rng_() % 5000;
        if (k < 99)
            return rng_() % 200000;
        return rng_() % 1500000;
    }

    // Takes over a block: checks it against its neighbours in address order and then overwrites it
    // with a new pattern. Callers must verify old contents first, and must remove an old entry for
    // the same block, which would count as an overlap.
    void add(void* p, std::size_t n) {
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(addr(p) % heap_alignment, 0u);
        ASSERT_GE(vc::dlmalloc_size(p), n);
        // Finds the first recorded block at or above p. An entry at p itself also fails the test
        // below, since the end of the new block lies beyond its start.
        auto it = live_.lower_bound(static_cast<char*>(p));
        if (it != live_.end()) {
            ASSERT_LE(addr(p) + vc::dlmalloc_size(p), addr(it->first)) << "overlaps the next block";
        }
        if (it != live_.begin()) {
            --it;
            ASSERT_LE(addr(it->first) + vc::dlmalloc_size(it->first), addr(p)) << "overlaps the previous block";
        }
        const unsigned seed = static_cast<unsigned>(rng_());
        fill(p, n, seed);
        live_[static_cast<char*>(p)] = block{n, seed};
    }

    // Must not be called with an empty map, as the remainder would divide by zero. The map is
    // ordered by address, so the pick follows the layout of the heap.
    std::map<char*, block>::iterator pick() {
        auto it = live_.begin();
        std::advance(it, static_cast<long>(rng_() % live_.size()));
        return it;
    }

    void step() {
        // Twenty values choose the operation: 0 to 5 allocate, 6 to 9 free one block, 10 to 16
        // cover growth, shrinking, commands, alignment and batches, and 17 to 19 free several at
        // once. With fewer than three live blocks it allocates, so the other branches have
        // something to pick.
        const unsigned op = rng_() % 20;
        if (op < 6 || live_.size() < 3) {
            const std::size_t n = random_size();
            add(vc::dlmalloc_malloc(n), n);
            return;
        }
        if (op < 10) {
            auto it = pick();
            ASSERT_TRUE(holds(it->first, it->second.size, it->second.seed));
            vc::dlmalloc_free(it->first);
            live_.erase(it);
            return;
        }
        if (op == 10) {  // forward growth
            auto it = pick();
            const std::size_t want = it->second.size + rng_() % 3000;
            std::size_t got = 0;
            if (vc::dlmalloc_grow(it->first, want, want + rng_() % 3000, &got)) {
                ASSERT_GE(got, want);
                ASSERT_EQ(got, vc::dlmalloc_size(it->first));
                ASSERT_TRUE(holds(it->first, it->second.size, it->second.seed));
                char* p = it->first;
                // The entry goes before add runs, since the grown block would otherwise overlap
                // its own old record.
                live_.erase(it);
                add(p, want);
            }
            return;
        }
        if (op == 11) {  // shrink, with or without commit
            auto it = pick();
            const std::size_t before = vc::dlmalloc_size(it->first);
            const std::size_t want = it->second.size / 2;
            const int commit = static_cast<int>(rng_() % 2);
            std::size_t got = 0;
            if (vc::dlmalloc_shrink(it->first, want, it->second.size, &got, commit)) {
                ASSERT_GE(got, want);
                if (commit) {
                    ASSERT_EQ(got, vc::dlmalloc_size(it->first));
                    // Bytes beyond the new usable size are gone, so the record is cut to what is
                    // left. A 300-byte block reduced to at least 150 ends with 152 usable on a
                    // 64-bit build, and 152 is recorded.
                    it->second.size = std::min(it->second.size, got);
                } else {
                    ASSERT_EQ(before, vc::dlmalloc_size(it->first));
                }
            }
            ASSERT_TRUE(holds(it->first, it->second.size, it->second.seed));
            return;
        }
        if (op == 12 || op == 13) {  // command with both directions
            auto it = pick();
            static const std::size_t objs[] = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 40, 7};
            const std::size_t s = objs[rng_() % (sizeof objs / sizeof objs[0])];
            const std::size_t cur = it->second.size;
            // Rounds up past the present size to a whole number of objects: 100 bytes and size 12
            // give at least (8 + 1) * 12 = 108. The limit thus exceeds the old data, which fits
            // wherever the command puts the block.
            const std::size_t limit = (cur / s + 1 + rng_() % 50) * s;
            // The preferred size is a multiple of the object size too, which backward growth
            // requires; the death test further down shows what a wrong one does.
            const std::size_t preferred = limit + (rng_() % 50) * s;
            unsigned bits = vc::expand_bwd;
            if (rng_() % 2)
                bits |= vc::expand_fwd;
            if (op == 13)
                bits |= vc::allocate_new;
            std::size_t got = 0;
            vc::command_result r = vc::dlmalloc_allocation_command(bits, s, limit, preferred, &got, it->first);
            // A refusal is a valid outcome. The record is left as it is, and the walk after this
            // step and later checks of the pattern show whether the heap changed anything.
            if (r.first == nullptr)
                return;
            ASSERT_EQ(got, vc::dlmalloc_size(r.first));
            ASSERT_GE(got, limit);
            char* old = it->first;
            const block b = it->second;
            live_.erase(it);
            if (r.second == 1) {
                // The contents are still at the old address, even if the block now starts lower.
                // They are checked there before being moved.
                ASSERT_TRUE(holds(old, b.size, b.seed));
                if (r.first != old) {
                    ASSERT_LT(addr(r.first), addr(old));
                    ASSERT_EQ((addr(old) - addr(r.first)) % s, 0u);
                    std::memmove(r.first, old, b.size);
                }
                ASSERT_TRUE(holds(r.first, b.size, b.seed));
                add(r.first, limit);
            } else {
                // A new block does not overlap the old one, so memcpy is enough. The old block is
                // still live until the copy is done.
                std::memcpy(r.first, old, b.size);
                vc::dlmalloc_free(old);
                add(r.first, limit);
            }
            return;
        }
        if (op == 14) {
            const std::size_t n = random_size();
            // Powers of two from 1 to 8192. The check below takes the larger of this and the
            // natural alignment, which holds even for a request of 1.
            const std::size_t a = std::size_t(1) << (rng_() % 14);
            void* p = vc::dlmalloc_memalign(n, a);
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(addr(p) % std::max(a, heap_alignment), 0u);
            add(p, n);
            return;
        }
        if (op == 15 || op == 16) {  // batches, each element a block of its own
            vc::vantle_cont_memchain_impl chain;
            const std::size_t n = rng_() % 60;
            int ok;
            if (op == 15) {
                // The third choice is a run length between 1 and n, since a run longer than the
                // batch is refused. For n of 0 it falls back to 0, which also avoids a remainder
                // by zero.
                const std::size_t contig[] = {0, vc::dlmalloc_all_contiguous, n ? 1 + rng_() % n : 0};
                ok = vc::dlmalloc_multialloc_nodes(n, 1 + rng_() % 400, contig[rng_() % 3], &chain);
            } else {
                std::vector<std::size_t> counts(n);
                for (auto& c : counts)
                    c = rng_() % 700;
                ok = vc::dlmalloc_multialloc_arrays(n, counts.data(), 1 + rng_() % 16,
                                                    rng_() % 2 ? 0 : 1 + rng_() % 500, &chain);
            }
            ASSERT_TRUE(ok);
            ASSERT_EQ(chain.count, n);
            // All addresses are collected before the first add, because add fills each block with
            // its pattern and so destroys the link at its start.
            std::vector<char*> got;
            for (auto* p = chain.root.next_node_ptr; p; p = p->next_node_ptr)
                got.push_back(reinterpret_cast<char*>(p));
            ASSERT_EQ(got.size(), n);
            // The whole usable size is recorded and filled, so an element that reached into its
            // neighbour would be caught by the overlap check or by the pattern.
            for (char* p : got)
                add(p, vc::dlmalloc_size(p));
            return;
        }
        // Several live blocks back in one multidealloc.
        vc::vantle_cont_memchain_impl chain;
        // No more blocks are taken than are live, since each pass removes one from the map before
        // the next pick.
        const std::size_t k = 1 + rng_() % std::min<std::size_t>(live_.size(), 20);
        for (std::size_t i = 0; i < k; ++i) {
            auto it = pick();
            // Checked before the link is written, because the link replaces the first bytes of the
            // pattern. Even a block requested with 0 bytes has room for it in the smallest chunk.
            ASSERT_TRUE(holds(it->first, it->second.size, it->second.seed));
            auto* node = reinterpret_cast<vc::vantle_cont_memchain_node*>(it->first);
            node->next_node_ptr = nullptr;
            // In an empty chain the last pointer refers to the root, so the first pass links the
            // node to the root by the same statement that later appends to a node.
            chain.last->next_node_ptr = node;
            chain.last = node;
            ++chain.count;
            live_.erase(it);
        }
        vc::dlmalloc_multidealloc(&chain);
    }

    std::mt19937 rng_;
    // Ordered by address, which lets add find the two neighbours of a new block without looking at
    // the others.
    std::map<char*, block> live_;
};

TEST_F(heap_test, random_sequences_against_a_shadow) {
    struct row {
        unsigned seed;
        int mmap_threshold, trim_threshold;
    };
    // The rows steer the same random mix to different paths: the defaults, lower thresholds, a
    // mapping threshold of 4096 that sends many blocks to mappings, and -1, which keeps all of
    // them in segments.
    const row rows[] = {
        {1, static_cast<int>(dl::heap_default_mmap_threshold), static_cast<int>(dl::heap_default_trim_threshold)},
        {2, 100000, 150000},
        {3, 4096, 70000},
        {4, -1, 65536},
    };
    for (const row& r : rows) {
        SCOPED_TRACE("seed " + std::to_string(r.seed));
        vc::dlmalloc_mallopt(vc::dlmalloc_mmap_threshold_param, r.mmap_threshold);
        vc::dlmalloc_mallopt(vc::dlmalloc_trim_threshold_param, r.trim_threshold);
        shadow_heap h(r.seed);
        h.run(3000);
        // A fatal failure inside run ends that function but not this one. Going on would start the
        // next row on a heap already known to be broken.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(heap_ok());
    }
}

TEST_F(heap_test, all_deallocated_after_everything_is_freed) {
    std::vector<void*> blocks;
    for (int i = 0; i < 100; ++i)
        blocks.push_back(vc::dlmalloc_malloc(static_cast<std::size_t>(i) * 37));
    vc::vantle_cont_memchain_impl chain;
    ASSERT_TRUE(vc::dlmalloc_multialloc_nodes(50, 24, 0, &chain));
    // The question concerns the whole heap of the process, so the answer is predictable only if
    // nothing was live before the test.
    if (base_in_use_ == 0) {
        EXPECT_EQ(vc::dlmalloc_all_deallocated(), 0);
    }
    for (void* p : blocks)
        vc::dlmalloc_free(p);
    vc::dlmalloc_multidealloc(&chain);
    if (base_in_use_ == 0) {
        EXPECT_EQ(vc::dlmalloc_all_deallocated(), 1);
    }
    EXPECT_EQ(vc::dlmalloc_in_use_memory(), base_in_use_);
}

// Misuse ends the process.
using heap_death_test = heap_test;

TEST_F(heap_death_test, misuse_aborts) {
    // In this style the program is executed again for each death statement, so the damaged heap
    // belongs to the child and the parent's heap stays intact. The empty pattern accepts any
    // message.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The second free finds a chunk that is no longer in use.
    EXPECT_DEATH(
        {
            void* p = vc::dlmalloc_malloc(100);
            vc::dlmalloc_free(p);
            vc::dlmalloc_free(p);
        },
        "");
    // On a 64-bit build p has 104 usable bytes, so when q follows directly, the 120 bytes written
    // cover its size field at 104 to 111. The damage is noticed when q is freed.
    EXPECT_DEATH(
        {
            void* p = vc::dlmalloc_malloc(100);
            void* q = vc::dlmalloc_malloc(100);
            std::memset(static_cast<char*>(p), 0xff, 120);  // runs over q's header
            vc::dlmalloc_free(q);
        },
        "");
    // The pointer is aligned but lies in static storage, outside the heap's memory. The allocation
    // before it gets the heap set up first.
    EXPECT_DEATH(
        {
            alignas(16) static char outside[64];
            vc::dlmalloc_malloc(10);
            vc::dlmalloc_free(outside + 16);
        },
        "");
    // 306 leaves a remainder of 2 when divided by 8. An object size that breaks the rule is
    // refused by ending the process, not by returning null as for a target that merely cannot be
    // reached.
    EXPECT_DEATH(
        {
            void* guard = vc::dlmalloc_malloc(64);
            void* front = vc::dlmalloc_malloc(500);
            void* b = vc::dlmalloc_malloc(100);
            vc::dlmalloc_free(front);
            std::size_t got;
            // 306 is no multiple of the power-of-two object size 8.
            vc::dlmalloc_allocation_command(vc::expand_bwd, 8, 300, 306, &got, b);
            vc::dlmalloc_free(guard);
        },
        "");
    // The pointer is 32 bytes inside a block that has already been freed, so what lies in front of
    // it is no valid header.
    EXPECT_DEATH(
        {
            void* p = vc::dlmalloc_malloc(1 << 20);
            vc::dlmalloc_free(p);
            std::size_t got;
            vc::dlmalloc_shrink(static_cast<char*>(p) + 32, 10, 100, &got, 1);
        },
        "");
}

}  // namespace

namespace {

// In a process that has not used the heap yet (a threadsafe death test runs
// in a fresh execution of this program): mallopt sets up the parameters
// before writing one, so a later first allocation does not reset it.
TEST(heap_fresh_process_death_test, mallopt_before_first_use_is_kept) {
    // No fixture is used here: its setup calls the heap, which would set the parameters up before
    // the test could. The child process starts at the mallopt call instead.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::size_t unit = 32 * page();
    // A footprint of exactly 32 pages shows that the first segment used the granularity just set.
    // The result is passed back through the exit code, as the parent cannot see the child's
    // variables.
    EXPECT_EXIT(
        {
            const int set = vc::dlmalloc_mallopt(vc::dlmalloc_granularity_param, static_cast<int>(unit));
            void* p = vc::dlmalloc_malloc(16);
            const bool kept = set == 1 && p != nullptr && vc::dlmalloc_footprint() == unit;
            vc::dlmalloc_free(p);
            std::_Exit(kept ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
