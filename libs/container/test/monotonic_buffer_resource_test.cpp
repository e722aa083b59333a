// monotonic_buffer_resource: the upstream traffic of each constructor, the
// growth rules, the initial buffer, alignment and release.
#include <vantle/container/exceptions.hpp>
#include <vantle/container/global_resource.hpp>
#include <vantle/container/monotonic_buffer_resource.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "recording_resource.hpp"

namespace {

namespace pmr = vantle::container::pmr;
using sizes = std::vector<std::size_t>;
using vantle_test::recording_resource;
using resource = pmr::monotonic_buffer_resource;

// Each block taken from upstream starts with this many bytes of bookkeeping, so a buffer of 128
// usable bytes shows up in the recorded calls as 128 + H.
constexpr std::size_t H = pmr::detail::block_list::header_size;
// The shift clears the highest bit and the complement keeps only that bit. This is the largest
// power of two a size_t can hold, so sizes above it have no power of two to round up to.
constexpr std::size_t top = ~(SIZE_MAX >> 1);  // 2^63

std::uintptr_t address(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}

// The payload begins right after the header, so it is aligned to max_align only while H is a
// multiple of it. The last check pins max_request as the largest payload whose size plus header
// still fits in a size_t.
TEST(monotonic_buffer_resource, block_header_keeps_the_largest_alignment) {
    EXPECT_EQ(H % pmr::max_align, 0u);
    EXPECT_GE(H, sizeof(void*) + sizeof(std::size_t));
    EXPECT_EQ(pmr::detail::block_list::max_request + H, SIZE_MAX);
}

TEST(monotonic_buffer_resource, sized_constructor_sets_the_next_buffer_size) {
    struct row {
        std::size_t initial_size, next;
    };
    // The size is rounded up to a power of two with a floor of 8: 5 becomes 8, 9 becomes 16 and
    // 129 becomes 256. Above top there is nothing to round to, so top + 1 and SIZE_MAX stay as
    // given.
    const row rows[] = {{0, 8},         {1, 8},
                        {5, 8},         {8, 8},
                        {9, 16},        {100, 128},
                        {128, 128},     {129, 256},
                        {top, top},     {top + 1, top + 1},
                        {top - 1, top}, {SIZE_MAX, SIZE_MAX}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.initial_size);
        recording_resource up;
        resource m(r.initial_size, &up);
        EXPECT_EQ(m.next_buffer_size(), r.next);
        EXPECT_EQ(m.current_buffer(), nullptr);
        // Construction only records the size; upstream is first asked when a request needs a
        // block.
        EXPECT_TRUE(up.calls.empty());
    }
}

TEST(monotonic_buffer_resource, buffer_constructor_sets_the_next_buffer_size) {
    struct row {
        std::size_t buffer_size, next;
    };
    // The next size is the first power of two strictly above the buffer size, and at least 256. So
    // 255 gives 256, while 256 already gives 512. From top on, the doubling would overflow and the
    // value stops at SIZE_MAX.
    const row rows[] = {{0, 256},   {100, 256},     {128, 256},     {200, 256},      {255, 256},
                        {256, 512}, {top / 2, top}, {top - 1, top}, {top, SIZE_MAX}, {SIZE_MAX, SIZE_MAX}};
    alignas(16) unsigned char buffer[16];
    for (const row& r : rows) {
        SCOPED_TRACE(r.buffer_size);
        recording_resource up;
        // The size is only stored; nothing is allocated from it here.
        resource m(buffer, r.buffer_size, &up);
        EXPECT_EQ(m.next_buffer_size(), r.next);
        EXPECT_EQ(m.current_buffer(), buffer);
        EXPECT_EQ(m.remaining_storage(1), r.buffer_size);
    }
}

// Which constructor a table row uses.
enum class made { by_default, sized, on_buffer };

TEST(monotonic_buffer_resource, upstream_requests_grow_geometrically) {
    struct row {
        const char* name;
        made how;
        std::size_t size;  // sized: initial size; on_buffer: buffer bytes
        sizes requests;
        // Expected upstream sizes in call order, header included. Requests served from room
        // already held add no entry here.
        sizes upstream;
        std::size_t next_after;
    };
    // When a request does not fit, the next size is doubled until it covers the request, that much
    // is taken, and the next size is doubled once more. For 1000 bytes on a default resource, 128
    // grows to 1024 and leaves 2048 as the next size. In the abandoned leftover row, 28 bytes
    // remain after the first 100, so the second 100 opens the 256 block and the final 1 byte comes
    // from there.
    const row rows[] = {
        {"default, first block", made::by_default, 0, {1}, {128 + H}, 256},
        {"default, exact fits", made::by_default, 0, {128, 256, 512}, {128 + H, 256 + H, 512 + H}, 1024},
        {"default, leftover abandoned", made::by_default, 0, {100, 100, 1}, {128 + H, 256 + H}, 512},
        {"default, large request", made::by_default, 0, {1000, 2000}, {1024 + H, 2048 + H}, 4096},
        {"default, power of two request", made::by_default, 0, {4096, 1}, {4096 + H, 8192 + H}, 16384},
        {"sized 0", made::sized, 0, {1, 8}, {8 + H, 16 + H}, 32},
        {"sized 100", made::sized, 100, {1}, {128 + H}, 256},
        {"sized 3000", made::sized, 3000, {3000, 1}, {4096 + H}, 8192},
        {"buffer 100, fits", made::on_buffer, 100, {60, 40}, {}, 256},
        {"buffer 100, overflows", made::on_buffer, 100, {60, 41}, {256 + H}, 512},
        {"buffer 200, large request", made::on_buffer, 200, {300}, {512 + H}, 1024},
    };
    alignas(16) unsigned char buffer[256];
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        recording_resource up;
        // All three arms are prvalues of one type, so m is constructed in place and the resource
        // needs no copy or move constructor.
        resource m = r.how == made::by_default ? resource(&up)
                     : r.how == made::sized    ? resource(r.size, &up)
                                               : resource(buffer, r.size, &up);
        for (std::size_t bytes : r.requests) {
            // With alignment 1 no padding is added, so whether a request fits depends on the byte
            // counts in the table alone.
            void* p = m.allocate(bytes, 1);
            ASSERT_NE(p, nullptr);
            // Touches the far end of the request, where a block that is too small would be
            // overrun.
            static_cast<unsigned char*>(p)[bytes - 1] = 0xAA;
        }
        EXPECT_EQ(up.allocated_sizes(), r.upstream);
        // Blocks are requested at the largest alignment even for byte-aligned requests, since
        // later requests with stricter alignment may be served from the same block.
        for (const auto& c : up.calls)
            EXPECT_EQ(c.alignment, pmr::max_align);
        EXPECT_EQ(m.next_buffer_size(), r.next_after);
    }
}

TEST(monotonic_buffer_resource, release_returns_blocks_newest_first_and_resets) {
    alignas(16) unsigned char buffer[64];
    for (bool on_buffer : {false, true}) {
        SCOPED_TRACE(on_buffer ? "on a buffer" : "default");
        recording_resource up;
        resource m = on_buffer ? resource(buffer, sizeof buffer, &up) : resource(3000, &up);
        void* first = m.allocate(64, 1);
        // Both large requests outgrow the room left. On the buffer the blocks are 8192 and 32768
        // bytes; the sized resource has already taken 4096 for the first request, so it ends up
        // with three blocks.
        m.allocate(5000, 1);
        m.allocate(20000, 1);
        const sizes taken = up.allocated_sizes();
        m.release();
        EXPECT_EQ(up.deallocated_sizes(), sizes(taken.rbegin(), taken.rend()));
        EXPECT_EQ(up.live_blocks(), 0u);
        // The reset goes to the fixed starting size, not to what the constructor had computed: the
        // resource built with 3000 does not return to 4096, nor the one on a buffer to 256.
        EXPECT_EQ(m.next_buffer_size(), resource::initial_next_buffer);
        if (on_buffer) {
            EXPECT_EQ(first, buffer);
            // The cursor is back at the start of the caller's buffer, so the same 64 bytes are
            // handed out again and upstream is not involved.
            EXPECT_EQ(m.allocate(64, 1), buffer);
        } else {
            EXPECT_EQ(m.current_buffer(), nullptr);
            up.clear();
            m.allocate(1, 1);
            EXPECT_EQ(up.allocated_sizes(), sizes{128 + H});
        }
        up.clear();
        m.release();
        m.release();  // twice is harmless
        // Without a buffer, the single block is the one taken just above after the first release.
        // With a buffer, the 64 bytes came from the caller's storage and there is nothing to give
        // back.
        EXPECT_EQ(up.deallocated_sizes().size(), on_buffer ? 0u : 1u);
    }
}

TEST(monotonic_buffer_resource, destructor_releases) {
    recording_resource up;
    {
        resource m(&up);
        m.allocate(10);
        m.allocate(1000);
    }
    EXPECT_EQ(up.live_blocks(), 0u);
    // The 10 bytes open the 128 block. The 1000 do not fit there, so the next size goes from 256
    // to 1024. Blocks return in the reverse order.
    EXPECT_EQ(up.deallocated_sizes(), (sizes{1024 + H, 128 + H}));
}

TEST(monotonic_buffer_resource, zero_byte_requests_take_no_block) {
    recording_resource up;
    resource m(&up);
    // A zero byte request yields the current cursor. Before the first block that is null, which
    // counts as aligned for 16 as well, so no padding is needed and no block is taken.
    EXPECT_EQ(m.allocate(0, 1), nullptr);
    EXPECT_EQ(m.allocate(0, 16), nullptr);
    EXPECT_TRUE(up.calls.empty());

    alignas(16) unsigned char buffer[32];
    resource b(buffer, sizeof buffer, &up);
    // With a buffer the cursor is a real address, but zero bytes do not move it, so both calls
    // return the same pointer.
    EXPECT_EQ(b.allocate(0, 8), buffer);
    EXPECT_EQ(b.allocate(0, 8), buffer);
    EXPECT_EQ(b.remaining_storage(1), sizeof buffer);
    EXPECT_TRUE(up.calls.empty());
}

// A request whose alignment padding exceeds the room left must not move the
// cursor past the end of the buffer, whatever its size.
TEST(monotonic_buffer_resource, padding_beyond_the_room_left_takes_a_new_block) {
    for (std::size_t bytes : {0, 1, 3}) {
        SCOPED_TRACE(bytes);
        alignas(16) unsigned char buffer[32];
        recording_resource up;
        resource m(buffer, 21, &up);
        // The next multiple of 16 is at offset 32, which needs 15 bytes of padding with only 4
        // left. Subtracting the padding without a check would wrap the unsigned room left to a
        // huge value. Even 3 bytes, which would fit unpadded, and 0 bytes must therefore move on
        // to a new block.
        m.allocate(17, 1);  // 4 bytes left, at 1 past a multiple of 16
        ASSERT_EQ(m.remaining_storage(1), 4u);
        void* p = m.allocate(bytes, 16);
        EXPECT_EQ(address(p) % 16, 0u);
        EXPECT_EQ(up.allocated_sizes(), sizes{256 + H});
        // The fresh payload is already aligned to 16, so the request sits directly behind the
        // header and exactly its own bytes are used up.
        EXPECT_EQ(p, static_cast<unsigned char*>(up.calls[0].p) + H);
        EXPECT_EQ(m.remaining_storage(1), 256 - bytes);
    }
}

TEST(monotonic_buffer_resource, alignment_is_honoured_up_to_the_largest) {
    recording_resource up;
    resource m(&up);
    // Starting from an aligned block, the 3-byte requests land at offsets 0, 4, 8, 16, 32, 48, 52
    // and 64, which ends at byte 67 of 128. The smaller alignment late in the list checks that
    // padding follows each request and not the strictest one so far.
    for (std::size_t alignment : {1, 2, 4, 8, 16, 16, 2, 16}) {
        SCOPED_TRACE(alignment);
        void* p = m.allocate(3, alignment);
        EXPECT_EQ(address(p) % alignment, 0u);
    }
    EXPECT_EQ(up.allocations(), 1u);  // all fit in the first 128 bytes
}

TEST(monotonic_buffer_resource, bad_alignments_fail_without_touching_state) {
    alignas(16) unsigned char buffer[64];
    // 0, 3 and 24 are not powers of two; 32, 64 and 4096 are, but exceed the largest supported
    // alignment.
    for (std::size_t alignment : {0, 3, 24, 32, 64, 4096}) {
        SCOPED_TRACE(alignment);
        recording_resource up;
        resource m(buffer, sizeof buffer, &up);
        m.allocate(1, 1);
        // Handlers are tried in order, so an exception from the library's own hierarchy is caught
        // first and fails the test. Only a std::bad_alloc from outside that hierarchy reaches the
        // empty handler.
        try {
            m.allocate(8, alignment);
            ADD_FAILURE() << "no exception";
        } catch (const vantle::container::exception&) {
            ADD_FAILURE() << "the library's own bad_alloc";
        } catch (const std::bad_alloc&) {
        }
        // The cursor stands just past the single byte taken before, so the alignment is checked
        // before any padding or growth is applied.
        EXPECT_EQ(m.current_buffer(), buffer + 1);
        EXPECT_EQ(m.remaining_storage(1), sizeof buffer - 1);
        EXPECT_EQ(m.next_buffer_size(), 256u);
        EXPECT_TRUE(up.calls.empty());
    }
}

TEST(monotonic_buffer_resource, remaining_storage_reports_the_padding) {
    alignas(16) unsigned char buffer[64];
    struct row {
        std::size_t offset, size, alignment, wasted, remaining;
    };
    // The buffer starts on a multiple of 16, so the offset alone decides the padding. Offset 4
    // with alignment 16 wastes 12 of 20 bytes and leaves 8. When the padding exceeds the size, as
    // with 3 bytes at offset 4 for alignment 8, the full padding of 4 is still reported and the
    // remaining room is 0.
    const row rows[] = {
        {4, 20, 8, 4, 16}, {4, 20, 16, 12, 8}, {4, 20, 1, 0, 20}, {0, 20, 16, 0, 20},
        {4, 3, 8, 4, 0},   {4, 4, 8, 4, 0},    {9, 0, 2, 1, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE("offset " + std::to_string(r.offset) + " alignment " + std::to_string(r.alignment));
        resource m(buffer + r.offset, r.size, pmr::null_memory_resource());
        // 99 is not an expected value in the table, so a call that failed to set the output would
        // show.
        std::size_t wasted = 99;
        EXPECT_EQ(m.remaining_storage(r.alignment, wasted), r.remaining);
        EXPECT_EQ(wasted, r.wasted);
        EXPECT_EQ(m.remaining_storage(r.alignment), r.remaining);
    }
}

TEST(monotonic_buffer_resource, exact_fit_and_deallocation_keep_the_buffer) {
    alignas(16) unsigned char buffer[64];
    resource m(buffer, sizeof buffer, pmr::null_memory_resource());
    void* a = m.allocate(40, 8);
    const std::size_t left = m.remaining_storage(1);
    // Deallocation of a single block is a no-op here; room comes back only through release or
    // destruction.
    m.deallocate(a, 40, 8);
    EXPECT_EQ(m.remaining_storage(1), left);
    EXPECT_EQ(m.allocate(24, 8), buffer + 40);  // exactly the room left
    EXPECT_EQ(m.remaining_storage(1), 0u);
    EXPECT_THROW(m.allocate(1, 1), std::bad_alloc);  // from the null upstream
}

TEST(monotonic_buffer_resource, upstream_failure_keeps_the_old_buffer) {
    alignas(16) unsigned char buffer[64];
    recording_resource up;
    // Makes the first upstream request fail.
    up.fail_at = 0;
    resource m(buffer, sizeof buffer, &up);
    m.allocate(60, 1);
    EXPECT_THROW(m.allocate(1000, 1), std::bad_alloc);
    EXPECT_EQ(m.current_buffer(), buffer + 60);
    EXPECT_EQ(m.remaining_storage(1), 4u);
    // The 1000 bytes raise the next size from 256 to 1024, but the further doubling to 2048
    // happens only after a block was obtained. The cursor is not switched either, so the last 4
    // bytes of the old buffer can still be handed out.
    EXPECT_EQ(m.next_buffer_size(), 1024u);  // raised before the upstream call
    EXPECT_EQ(m.allocate(4, 1), buffer + 60);
}

TEST(monotonic_buffer_resource, block_list_limit) {
    const std::size_t limit = pmr::detail::block_list::max_request;
    {
        // The largest request still reaches upstream, as every byte there is.
        recording_resource up;
        resource m(&up);
        EXPECT_THROW(m.allocate(limit, 1), std::bad_alloc);
        // The payload is limit bytes, above the largest power of two, so it is not rounded up.
        // Adding the header gives exactly SIZE_MAX, and the refusal comes from upstream.
        EXPECT_EQ(up.allocated_sizes(), sizes{SIZE_MAX});
        EXPECT_EQ(m.next_buffer_size(), limit);
    }
    {
        recording_resource up;
        resource m(&up);
        try {
            // One byte more and adding the header would wrap to 0. The resource has to refuse by
            // itself, with the library's exception, before upstream sees a tiny size.
            m.allocate(limit + 1, 1);
            ADD_FAILURE() << "no exception";
        } catch (const vantle::container::bad_alloc& e) {
            EXPECT_STREQ(e.what(), "vantle::container::bad_alloc thrown");
        }
        EXPECT_TRUE(up.calls.empty());
        EXPECT_EQ(m.current_buffer(), nullptr);
    }
}

// Hands out one small real block for any size, so the growth limits can be
// reached without the memory behind them.
class pretending_resource : public pmr::memory_resource {
public:
    sizes requested;

private:
    void* do_allocate(std::size_t bytes, std::size_t) override {
        requested.push_back(bytes);
        return storage_;
    }
    void do_deallocate(void*, std::size_t, std::size_t) override {}
    bool do_is_equal(const pmr::memory_resource& o) const noexcept override { return &o == this; }
    // The block header is written into this array whatever size was asked for, so it must be at
    // least H bytes long and aligned like a real block. Each allocation returns the same array, so
    // a test must not rely on two blocks being distinct.
    alignas(16) unsigned char storage_[64];
};

TEST(monotonic_buffer_resource, growth_saturates) {
    pretending_resource up;
    resource m(top, &up);
    // The block is requested with the starting size top, and doubling 2^63 would overflow, so the
    // next size stops at SIZE_MAX. The pointer is not written through, because only a few bytes
    // exist behind the pretended block.
    m.allocate(1, 1);
    EXPECT_EQ(m.next_buffer_size(), SIZE_MAX);
    // The saturated size no longer fits with its header.
    EXPECT_THROW(m.allocate(top, 1), vantle::container::bad_alloc);
    // The failed request needed a new block, as only top - 1 bytes were left, but it was refused
    // before a second upstream call.
    EXPECT_EQ(up.requested, sizes{top + H});
}

class monotonic_default_upstream_test : public ::testing::Test {
protected:
    // Runs after the test body, also when an assertion ended it early, so the default does not
    // stay pointed at a resource that was local to the test.
    void TearDown() override { pmr::set_default_resource(nullptr); }
};

TEST_F(monotonic_default_upstream_test, null_upstream_means_the_default_at_construction) {
    recording_resource up;
    pmr::set_default_resource(&up);
    resource a;
    resource b(std::size_t(64));
    alignas(16) unsigned char buffer[8];
    resource c(buffer, sizeof buffer);
    // The default is changed before the checks, so the resources pass only if they stored the
    // pointer at construction and do not look it up again.
    pmr::set_default_resource(nullptr);
    for (resource* m : {&a, &b, &c}) {
        EXPECT_EQ(m->upstream_resource(), &up);
        // Equality is identity: a resource equals itself but not the upstream it draws from.
        EXPECT_TRUE(m->is_equal(*m));
        EXPECT_FALSE(m->is_equal(up));
    }
    a.allocate(1);
    EXPECT_EQ(up.allocations(), 1u);
}

}  // namespace
