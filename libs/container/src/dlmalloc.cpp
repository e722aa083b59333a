// The general-purpose heap: boundary-tagged chunks in mapped segments, exact
// small bins, size-sorted large bins, a designated victim and a top chunk,
// separately mapped large chunks, and the extension layer (allocation
// commands, in-place growth both ways, shrinking, batch allocation, stats).
#include <vantle/container/detail/dlmalloc.hpp>

#include <errno.h>
#include <sched.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vantle {
namespace container {

namespace {

using std::size_t;
using namespace detail;

// ---------------------------------------------------------------------------
// Layout

constexpr size_t pinuse_bit = 1;  // the previous chunk is in use
// With this bit and pinuse_bit both clear a chunk counts as separately mapped. A free chunk inside
// a segment can't be mistaken for one: set_free leaves pinuse_bit set, which holds because free
// neighbours are merged and so the chunk before a free one is in use.
constexpr size_t cinuse_bit = 2;  // this chunk is in use
constexpr size_t flag_bits = 7;
constexpr size_t inuse_bits = pinuse_bit | cinuse_bit;
// A fence's size is one field: no real chunk has that size.
constexpr size_t fence_head = inuse_bits | heap_size_field;
// A block starts after prev_foot and head, so the fd and bk of a free chunk lie in bytes that
// belonged to the caller while the chunk was in use.
constexpr size_t mem_offset = 2 * heap_size_field;

constexpr unsigned use_lock_flag = 1;
constexpr unsigned use_mmap_flag = 2;
constexpr unsigned noncontiguous_flag = 4;

constexpr unsigned small_shift = __builtin_ctzl(heap_alignment);
constexpr unsigned large_shift = __builtin_ctzl(heap_min_large_size);

static_assert((heap_alignment & heap_align_mask) == 0, "alignment is a power of two");
static_assert(heap_min_large_size == size_t(1) << large_shift, "large sizes start at a power of two");
static_assert(mem_offset % heap_alignment == 0, "blocks keep the alignment");
static_assert(heap_small_bins <= 32 && heap_large_bins <= 32, "one bitmap word per bin set");

struct chunk {
    // The size of the chunk before, meaningful only while that chunk is free (pinuse_bit clear).
    // In a mapped chunk it holds instead the distance from the start of the mapping to the chunk,
    // 0 unless dlmalloc_memalign moved the chunk forward.
    size_t prev_foot;
    size_t head;
    chunk* fd;  // free chunks only
    // Null in the first chunk of a bin; the lists are not circular, and unlink_chunk relies on
    // this to know that the bin head itself must change.
    chunk* bk;
};

// The record of a mapped segment, stored in an in-use chunk near the segment's own end. It
// disappears with the segment when that is unmapped and has to be written anew when the segment is
// shortened, so next and size must be read before any munmap.
struct segment {
    char* base;
    size_t size;
    segment* next;
    size_t flags;
};
static_assert(sizeof(segment) == heap_segment_record, "the record fits its chunk");

inline char* bytes(void* p) noexcept {
    return static_cast<char*>(p);
}
inline chunk* at(char* p) noexcept {
    return reinterpret_cast<chunk*>(p);
}
inline chunk* plus(chunk* c, size_t n) noexcept {
    return at(reinterpret_cast<char*>(c) + n);
}
inline chunk* minus(chunk* c, size_t n) noexcept {
    return at(reinterpret_cast<char*>(c) - n);
}
inline size_t csize(const chunk* c) noexcept {
    return c->head & ~flag_bits;
}
// Also false for a mapped chunk, so code that may meet either kind tests is_mapped first.
inline bool cinuse(const chunk* c) noexcept {
    return (c->head & cinuse_bit) != 0;
}
inline bool pinuse(const chunk* c) noexcept {
    return (c->head & pinuse_bit) != 0;
}
inline bool is_mapped(const chunk* c) noexcept {
    return (c->head & inuse_bits) == 0;
}
inline chunk* next_chunk(chunk* c) noexcept {
    return plus(c, csize(c));
}
inline void* chunk2mem(chunk* c) noexcept {
    return reinterpret_cast<char*>(c) + mem_offset;
}
inline chunk* mem2chunk(const void* m) noexcept {
    return at(const_cast<char*>(static_cast<const char*>(m)) - mem_offset);
}
inline size_t usable(const chunk* c) noexcept {
    return csize(c) - (is_mapped(c) ? heap_mapped_overhead : heap_chunk_overhead);
}
// The unit must be a power of two and n + unit - 1 must not wrap; map_chunk, remap_chunk and
// sys_alloc test for that before they call. For example, 4097 with a unit of 4096 gives 8192, and
// 8192 stays 8192.
inline size_t round_up(size_t n, size_t unit) noexcept {
    return (n + unit - 1) & ~(unit - 1);
}
inline bool is_power_of_two(size_t n) noexcept {
    return n != 0 && (n & (n - 1)) == 0;
}
inline segment* record_of(chunk* record_chunk) noexcept {
    return static_cast<segment*>(chunk2mem(record_chunk));
}

// Ends the process at the first head, footer or link that doesn't add up, before further writes go
// through it. The heap lock may be held at this point, and nothing is unwound.
[[noreturn]] void corrupted() noexcept {
    std::abort();
}

// ---------------------------------------------------------------------------
// Spin locks: 0 free, 1 held.

void spin_acquire(unsigned int* word) noexcept {
    // The uncontended path is a single exchange. The lock is not recursive: a thread that acquires
    // a word it already holds spins here for good.
    if (__atomic_exchange_n(word, 1u, __ATOMIC_SEQ_CST) == 0)
        return;
    unsigned spins = 0;
    for (;;) {
        // Waiters poll with a plain load and try the exchange only once the word reads 0, so they
        // don't keep pulling the cache line away from the holder. Each 64th failed round yields
        // the processor, which lets a preempted holder run.
        if (__atomic_load_n(word, __ATOMIC_RELAXED) == 0 && __atomic_exchange_n(word, 1u, __ATOMIC_SEQ_CST) == 0)
            return;
        if ((++spins & 63) == 0)
            sched_yield();
    }
}

// A sequentially consistent exchange: a full fence and the store of 0 in one
// instruction (and one ThreadSanitizer understands).
void spin_release(unsigned int* word) noexcept {
    __atomic_exchange_n(word, 0u, __ATOMIC_SEQ_CST);
}

// ---------------------------------------------------------------------------
// Parameters

struct parameters {
    // Zero until the other fields are filled in. It is stored last with release order, so a thread
    // whose acquire load sees a non-zero value also sees the rest, and later reads of the other
    // fields can be relaxed.
    std::atomic<size_t> magic{0};
    std::atomic<size_t> page_size{0};
    std::atomic<size_t> granularity{0};
    std::atomic<size_t> mmap_threshold{0};
    std::atomic<size_t> trim_threshold{0};
    std::atomic<unsigned> default_flags{0};
};

parameters params;
unsigned int param_lock = 0;

void init_parameters() noexcept {
    if (params.magic.load(std::memory_order_acquire) != 0)
        return;
    spin_acquire(&param_lock);
    // Tested again under the lock, because another thread may have finished the set-up between the
    // first test and the acquire.
    if (params.magic.load(std::memory_order_relaxed) == 0) {
        const long page = sysconf(_SC_PAGESIZE);
        // Page arithmetic throughout masks with page - 1, which gives right answers only for a
        // power of two.
        if (page <= 0 || !is_power_of_two(static_cast<size_t>(page)))
            std::abort();
        const size_t psize = static_cast<size_t>(page);
        params.page_size.store(psize, std::memory_order_relaxed);
        // At least one page, so that segment sizes and the amounts cut off by trim_top are whole
        // pages.
        params.granularity.store(heap_default_granularity < psize ? psize : heap_default_granularity,
                                 std::memory_order_relaxed);
        params.mmap_threshold.store(heap_default_mmap_threshold, std::memory_order_relaxed);
        params.trim_threshold.store(heap_default_trim_threshold, std::memory_order_relaxed);
        params.default_flags.store(use_lock_flag | use_mmap_flag | noncontiguous_flag, std::memory_order_relaxed);
        size_t magic = static_cast<size_t>(time(nullptr)) ^ size_t(0x55555555);
        // Setting bit 3 makes the value non-zero whatever the clock returns, since zero would read
        // as not initialised. Clearing the low three bits afterwards leaves that bit alone.
        magic |= 8;
        magic &= ~size_t(7);
        params.magic.store(magic, std::memory_order_release);
    }
    spin_release(&param_lock);
}

inline size_t page_size() noexcept {
    return params.page_size.load(std::memory_order_relaxed);
}
inline size_t granularity() noexcept {
    return params.granularity.load(std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------
// Heap state: only touched under the heap lock.

struct heap_state {
    // Bit i is set exactly while bin i has a chunk. The allocators take the head of a bin whose
    // bit is set without testing it for null, so insert_chunk and unlink_chunk must keep the two
    // in step. The same holds for largemap.
    unsigned smallmap;
    unsigned largemap;
    // Zero when there is no victim. The victim is a free chunk that is in no bin, so code that
    // absorbs it clears dv and dvsize instead of unlinking it.
    size_t dvsize;
    size_t topsize;
    // The lowest address obtained so far from map_pages; it is not raised when memory is unmapped.
    // ok_address compares against it.
    char* least_addr;
    chunk* dv;
    chunk* top;
    // Bytes held from the system: segments, live mapped chunks and the kept mappings. check_all
    // tests that sum.
    size_t footprint;
    size_t max_footprint;
    // Whole chunk sizes of the blocks handed out, overhead included. The chunk-level helpers leave
    // it alone; their callers adjust it, using sizes taken before and after an operation.
    size_t in_use;
    size_t mapped_count;        // separately mapped chunks
    size_t mapped_chunk_bytes;  // their chunk sizes
    size_t mapped_bytes;        // their mappings
    size_t idle_bytes;          // segments seen entirely free since the last release
    size_t cached_count;        // freed mappings kept for reuse, oldest first
    size_t cached_bytes;
    // Only the first cached_count entries of these two arrays are meaningful. Index 0 is the
    // oldest and is the first to be evicted.
    char* cached_base[heap_mapping_cache_slots];
    size_t cached_len[heap_mapping_cache_slots];
    unsigned mflags;
    bool started;
    segment* seg;  // the top chunk's segment first
    chunk* smallbins[heap_small_bins];
    chunk* largebins[heap_large_bins];
};

// Zero initialisation is a valid empty heap: no segments, empty bins, no victim and no top.
// Queries such as dlmalloc_footprint therefore work before the first allocation.
heap_state m;
unsigned int heap_lock = 0;

// Holds the heap lock for a scope. As the lock is not recursive, a function with a live guard must
// not call another that creates one, such as shrink or dlmalloc_malloc.
struct heap_guard {
    heap_guard() noexcept { spin_acquire(&heap_lock); }
    ~heap_guard() { spin_release(&heap_lock); }
    heap_guard(const heap_guard&) = delete;
    heap_guard& operator=(const heap_guard&) = delete;
};

inline void start_heap() noexcept {
    if (!m.started) {
        m.mflags = params.default_flags.load(std::memory_order_relaxed);
        m.started = true;
    }
}

inline bool ok_address(const void* p) noexcept {
    return m.least_addr != nullptr && static_cast<const char*>(p) >= m.least_addr;
}

inline void note_footprint(size_t added) noexcept {
    m.footprint += added;
    if (m.footprint > m.max_footprint)
        m.max_footprint = m.footprint;
}

inline void note_address(char* base) noexcept {
    if (m.least_addr == nullptr || base < m.least_addr)
        m.least_addr = base;
}

void* map_pages(size_t n) noexcept {
    void* p = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

// ---------------------------------------------------------------------------
// Bins

inline unsigned small_index(size_t s) noexcept {
    // Small chunk sizes are multiples of heap_alignment, so each bin holds a single size. If the
    // alignment were 16, size 48 would go to bin 3 and size 64 to bin 4.
    return static_cast<unsigned>(s >> small_shift);
}

inline unsigned large_index(size_t s) noexcept {
    // Two bins for each power of two: k is the position of the top bit, and the bit below it picks
    // the lower or upper half. heap_min_large_size gives 0, one and a half times that gives 1,
    // twice that gives 2. The last bin takes whatever lies beyond. The size must be at least
    // heap_min_large_size, or k - large_shift wraps.
    const unsigned k = 63u - static_cast<unsigned>(__builtin_clzl(s));
    const unsigned idx = ((k - large_shift) << 1) | static_cast<unsigned>((s >> (k - 1)) & 1);
    return idx < heap_large_bins ? idx : static_cast<unsigned>(heap_large_bins - 1);
}

inline chunk** bin_of(size_t s, unsigned& idx, unsigned*& map) noexcept {
    if (s < heap_min_large_size) {
        idx = small_index(s);
        map = &m.smallmap;
        return &m.smallbins[idx];
    }
    idx = large_index(s);
    map = &m.largemap;
    return &m.largebins[idx];
}

void insert_chunk(chunk* c, size_t s) noexcept {
    unsigned idx;
    unsigned* map;
    chunk** bin = bin_of(s, idx, map);
    chunk* prev = nullptr;
    chunk* cur = *bin;
    // Large bins are kept in ascending order so that the first chunk that fits is also the best
    // fit, and the head is the smallest. Stopping at an equal size puts the new chunk ahead of its
    // equals. Small bins hold one size each and need no search.
    if (s >= heap_min_large_size) {
        while (cur && csize(cur) < s) {
            prev = cur;
            cur = cur->fd;
        }
    }
    c->fd = cur;
    c->bk = prev;
    if (cur)
        cur->bk = c;
    if (prev)
        prev->fd = c;
    else
        *bin = c;
    *map |= 1u << idx;
}

void unlink_chunk(chunk* c, size_t s) noexcept {
    unsigned idx;
    unsigned* map;
    chunk** bin = bin_of(s, idx, map);
    chunk* f = c->fd;
    chunk* b = c->bk;
    // Both neighbours must point back at c, or the bin must start with it, before anything is
    // written through the links. The size passed in must be the one the chunk was filed under,
    // because it selects the bin; callers therefore unlink before they change a head.
    if ((f && (!ok_address(f) || f->bk != c)) || (b ? (!ok_address(b) || b->fd != c) : *bin != c))
        corrupted();
    if (f)
        f->bk = b;
    if (b)
        b->fd = f;
    else
        *bin = f;
    if (*bin == nullptr)
        *map &= ~(1u << idx);
}

// The old victim goes to its bin; c becomes the victim.
void replace_dv(chunk* c, size_t s) noexcept {
    // The new victim must already be marked free and be in no bin. A caller that is splitting the
    // victim itself clears dvsize first, otherwise the old chunk would be filed although part of
    // it is now in use.
    if (m.dvsize != 0)
        insert_chunk(m.dv, m.dvsize);
    m.dv = c;
    m.dvsize = s;
}

inline void set_free(chunk* c, size_t s) noexcept {
    // Setting pinuse_bit is right only after merging, when the chunk before c is known to be in
    // use. The size is repeated in the next chunk's prev_foot and that chunk's bit is cleared,
    // which is how dispose later finds c when the next chunk is freed.
    c->head = s | pinuse_bit;
    chunk* n = plus(c, s);
    n->prev_foot = s;
    n->head &= ~pinuse_bit;
}

inline void set_inuse(chunk* c, size_t s) noexcept {
    // Keeps c's own previous-in-use bit, since this says nothing about the chunk before, and tells
    // the chunk after that its neighbour is now taken.
    c->head = (c->head & pinuse_bit) | s | cinuse_bit;
    plus(c, s)->head |= pinuse_bit;
}

// Hands out nb bytes of the free chunk c (already unlinked) of size s; a
// remainder worth a chunk goes to the victim or back to a bin.
chunk* carve(chunk* c, size_t s, size_t nb, bool remainder_to_dv) noexcept {
    const size_t rem = s - nb;
    // A remainder below heap_min_chunk could not stand as a chunk of its own, so the whole chunk
    // is handed out. Callers must use csize of the result, not nb, for their accounts.
    if (rem < heap_min_chunk) {
        set_inuse(c, s);
        return c;
    }
    // pinuse_bit can be set outright because c was free, and the chunk before a free one is in
    // use.
    c->head = nb | pinuse_bit | cinuse_bit;
    chunk* r = plus(c, nb);
    set_free(r, rem);
    if (remainder_to_dv)
        replace_dv(r, rem);
    else
        insert_chunk(r, rem);
    return c;
}

// The caller has made sure that at least heap_min_top bytes remain, so the top chunk does not
// vanish. The top has no footer; the record chunk after it already carries a clear previous-in-use
// bit.
inline chunk* take_from_top(size_t nb) noexcept {
    chunk* c = m.top;
    m.top = plus(c, nb);
    m.topsize -= nb;
    m.top->head = m.topsize | pinuse_bit;
    c->head = nb | pinuse_bit | cinuse_bit;
    return c;
}

// ---------------------------------------------------------------------------
// Segments and mapped chunks

// Whether the free chunk c of s bytes spans a whole segment (cheap test
// first: such a chunk starts a page and leaves exactly the reserve).
bool spans_segment(chunk* c, size_t s) noexcept {
    // With 4096-byte pages this accepts a chunk that starts on a page and whose size is a multiple
    // of 4096 less heap_segment_reserve. The answer only feeds idle_bytes; segment_unused makes
    // the exact decision before anything is unmapped.
    const size_t page = page_size();
    return (reinterpret_cast<uintptr_t>(c) & (page - 1)) == 0 && ((s + heap_segment_reserve) & (page - 1)) == 0;
}

inline bool segment_unused(segment* sg) noexcept {
    chunk* c = at(sg->base);
    return !cinuse(c) && csize(c) + heap_segment_reserve == sg->size;
}

// Unmaps segments (other than the top one) that a single free chunk spans,
// until at most keep bytes of such segments remain. Runs when the idle bytes
// seen since the last run pass the trim threshold, and (keep 0) on trimming;
// so a segment freed and reused again and again is not mapped and unmapped
// each time.
bool release_unused_segments(size_t keep) noexcept {
    // The count starts over with each run, so the next run waits until enough further segments
    // have been seen free.
    m.idle_bytes = 0;
    if (m.seg == nullptr)
        return false;
    size_t unused = 0;
    // Starts after m.seg, whose segment holds the top chunk and must stay mapped while m.top
    // points into it.
    for (segment* sg = m.seg->next; sg; sg = sg->next)
        if (segment_unused(sg))
            unused += sg->size;
    bool released = false;
    segment* prev = m.seg;
    segment* sg = prev->next;
    // Stops as soon as the remainder is within keep. With a keep of 2 MiB and free segments of 1,
    // 1.5 and 1 MiB, in that order, 3.5 MiB drops to 2.5 and then to 1, and the third segment
    // stays.
    while (sg && unused > keep) {
        segment* next = sg->next;
        if (segment_unused(sg)) {
            chunk* c = at(sg->base);
            // The victim is in no bin, so it is cleared; any other free chunk is unlinked. Either
            // must happen before the unmapping, or the heap would keep a pointer into memory that
            // is gone.
            if (c == m.dv) {
                m.dv = nullptr;
                m.dvsize = 0;
            } else {
                unlink_chunk(c, csize(c));
            }
            prev->next = next;
            const size_t size = sg->size;
            unused -= size;
            m.footprint -= size;
            ::munmap(sg->base, size);
            released = true;
        } else {
            prev = sg;
        }
        sg = next;
    }
    return released;
}

void write_segment_end(char* base, size_t size, segment* next) noexcept {
    // The last heap_segment_reserve bytes hold the record chunk and then a fence. The record chunk
    // is marked in use, so merging and walking end there, and a free chunk before it can store its
    // footer in its prev_foot.
    chunk* rc = at(base + size - heap_segment_reserve);
    rc->head = heap_record_chunk | cinuse_bit;  // the top before it is free
    segment* rec = record_of(rc);
    rec->base = base;
    rec->size = size;
    rec->next = next;
    rec->flags = 0;
    chunk* fence = plus(rc, heap_record_chunk);
    fence->prev_foot = 0;
    fence->head = fence_head;
}

void dispose(chunk* p, size_t psize) noexcept;

// Gives back whole granules at the top beyond pad bytes.
bool trim_top(size_t pad) noexcept {
    const size_t keep = pad + heap_min_top;
    if (m.topsize <= keep)
        return false;
    const size_t unit = granularity();
    // Rounds down to whole granules. With 64 KiB granules and 150 KiB to spare, 128 KiB goes back.
    // At least keep bytes stay in the top, so it does not fall below heap_min_top.
    size_t extra = (m.topsize - keep) / unit * unit;
    if (extra == 0)
        return false;
    // The segment's record lies in the tail that is about to be unmapped, so everything still
    // needed from it is copied first.
    segment* sg = m.seg;
    segment* next = sg->next;
    char* base = sg->base;
    const size_t old_size = sg->size;
    const size_t new_size = old_size - extra;
    if (::munmap(base + new_size, extra) != 0)
        return false;
    // Reached only once the unmapping has succeeded; on failure the heap is unchanged. Until m.seg
    // is pointed at the new record, it refers to unmapped memory, so nothing may walk the segments
    // in between.
    m.topsize -= extra;
    m.top->head = m.topsize | pinuse_bit;
    write_segment_end(base, new_size, next);
    m.seg = record_of(at(base + new_size - heap_segment_reserve));
    m.footprint -= extra;
    return true;
}

bool release_cached_mappings() noexcept;

// The trimming entry: kept mappings, unused segments, then the top.
bool sys_trim(size_t pad) noexcept {
    // Keeps pad + heap_min_top in trim_top from wrapping.
    if (pad >= heap_max_request)
        return false;
    // The three results are held in separate variables so that each step runs even if an earlier
    // one has already released something. Kept mappings go first because they can exist in a heap
    // that has no segment yet.
    const bool cached = release_cached_mappings();
    if (m.top == nullptr)
        return cached;
    const bool segments = release_unused_segments(0);
    const bool top = trim_top(pad);
    return cached || segments || top;
}

// Drops cache entry i, keeping the rest in age order.
char* take_cached(size_t i, size_t& len) noexcept {
    // Leaves the footprint alone, since the mapping is still held. unmap_cached lowers it, and
    // reuse_mapping lowers it only by what it cuts off.
    char* base = m.cached_base[i];
    len = m.cached_len[i];
    for (size_t j = i + 1; j < m.cached_count; ++j) {
        m.cached_base[j - 1] = m.cached_base[j];
        m.cached_len[j - 1] = m.cached_len[j];
    }
    --m.cached_count;
    m.cached_bytes -= len;
    return base;
}

void unmap_cached(size_t i) noexcept {
    size_t len;
    char* base = take_cached(i, len);
    m.footprint -= len;
    ::munmap(base, len);
}

bool release_cached_mappings() noexcept {
    const bool any = m.cached_count != 0;
    // Works from the newest entry so that take_cached has nothing to shift.
    while (m.cached_count)
        unmap_cached(m.cached_count - 1);
    return any;
}

// A kept mapping of at least len bytes: the smallest that fits. One more than
// twice as big is cut down (in place), so a small block does not pin a large
// mapping. Its pages are already there, which saves the faults too.
char* reuse_mapping(size_t len, size_t& got) noexcept {
    // cached_count serves as "none found". With kept mappings of 64, 32 and 48 KiB, a need of 40
    // KiB picks the 48, and as the 8 KiB over is not more than 40, it is used whole.
    size_t best = m.cached_count;
    for (size_t i = 0; i < m.cached_count; ++i)
        if (m.cached_len[i] >= len && (best == m.cached_count || m.cached_len[i] < m.cached_len[best]))
            best = i;
    if (best == m.cached_count)
        return nullptr;
    char* base = take_cached(best, got);
    // The same as got > 2 * len, written so that it can't overflow. Flags of 0 forbid mremap to
    // move the mapping. If the cut fails, the full length is kept and got says so.
    if (got - len > len) {
        if (::mremap(base, got, len, 0) != MAP_FAILED) {
            m.footprint -= got - len;
            got = len;
        }
    }
    return base;
}

// Keeps a freed mapping for reuse while the kept ones stay within their
// budget (the oldest make room), else unmaps it.
void retire_mapping(char* base, size_t len) noexcept {
    const size_t threshold = params.trim_threshold.load(std::memory_order_relaxed);
    // The product saturates, so a very large trim threshold means no limit on bytes; the number of
    // slots still applies.
    const size_t budget =
        threshold > SIZE_MAX / heap_mapping_cache_factor ? SIZE_MAX : threshold * heap_mapping_cache_factor;
    if (len > threshold) {
        m.footprint -= len;
        ::munmap(base, len);
        return;
    }
    // Evicts from the old end until there is both a free slot and room in the budget. The
    // footprint doesn't change for the mapping being kept, because it has not gone back to the
    // system.
    while (m.cached_count && (m.cached_count == heap_mapping_cache_slots || m.cached_bytes + len > budget))
        unmap_cached(0);
    m.cached_base[m.cached_count] = base;
    m.cached_len[m.cached_count] = len;
    ++m.cached_count;
    m.cached_bytes += len;
}

chunk* map_chunk(size_t nb) noexcept {
    const size_t page = page_size();
    if (nb > SIZE_MAX - heap_mapped_pad - page)
        return nullptr;
    size_t len = round_up(nb + heap_mapped_pad, page);
    // The length is passed by value and also taken as the output. If nothing fits, the output is
    // left unwritten, so len still holds the length to map afresh.
    char* base = reuse_mapping(len, len);
    if (base == nullptr) {
        base = bytes(map_pages(len));
        if (base == nullptr)
            return nullptr;
        // Only for a new mapping: a reused one is already in the footprint and was noted when it
        // was first mapped.
        note_address(base);
        note_footprint(len);
    }
    chunk* c = at(base);
    // The chunk takes the whole mapping up to the fence, so page rounding may make it larger than
    // nb. Its head has neither in-use bit set, which marks it as mapped, and the zero prev_foot
    // says that it starts the mapping.
    const size_t s = len - heap_fence;
    c->prev_foot = 0;
    c->head = s;
    chunk* fence = plus(c, s);
    fence->prev_foot = 0;
    fence->head = fence_head;
    ++m.mapped_count;
    m.mapped_chunk_bytes += s;
    m.mapped_bytes += len;
    return c;
}

inline size_t mapping_length(chunk* c) noexcept {
    return c->prev_foot + csize(c) + heap_fence;
}

void unmap_chunk(chunk* c) noexcept {
    // Worked out while the chunk can still be read, since retire_mapping may unmap it. in_use is
    // the caller's to lower, also beforehand.
    const size_t len = mapping_length(c);
    --m.mapped_count;
    m.mapped_chunk_bytes -= csize(c);
    m.mapped_bytes -= len;
    retire_mapping(reinterpret_cast<char*>(c) - c->prev_foot, len);
}

// Resizes a mapped chunk to hold nb without moving it.
bool remap_chunk(chunk* c, size_t nb) noexcept {
    const size_t page = page_size();
    // The distance from the start of the mapping stays as it is, so the block keeps its address
    // and the alignment dlmalloc_memalign gave it.
    const size_t offset = c->prev_foot;
    if (nb > SIZE_MAX - heap_mapped_pad - page - offset)
        return false;
    const size_t old_len = mapping_length(c);
    const size_t new_len = round_up(offset + nb + heap_mapped_pad, page);
    if (new_len != old_len) {
        char* base = reinterpret_cast<char*>(c) - offset;
        // Without MREMAP_MAYMOVE the call fails when the mapping can't grow where it stands.
        // Nothing has been written by then, so the chunk is still intact.
        void* r = ::mremap(base, old_len, new_len, 0);
        if (r == MAP_FAILED)
            return false;
    }
    const size_t old_s = csize(c);
    const size_t s = new_len - offset - heap_fence;
    c->head = s;
    chunk* fence = plus(c, s);
    fence->prev_foot = 0;
    fence->head = fence_head;
    // When shrinking, these unsigned differences wrap, and adding them still gives the right
    // total: going from 8192 to 4096 adds 4096 less than zero, modulo the word size. The caller
    // corrects in_use itself.
    m.mapped_chunk_bytes += s - old_s;
    m.mapped_bytes += new_len - old_len;
    m.footprint += new_len - old_len;
    if (m.footprint > m.max_footprint)
        m.max_footprint = m.footprint;
    return true;
}

chunk* sys_alloc(size_t nb) noexcept {
    // If the mapping fails, the request goes on to the segment path below instead of failing at
    // once.
    if ((m.mflags & use_mmap_flag) && nb >= params.mmap_threshold.load(std::memory_order_relaxed)) {
        if (chunk* c = map_chunk(nb))
            return c;
    }
    const size_t unit = granularity();
    if (nb > SIZE_MAX - heap_min_top - heap_segment_reserve - unit)
        return nullptr;
    // Segments grow with the heap (an eighth of the segment bytes so far, at
    // most half the trim threshold): fewer segments, and fewer blocks that
    // must move because their segment ended.
    size_t want = nb + heap_min_top + heap_segment_reserve;
    // The footprint less live and kept mappings is the number of bytes in segments.
    size_t grown = (m.footprint - m.mapped_bytes - m.cached_bytes) / heap_segment_growth_divisor;
    const size_t cap = params.trim_threshold.load(std::memory_order_relaxed) / 2;
    if (grown > cap)
        grown = cap;
    if (want < grown)
        want = grown;
    const size_t size = round_up(want, unit);
    char* base = bytes(map_pages(size));
    if (base == nullptr)
        return nullptr;
    note_address(base);
    note_footprint(size);
    chunk* old_top = m.top;
    const size_t old_topsize = m.topsize;
    // The previous list becomes the new record's next, so the segment with the new top goes to the
    // front of the list, where trim_top and release_unused_segments expect it.
    write_segment_end(base, size, m.seg);
    m.seg = record_of(at(base + size - heap_segment_reserve));
    m.top = at(base);
    m.topsize = size - heap_segment_reserve;
    m.top->prev_foot = 0;
    m.top->head = m.topsize | pinuse_bit;
    if (old_top) {
        // The old top becomes an ordinary free chunk (or frees its segment).
        set_free(old_top, old_topsize);
        // No merging is needed: dispose folds a chunk freed just before the top into the top, so
        // the chunk before the old top is in use, and the one after it is the segment's record.
        insert_chunk(old_top, old_topsize);
        if (spans_segment(old_top, old_topsize))
            m.idle_bytes += old_topsize;
    }
    return take_from_top(nb);
}

// ---------------------------------------------------------------------------
// Allocation and freeing of chunks (heap lock held; counters untouched)

chunk* alloc_small(size_t nb) noexcept {
    unsigned idx = small_index(nb);
    // After the shift, bit 0 stands for the exact size and bit 1 for the next one up. With the low
    // bits 10, ~bits & 1 is 1 and idx moves on by one; with 01 or 11 it stays.
    unsigned bits = m.smallmap >> idx;
    if (bits & 3u) {
        // An exact fit, or one alignment step more: too little to split.
        idx += (~bits) & 1u;
        chunk* c = m.smallbins[idx];
        const size_t s = csize(c);
        unlink_chunk(c, s);
        set_inuse(c, s);
        return c;
    }
    // The victim comes before larger bins, so a run of small requests is cut from one chunk and
    // tends to lie together.
    if (nb <= m.dvsize) {
        chunk* c = m.dv;
        const size_t s = m.dvsize;
        const size_t rem = s - nb;
        if (rem >= heap_min_chunk) {
            c->head = nb | pinuse_bit | cinuse_bit;
            chunk* r = plus(c, nb);
            set_free(r, rem);
            m.dv = r;
            m.dvsize = rem;
        } else {
            m.dv = nullptr;
            m.dvsize = 0;
            set_inuse(c, s);
        }
        return c;
    }
    // Masks out the bins up to and including idx. For idx 3, (2u << 3) - 1 is 15, which drops bits
    // 0 to 3. The lowest bit left is then the smallest size that has a chunk.
    const unsigned above = idx + 1 < 32 ? m.smallmap & ~((2u << idx) - 1) : 0u;
    chunk* c = nullptr;
    if (above) {
        const unsigned j = static_cast<unsigned>(__builtin_ctz(above));
        c = m.smallbins[j];
    } else if (m.largemap) {
        // The lowest large bin in use is sorted, so its head is the smallest large chunk there is.
        const unsigned j = static_cast<unsigned>(__builtin_ctz(m.largemap));
        c = m.largebins[j];
    }
    if (c) {
        const size_t s = csize(c);
        unlink_chunk(c, s);
        // The remainder becomes the new victim and the old one, too small for this request, goes
        // to its bin.
        return carve(c, s, nb, true);
    }
    return nullptr;
}

chunk* alloc_large(size_t nb) noexcept {
    chunk* best = nullptr;
    if (m.largemap) {
        const unsigned idx = large_index(nb);
        // The bin is in ascending order, so the first chunk large enough is the closest fit in it.
        for (chunk* c = m.largebins[idx]; c; c = c->fd) {
            if (csize(c) >= nb) {
                best = c;
                break;
            }
        }
        // The chunks in this bin may all be too small for nb, but those in a higher bin are larger
        // than nb, and the head of the lowest such bin is the smallest of them.
        if (!best) {
            const unsigned above = idx + 1 < 32 ? m.largemap & ~((2u << idx) - 1) : 0u;
            if (above)
                best = m.largebins[__builtin_ctz(above)];
        }
    }
    // The victim wins when it fits at least as closely. For nb 2000 and a best of 4000, a victim
    // of 3000 is used, while one of 5000 is left whole and the binned chunk is split.
    if (best && !(m.dvsize >= nb && m.dvsize <= csize(best))) {
        const size_t s = csize(best);
        unlink_chunk(best, s);
        return carve(best, s, nb, false);
    }
    if (nb <= m.dvsize) {
        chunk* c = m.dv;
        const size_t s = m.dvsize;
        // Cleared before carving; otherwise replace_dv would find the old size and file the chunk
        // being handed out in a bin.
        m.dv = nullptr;
        m.dvsize = 0;
        return carve(c, s, nb, true);
    }
    return nullptr;
}

// A chunk of at least nb bytes (nb a chunk size), marked in use.
chunk* alloc_chunk(size_t nb) noexcept {
    start_heap();
    // The order is bins and victim, then the top as long as heap_min_top remains, then memory from
    // the system. The result may exceed nb and is not yet in in_use; each caller adds csize once
    // it has settled the final size.
    chunk* c = nb <= heap_max_small_size ? alloc_small(nb) : alloc_large(nb);
    if (c)
        return c;
    if (m.top && m.topsize >= nb + heap_min_top)
        return take_from_top(nb);
    return sys_alloc(nb);
}

// Frees the chunk p of psize bytes (its own in-use bit is ignored),
// coalescing with free neighbours.
void dispose(chunk* p, size_t psize) noexcept {
    bool to_dv = false;
    // The bit says that the chunk before is free, so its size is in prev_foot and its start can be
    // reached. If 64 free bytes precede a freed chunk of 96 and 128 free bytes follow, the result
    // is one chunk of 288.
    if (!pinuse(p)) {
        const size_t prevsize = p->prev_foot;
        chunk* prev = minus(p, prevsize);
        if (!ok_address(prev) || prevsize < heap_min_chunk || (prevsize & heap_align_mask) != 0)
            corrupted();
        // If either neighbour is the victim, the merged chunk takes over as victim and is not
        // filed in a bin.
        if (prev == m.dv) {
            if (m.dvsize != prevsize)
                corrupted();
            m.dv = nullptr;
            m.dvsize = 0;
            to_dv = true;
        } else {
            if (cinuse(prev) || csize(prev) != prevsize)
                corrupted();
            unlink_chunk(prev, prevsize);
        }
        p = prev;
        psize += prevsize;
    }
    chunk* next = plus(p, psize);
    // The second test also stops on a size of zero or one that wraps the address.
    if (!ok_address(next) || next <= p)
        corrupted();
    if (next == m.top) {
        // A chunk next to the top joins it and goes to no bin. If the chunk before was the victim,
        // that was cleared above, so no stale victim remains.
        m.topsize += psize;
        m.top = p;
        p->head = m.topsize | pinuse_bit;
        // Top space above the threshold goes back.
        const size_t threshold = params.trim_threshold.load(std::memory_order_relaxed);
        // Trims only when at least one whole granule lies above the threshold. A threshold of
        // heap_max_request or more turns this off, which also bounds the pad passed to trim_top.
        if (m.topsize > threshold && threshold < heap_max_request && m.topsize - threshold >= granularity())
            trim_top(threshold);
        return;
    }
    if (next == m.dv) {
        psize += m.dvsize;
        m.dv = nullptr;
        m.dvsize = 0;
        to_dv = true;
    } else if (!cinuse(next)) {
        const size_t nsize = csize(next);
        if (nsize < heap_min_chunk)
            corrupted();
        unlink_chunk(next, nsize);
        psize += nsize;
    }
    // Done once, after both sides are merged, so the head, the footer and the next chunk's bit
    // describe the final size.
    set_free(p, psize);
    if (to_dv) {
        m.dv = p;
        m.dvsize = psize;
    } else {
        insert_chunk(p, psize);
    }
    // p must not be used after the release, which may unmap the segment it lies in.
    if (psize >= heap_min_large_size && spans_segment(p, psize)) {
        m.idle_bytes += psize;
        const size_t threshold = params.trim_threshold.load(std::memory_order_relaxed);
        if (m.idle_bytes > threshold)
            release_unused_segments(threshold);
    }
}

// Aborts unless mem is a block handed out by this heap and still live.
chunk* live_chunk(const void* mem) noexcept {
    if ((reinterpret_cast<uintptr_t>(mem) & heap_align_mask) != 0)
        corrupted();
    chunk* c = mem2chunk(mem);
    if (!ok_address(c))
        corrupted();
    // Must come before the in-use test, because a mapped chunk has that bit clear as well. Going
    // back by prev_foot has to reach a page boundary, and the fence has to follow directly.
    if (is_mapped(c)) {
        const size_t page = page_size();
        const size_t s = csize(c);
        if (((reinterpret_cast<uintptr_t>(c) - c->prev_foot) & (page - 1)) != 0 || s < heap_min_chunk ||
            (s & heap_align_mask) != 0 || plus(c, s)->head != fence_head)
            corrupted();
        return c;
    }
    // A chunk freed into a segment keeps pinuse_bit set, so it is not taken for a mapped one above
    // and a second free of it stops here.
    if (!cinuse(c))
        corrupted();
    const size_t s = csize(c);
    if (s < heap_min_chunk || (s & heap_align_mask) != 0)
        corrupted();
    chunk* n = plus(c, s);
    // The next chunk has to agree that this one is in use. This can catch an old head left inside
    // a merged free chunk, where it may still read as in use while set_free has cleared the bit in
    // the chunk after.
    if (n <= c || !pinuse(n))
        corrupted();
    return c;
}

void free_chunk(chunk* c) noexcept {
    if (is_mapped(c)) {
        // Counted off before the chunk goes, because unmapping may take its head away.
        m.in_use -= csize(c);
        unmap_chunk(c);
        return;
    }
    const size_t s = csize(c);
    m.in_use -= s;
    dispose(c, s);
}

// Splits the tail of an in-use chunk c beyond nb off and frees it.
void split_tail(chunk* c, size_t nb) noexcept {
    const size_t s = csize(c);
    // The caller ensures that the remainder is at least heap_min_chunk. The tail is first dressed
    // as an in-use chunk so that dispose can merge it with whatever follows. in_use is not
    // adjusted here.
    const size_t rem = s - nb;
    c->head = (c->head & pinuse_bit) | nb | cinuse_bit;
    chunk* r = plus(c, nb);
    r->head = rem | pinuse_bit | cinuse_bit;
    dispose(r, rem);
}

inline bool oversized(size_t n) noexcept {
    if (n >= heap_max_request) {
        errno = ENOMEM;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// In-place resizing (heap lock held; minimum and maximum are chunk sizes).

bool resize_forward(chunk* c, size_t min_nb, size_t max_nb) noexcept {
    // The preferred size is tried first and the minimum only if that can't be had in place.
    if (is_mapped(c))
        return remap_chunk(c, max_nb) || remap_chunk(c, min_nb);
    const size_t s = csize(c);
    // A chunk that already meets the minimum is not grown towards the maximum. It is cut only when
    // the excess makes a chunk: with a maximum of 128 and a minimum chunk of 32, a size of 256 is
    // split and one of 144 is left.
    if (s >= min_nb) {
        if (s >= max_nb + heap_min_chunk)
            split_tail(c, max_nb);
        return true;
    }
    chunk* next = plus(c, s);
    if (next == m.top) {
        const size_t combined = s + m.topsize;
        // The top must keep heap_min_top. If that were 64, a chunk of 128 before a top of 1024
        // could grow to 1088 at most; with a maximum of 512 it becomes 512 and the top 640.
        if (combined < min_nb + heap_min_top)
            return false;
        const size_t ns = max_nb < combined - heap_min_top ? max_nb : combined - heap_min_top;
        c->head = (c->head & pinuse_bit) | ns | cinuse_bit;
        m.top = plus(c, ns);
        m.topsize = combined - ns;
        m.top->head = m.topsize | pinuse_bit;
        return true;
    }
    if (next == m.dv) {
        const size_t combined = s + m.dvsize;
        if (combined < min_nb)
            return false;
        const size_t ns = max_nb < combined ? max_nb : combined;
        const size_t rem = combined - ns;
        // What is left of the victim stays the victim. If it is too small to be a chunk, the block
        // absorbs it and may exceed the maximum a little.
        if (rem >= heap_min_chunk) {
            c->head = (c->head & pinuse_bit) | ns | cinuse_bit;
            chunk* r = plus(c, ns);
            set_free(r, rem);
            m.dv = r;
            m.dvsize = rem;
        } else {
            m.dv = nullptr;
            m.dvsize = 0;
            set_inuse(c, combined);
        }
        return true;
    }
    if (!cinuse(next)) {
        const size_t nsize = csize(next);
        if (nsize < heap_min_chunk || !ok_address(next))
            corrupted();
        const size_t combined = s + nsize;
        if (combined < min_nb)
            return false;
        // Unlinked before the block takes in the space, because growing makes the chunk's head and
        // links part of the caller's bytes.
        unlink_chunk(next, nsize);
        const size_t ns = max_nb < combined ? max_nb : combined;
        const size_t rem = combined - ns;
        if (rem >= heap_min_chunk) {
            c->head = (c->head & pinuse_bit) | ns | cinuse_bit;
            chunk* r = plus(c, ns);
            set_free(r, rem);
            insert_chunk(r, rem);
        } else {
            set_inuse(c, combined);
        }
        return true;
    }
    return false;
}

size_t gcd(size_t a, size_t b) noexcept {
    while (b) {
        const size_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// Bytes to take in front of a block so that its start stays aligned and the
// added space holds whole objects; 0 when no such amount exists.
size_t backward_amount(size_t target, size_t received, size_t s, size_t& granule) noexcept {
    // The bytes still missing after counting the whole objects that already fit. For s = 24,
    // received 100 and target 264, four objects take 96 bytes, so base is 168. expand calls this
    // only with received below target, so the subtraction doesn't wrap.
    const size_t base = target - received / s * s;
    if (is_power_of_two(s)) {
        if (target % s != 0)
            std::abort();  // caller misuse, like a double free
        // For a power of two, a multiple of the larger of s and the alignment satisfies both
        // conditions. With an alignment of 16, s = 4 and a base of 60, the answer is 64.
        const size_t unit = s > heap_alignment ? s : heap_alignment;
        granule = unit;
        return round_up(base, unit);
    }
    // The least common multiple of s and the alignment, the smallest step that keeps both whole
    // objects and alignment. For s = 24 and an alignment of 16 it is 24 / 8 * 16 = 48.
    granule = s / gcd(s, heap_alignment) * heap_alignment;
    if (s & 1) {
        // Odd sizes: whole granules (aligned and whole objects).
        if (base > SIZE_MAX - granule)
            return 0;
        return (base + granule - 1) / granule * granule;
    }
    // Even sizes: add the fewest whole objects that bring the amount to the
    // alignment; an amount that no whole objects can align fails.
    if (base % gcd(s, heap_alignment) != 0)
        return 0;
    // With an alignment of 16 and the base of 168 from s = 24, 168 leaves 8 over; adding one
    // object gives 192, which is aligned and holds eight objects.
    size_t mm = base;
    for (size_t k = 0; k < heap_alignment && (mm & heap_align_mask) != 0; ++k)
        mm += s;
    return (mm & heap_align_mask) == 0 ? mm : 0;
}

// Expansion of a live block in place (heap lock held).
void* expand(chunk* c, unsigned int command, size_t limit, size_t preferred, size_t* received, size_t s,
             size_t target) noexcept {
    if (preferred >= heap_max_request)
        preferred = heap_max_request - 1;
    *received = usable(c);
    // A block that already reaches the limit succeeds as it stands, even if it falls short of the
    // preferred size.
    if (*received >= limit)
        return chunk2mem(c);
    if (command & expand_fwd) {
        const size_t before = csize(c);
        if (resize_forward(c, heap_chunk_size(limit), heap_chunk_size(preferred))) {
            m.in_use += csize(c) - before;
            *received = usable(c);
            return chunk2mem(c);
        }
    } else if (*received >= preferred) {
        return chunk2mem(c);
    }
    // Going backward needs a free chunk before this one. For a mapped chunk prev_foot is an offset
    // and not a neighbour's size, and an object size of zero would be divided by in
    // backward_amount.
    if (!(command & expand_bwd) || is_mapped(c) || pinuse(c) || s == 0)
        return nullptr;
    size_t granule = 0;
    const size_t need = backward_amount(target, *received, s, granule);
    if (need == 0 || (need & heap_align_mask) != 0)
        return nullptr;
    const size_t prevsize = c->prev_foot;
    chunk* prev = minus(c, prevsize);
    if (!ok_address(prev) || prevsize < heap_min_chunk || (prevsize & heap_align_mask) != 0)
        corrupted();
    const bool prev_is_dv = prev == m.dv;
    if (!prev_is_dv && (cinuse(prev) || csize(prev) != prevsize))
        corrupted();
    if (prevsize < need)
        return nullptr;
    const size_t s_old = csize(c);
    chunk* start;
    size_t gained;
    // Too little would be left in front for a chunk, so all of it is taken, provided it is a
    // multiple of granule. With a granule of 48, a need of 144 and a minimum chunk of 32, a free
    // chunk of 144 serves but one of 160 is refused.
    if (prevsize < need + heap_min_chunk) {
        if (prevsize % granule != 0)
            return nullptr;
        if (prev_is_dv) {
            m.dv = nullptr;
            m.dvsize = 0;
        } else {
            unlink_chunk(prev, prevsize);
        }
        start = prev;
        gained = prevsize;
        start->head = (s_old + gained) | pinuse_bit | cinuse_bit;
    } else {
        const size_t keep = prevsize - need;
        if (!prev_is_dv)
            unlink_chunk(prev, prevsize);
        start = minus(c, need);
        gained = need;
        // Written before set_free, which clears pinuse_bit in this head and stores the footer just
        // below it. The space is taken from the end of the free chunk, so its front part stays
        // where it was and, if it is the victim, only its size changes.
        start->head = (s_old + gained) | cinuse_bit;
        set_free(prev, keep);
        start->head &= ~pinuse_bit;
        if (prev_is_dv)
            m.dvsize = keep;
        else
            insert_chunk(prev, keep);
    }
    m.in_use += gained;
    *received = usable(start);
    // The block now starts gained bytes earlier. Its contents have not been moved and still lie at
    // the old address, so the caller has to shift them.
    return chunk2mem(start);
}

// Shrinking (takes the heap lock itself).
int shrink(void* mem, size_t minbytes, size_t maxbytes, size_t* received, bool commit) noexcept {
    if (mem == nullptr)
        return 0;
    heap_guard guard;
    chunk* c = live_chunk(mem);
    *received = usable(c);
    if (minbytes >= heap_max_request || maxbytes >= heap_max_request) {
        errno = ENOMEM;
        return 0;
    }
    if (minbytes < heap_min_request)
        minbytes = heap_min_request;
    if (minbytes > maxbytes)
        return 0;
    const size_t nb = heap_chunk_size(minbytes);
    const size_t s = csize(c);
    if (s < nb)
        return 0;
    if (!is_mapped(c)) {
        // The surplus must be able to stand as a chunk. The size reported is the same with and
        // without commit, so a trial call tells what a real one would give.
        if (s - nb < heap_min_chunk)
            return 0;
        *received = nb - heap_chunk_overhead;
        if (commit) {
            m.in_use -= s - nb;
            split_tail(c, nb);
        }
        return 1;
    }
    // A mapped chunk is not reduced to a small block; if the upper limit allows nothing larger,
    // the request fails.
    if (maxbytes <= heap_max_small_request)
        return 0;
    const size_t nbl = nb > heap_min_large_size ? nb : heap_min_large_size;
    const size_t unit = granularity();
    // An excess of up to two granules is left in place and reported as a failure to shrink.
    if (s >= nbl + heap_size_field && s - nbl <= 2 * unit)
        return 0;  // not worth remapping
    const size_t page = page_size();
    const size_t offset = c->prev_foot;
    const size_t new_len = round_up(offset + nbl + heap_mapped_pad, page);
    const size_t old_len = mapping_length(c);
    if (new_len >= old_len)
        return 1;  // already as small as a mapping of it gets
    // The same arithmetic as remap_chunk followed by usable, so the trial reports what the commit
    // would yield.
    const size_t new_usable = new_len - offset - heap_fence - heap_mapped_overhead;
    if (!commit) {
        *received = new_usable;
        return 1;
    }
    const size_t before = csize(c);
    if (!remap_chunk(c, nbl))
        return 0;
    m.in_use -= before - csize(c);
    *received = usable(c);
    return 1;
}

// Links a chunk's block at the end of a chain.
inline void chain_append(vantle_cont_memchain_impl* chain, chunk* c) noexcept {
    // The link occupies the first bytes of the block itself, so no separate memory is needed.
    // chain->last is written through, so it must point at a node even when the chain is empty.
    auto* node = static_cast<vantle_cont_memchain_node*>(chunk2mem(c));
    node->next_node_ptr = nullptr;
    chain->last->next_node_ptr = node;
    chain->last = node;
    ++chain->count;
}

// Frees what a failed batch added after old_last and puts the chain back.
void chain_roll_back(vantle_cont_memchain_impl* chain, vantle_cont_memchain_node* old_last, size_t old_count) noexcept {
    vantle_cont_memchain_node* n = old_last->next_node_ptr;
    while (n) {
        // Read before the block is freed, since the link is stored in it. free_chunk also takes
        // back what split_into_chain added to in_use.
        vantle_cont_memchain_node* next = n->next_node_ptr;
        free_chunk(mem2chunk(n));
        n = next;
    }
    old_last->next_node_ptr = nullptr;
    chain->last = old_last;
    chain->count = old_count;
}

// Splits one in-use chunk into pieces of the given chunk sizes (the last
// taking the rest) and appends them to the chain.
template <class SizeOf>
void split_into_chain(chunk* c, size_t pieces, SizeOf size_of, vantle_cont_memchain_impl* chain) noexcept {
    const size_t total = csize(c);
    size_t done = 0;
    chunk* p = c;
    for (size_t i = 0; i < pieces; ++i) {
        // The last piece takes all that remains, so rounding surplus in the chunk isn't lost.
        // Splitting 208 bytes into three pieces of 64 gives 64, 64 and 80.
        const size_t k = i + 1 == pieces ? total - done : size_of(i);
        // The first piece keeps the original previous-in-use bit; each later one follows a piece
        // just marked in use. The flags are those of segment chunks, so c must not be a mapped
        // one.
        p->head = (i == 0 ? (c->head & pinuse_bit) : pinuse_bit) | k | cinuse_bit;
        chain_append(chain, p);
        done += k;
        p = plus(p, k);
    }
    m.in_use += total;
}

// Keeps batch allocation in segments, because pieces of a mapping could not be freed one by one.
// Create it with the heap lock held and after the guard, so that the flags are restored before the
// lock is released.
struct mapping_off {
    unsigned saved;
    mapping_off() noexcept : saved(m.mflags) {
        // Must come before the flag is cleared: on the first use of the heap, a later start_heap
        // would load the default flags again and undo the change.
        start_heap();
        saved = m.mflags;
        m.mflags &= ~use_mmap_flag;
    }
    ~mapping_off() { m.mflags = saved; }
};

}  // namespace

// ---------------------------------------------------------------------------
// Exported functions

command_result dlmalloc_allocation_command(unsigned int command, std::size_t sizeof_object, std::size_t limit_size,
                                           std::size_t preferred_size, std::size_t* received_size, void* reuse_ptr) {
    init_parameters();
    std::size_t dummy = 0;
    std::size_t* received = received_size ? received_size : &dummy;
    // Handled before the guard is taken, because shrink locks the heap itself. The two sizes swap
    // roles here: preferred_size is the lower bound and limit_size the upper, while for allocation
    // and expansion preferred_size must not be below limit_size.
    if (command & (shrink_in_place | try_shrink_in_place)) {
        if (shrink(reuse_ptr, preferred_size, limit_size, received, (command & shrink_in_place) != 0))
            return {reuse_ptr, 0};
        return {nullptr, 0};
    }
    *received = 0;
    if (preferred_size < limit_size)
        return {nullptr, 0};
    heap_guard guard;
    const bool expanding = reuse_ptr && (command & (expand_fwd | expand_bwd));
    chunk* old = expanding ? live_chunk(reuse_ptr) : nullptr;
    // Expanding towards the preferred size is tried first, then a new block of the preferred size,
    // then one of limit_size, and at last an expansion whose backward step aims only at
    // limit_size. The second member of the result is 1 when the old block was expanded. A new
    // block does not free the old one; that is left to the caller.
    if (expanding && preferred_size < heap_max_request) {
        if (void* p = expand(old, command, limit_size, preferred_size, received, sizeof_object, preferred_size))
            return {p, 1};
    }
    if (command & allocate_new) {
        if (oversized(limit_size))
            return {nullptr, 0};
        chunk* c = nullptr;
        if (preferred_size < heap_max_request)
            c = alloc_chunk(heap_chunk_size(preferred_size));
        if (!c && limit_size != preferred_size)
            c = alloc_chunk(heap_chunk_size(limit_size));
        if (c) {
            m.in_use += csize(c);
            *received = usable(c);
            return {chunk2mem(c), 0};
        }
        errno = ENOMEM;
    }
    if (expanding && limit_size < heap_max_request) {
        // The forward attempt is the same as before; what differs is the target, so a free chunk
        // in front that was too small for the preferred size may now be enough.
        if (void* p = expand(old, command, limit_size, preferred_size, received, sizeof_object, limit_size))
            return {p, 1};
    }
    return {nullptr, 0};
}

void* dlmalloc_malloc(std::size_t bytes) {
    std::size_t received = 0;
    return dlmalloc_allocation_command(allocate_new, 1, bytes, bytes, &received, nullptr).first;
}

void* dlmalloc_alloc(std::size_t minbytes, std::size_t preferred_bytes, std::size_t* received_bytes) {
    // The minimum is passed as the limit, so a failure at the preferred size is followed by a
    // second try at the minimum. A preferred size below the minimum returns null.
    return dlmalloc_allocation_command(allocate_new, 1, minbytes, preferred_bytes, received_bytes, nullptr).first;
}

void dlmalloc_free(void* mem) {
    // Null is ignored. Any other pointer has to pass live_chunk, which aborts on a mismatch and
    // returns no error.
    if (mem == nullptr)
        return;
    heap_guard guard;
    free_chunk(live_chunk(mem));
}

void* dlmalloc_memalign(std::size_t bytes, std::size_t alignment) {
    if (alignment <= heap_alignment)
        return dlmalloc_malloc(bytes);
    init_parameters();
    // The largest power of two that fits in the type. Beyond it, the doubling below would wrap to
    // zero and not end.
    if (alignment > (SIZE_MAX >> 1) + 1) {
        errno = ENOMEM;
        return nullptr;
    }
    // Rounds the alignment up to a power of two no smaller than heap_min_chunk. If that were 32,
    // an alignment of 100 would become 128.
    std::size_t a = heap_min_chunk;
    while (a < alignment)
        a <<= 1;
    // The padding must not wrap the request.
    if (bytes >= heap_max_request - a - heap_min_chunk) {
        errno = ENOMEM;
        return nullptr;
    }
    const std::size_t nb = heap_chunk_size(bytes);
    const std::size_t req = nb + a + heap_min_chunk - heap_chunk_overhead;
    heap_guard guard;
    chunk* c = alloc_chunk(heap_chunk_size(req));
    if (c == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    char* mem = static_cast<char*>(chunk2mem(c));
    if ((reinterpret_cast<uintptr_t>(mem) & (a - 1)) != 0) {
        char* aligned = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(mem) + a - 1) & ~(a - 1));
        chunk* br = mem2chunk(aligned);
        // The bytes in front must form a chunk, so a gap that is too short is widened by one more
        // alignment step. With a minimum chunk of 32, an alignment of 64 and a block address
        // ending in 0x30, the next boundary leaves 16 bytes, so the block moves to 0x80 with 80 in
        // front. The request was padded for this.
        if (reinterpret_cast<char*>(br) - reinterpret_cast<char*>(c) < static_cast<std::ptrdiff_t>(heap_min_chunk))
            br = plus(br, a);
        const std::size_t lead = static_cast<std::size_t>(reinterpret_cast<char*>(br) - reinterpret_cast<char*>(c));
        const std::size_t rest = csize(c) - lead;
        if (is_mapped(c)) {
            // The front of a mapping can't be freed separately. It is recorded as an offset, from
            // which mapping_length and unmap_chunk find the true start; mapped_bytes therefore
            // stays the same.
            br->prev_foot = c->prev_foot + lead;
            br->head = rest;
            m.mapped_chunk_bytes -= lead;
        } else {
            // The aligned part must have a valid in-use head before the front is disposed of:
            // dispose reads it as the next chunk, must not merge it, and then clears its
            // previous-in-use bit.
            br->head = rest | pinuse_bit | cinuse_bit;
            c->head = (c->head & pinuse_bit) | lead | cinuse_bit;
            dispose(c, lead);
        }
        c = br;
    }
    if (!is_mapped(c) && csize(c) >= nb + heap_min_chunk)
        split_tail(c, nb);
    // Counted only now, after front and tail have been given back, so it matches what
    // dlmalloc_free will later subtract.
    m.in_use += csize(c);
    return chunk2mem(c);
}

std::size_t dlmalloc_size(const void* mem) {
    if (mem == nullptr)
        return 0;
    const chunk* c = mem2chunk(mem);
    // A mapped chunk has the in-use bit clear as well, so both tests are needed to single out a
    // free chunk, for which the answer is 0.
    if (!cinuse(c) && !is_mapped(c))
        return 0;
    return usable(c);
}

std::size_t dlmalloc_chunksize(const void* mem) {
    if (mem == nullptr)
        return 0;
    return csize(mem2chunk(mem));
}

int dlmalloc_grow(void* oldmem, std::size_t minbytes, std::size_t maxbytes, std::size_t* received) {
    init_parameters();
    std::size_t dummy = 0;
    std::size_t* r = received ? received : &dummy;
    if (oversized(minbytes) || oversized(maxbytes))
        return 0;
    // A maximum below the minimum is raised to it. A block that is already well above the maximum
    // is cut down by resize_forward, so in_use may go down here too.
    if (maxbytes < minbytes)
        maxbytes = minbytes;
    heap_guard guard;
    chunk* c = live_chunk(oldmem);
    const std::size_t before = csize(c);
    if (!resize_forward(c, heap_chunk_size(minbytes), heap_chunk_size(maxbytes)))
        return 0;
    m.in_use = m.in_use + csize(c) - before;
    *r = usable(c);
    return 1;
}

int dlmalloc_shrink(void* oldmem, std::size_t minbytes, std::size_t maxbytes, std::size_t* received, int do_commit) {
    init_parameters();
    std::size_t dummy = 0;
    return shrink(oldmem, minbytes, maxbytes, received ? received : &dummy, do_commit != 0);
}

int dlmalloc_multialloc_nodes(std::size_t n_elements, std::size_t elem_size, std::size_t contiguous_elements,
                              vantle_cont_memchain_impl* pchain) {
    init_parameters();
    if (elem_size == 0 || elem_size >= heap_max_request)
        return 0;
    if (contiguous_elements != 0 && contiguous_elements != dlmalloc_all_contiguous && contiguous_elements > n_elements)
        return 0;
    const std::size_t k = heap_chunk_size(elem_size);
    // The number of nodes cut from one chunk. By default it is what fits in
    // heap_default_run_bytes, and at least one: if that were 4096, nodes of 48 bytes would come in
    // runs of 85, and a node of 10000 bytes would get a run of its own.
    std::size_t run;
    if (contiguous_elements == dlmalloc_all_contiguous)
        run = n_elements;
    else if (contiguous_elements == 0)
        run = heap_default_run_bytes / k + (k > heap_default_run_bytes ? 1 : 0);
    else
        run = contiguous_elements;
    if (n_elements == 0)
        return 1;
    // Bounds run * k, so the product computed in the loop can't overflow.
    if (run > (heap_max_request - heap_chunk_overhead) / k)
        return 0;
    heap_guard guard;
    mapping_off no_mapping;
    vantle_cont_memchain_node* old_last = pchain->last;
    const std::size_t old_count = pchain->count;
    std::size_t done = 0;
    while (done < n_elements) {
        const std::size_t r = run < n_elements - done ? run : n_elements - done;
        // The overhead is taken off because the r pieces already include theirs in k; the chunk
        // asked for is the sum of the pieces.
        chunk* c = alloc_chunk(heap_chunk_size(r * k - heap_chunk_overhead));
        if (c == nullptr) {
            chain_roll_back(pchain, old_last, old_count);
            return 0;
        }
        split_into_chain(
            c, r, [k](std::size_t) { return k; }, pchain);
        done += r;
    }
    return 1;
}

int dlmalloc_multialloc_arrays(std::size_t n_elements, const std::size_t* sizes, std::size_t sizeof_element,
                               std::size_t contiguous_elements, vantle_cont_memchain_impl* pchain) {
    init_parameters();
    if (sizeof_element == 0)
        return 0;
    const std::size_t max_elems = heap_max_request / sizeof_element;
    // The most bytes of chunk sizes that arrays sharing one chunk may add up to. An array that
    // exceeds it alone still gets a chunk to itself.
    std::size_t limit;
    if (contiguous_elements == 0)
        limit = heap_default_run_bytes - heap_chunk_overhead;
    else if (contiguous_elements == dlmalloc_all_contiguous)
        limit = heap_max_request;
    else if (contiguous_elements > max_elems)
        return 0;
    else if (contiguous_elements * sizeof_element > heap_chunk_overhead)
        limit = contiguous_elements * sizeof_element - heap_chunk_overhead;
    else
        limit = 0;  // every array its own run
    // Checked before anything is allocated, so a bad count costs nothing.
    for (std::size_t j = 0; j < n_elements; ++j)
        if (sizes[j] > max_elems)
            return 0;
    heap_guard guard;
    mapping_off no_mapping;
    vantle_cont_memchain_node* old_last = pchain->last;
    const std::size_t old_count = pchain->count;
    std::size_t i = 0;
    while (i < n_elements) {
        std::size_t total = heap_chunk_size(sizes[i] * sizeof_element);
        std::size_t j = i + 1;
        while (j < n_elements) {
            const std::size_t sz = heap_chunk_size(sizes[j] * sizeof_element);
            // Compared by subtraction so that the sum can't wrap. With a limit of 1000 and chunk
            // sizes of 400, 500 and 200, the first two share a run of 900, and the third, larger
            // than the 100 left, starts the next.
            if (total > limit || sz > limit - total)
                break;
            total += sz;
            ++j;
        }
        chunk* c = total - heap_chunk_overhead < heap_max_request
                       ? alloc_chunk(heap_chunk_size(total - heap_chunk_overhead))
                       : nullptr;
        if (c == nullptr) {
            chain_roll_back(pchain, old_last, old_count);
            return 0;
        }
        // The lambda looks sizes up from the start of this run, so i must not advance until the
        // split is done.
        split_into_chain(
            c, j - i, [&](std::size_t t) { return heap_chunk_size(sizes[i + t] * sizeof_element); }, pchain);
        i = j;
    }
    return 1;
}

void dlmalloc_multidealloc(vantle_cont_memchain_impl* pchain) {
    heap_guard guard;
    vantle_cont_memchain_node* n = pchain->root.next_node_ptr;
    while (n) {
        // Read before the free, which may overwrite or unmap the node. The chain header is not
        // reset, so it must be set up again before it is reused.
        vantle_cont_memchain_node* next = n->next_node_ptr;
        free_chunk(live_chunk(n));
        n = next;
    }
}

std::size_t dlmalloc_footprint() {
    heap_guard guard;
    return m.footprint;
}

namespace {

struct walk_totals {
    std::size_t free_bytes = 0;
    std::size_t free_chunks = 0;
};

walk_totals walk_free() noexcept {
    walk_totals t;
    for (segment* sg = m.seg; sg; sg = sg->next) {
        chunk* end = at(sg->base + sg->size - heap_segment_reserve);
        // Steps from the segment's base to its record chunk by chunk sizes. The top is not counted
        // and ends its segment's walk, as only the record follows it. The victim is counted like
        // any free chunk.
        for (chunk* c = at(sg->base); c < end; c = next_chunk(c)) {
            if (c == m.top)
                break;
            // A size of zero would keep the walk on the same chunk for ever.
            if (csize(c) == 0)
                corrupted();
            if (!cinuse(c)) {
                t.free_bytes += csize(c);
                ++t.free_chunks;
            }
        }
    }
    return t;
}

}  // namespace

std::size_t dlmalloc_allocated_memory() {
    init_parameters();
    heap_guard guard;
    if (m.top == nullptr)
        return 0;
    const walk_totals t = walk_free();
    // Charges heap_segment_reserve for each free chunk on top of its size, which
    // dlmalloc_malloc_stats does not, so this figure is never above the in-use figure there. The
    // subtraction stops at 0 because the charge may exceed the real overhead.
    const std::size_t unused =
        m.topsize + heap_segment_reserve + t.free_bytes + heap_segment_reserve * t.free_chunks + m.cached_bytes;
    return m.footprint > unused ? m.footprint - unused : 0;
}

std::size_t dlmalloc_in_use_memory() {
    heap_guard guard;
    return m.in_use;
}

int dlmalloc_all_deallocated() {
    heap_guard guard;
    return m.in_use == 0 ? 1 : 0;
}

malloc_stats_result dlmalloc_malloc_stats() {
    init_parameters();
    heap_guard guard;
    malloc_stats_result r{0, 0, 0};
    if (m.top == nullptr)
        return r;
    const walk_totals t = walk_free();
    r.peak_system_bytes = m.max_footprint;
    r.system_bytes = m.footprint;
    // Kept mappings count as free space.
    const std::size_t unused = m.topsize + heap_segment_reserve + t.free_bytes + m.cached_bytes;
    r.in_use_bytes = m.footprint > unused ? m.footprint - unused : 0;
    return r;
}

int dlmalloc_trim(std::size_t pad) {
    init_parameters();
    heap_guard guard;
    return sys_trim(pad) ? 1 : 0;
}

int dlmalloc_mallopt(int param_number, int value) {
    init_parameters();
    // Going through long sign-extends, so -1 becomes the largest size_t. As a trim threshold that
    // stops automatic trimming, and as a mapping threshold it is beyond the size of any chunk.
    const std::size_t v = static_cast<std::size_t>(static_cast<long>(value));
    switch (param_number) {
        case dlmalloc_trim_threshold_param:
            params.trim_threshold.store(v, std::memory_order_relaxed);
            return 1;
        case dlmalloc_mmap_threshold_param:
            params.mmap_threshold.store(v, std::memory_order_relaxed);
            return 1;
        case dlmalloc_granularity_param:
            // Segment sizes and trim amounts are rounded with this value, which needs a power of
            // two of at least a page. Segments mapped earlier are unaffected, as they are whole
            // pages either way.
            if (value > 0 && v >= page_size() && is_power_of_two(v)) {
                params.granularity.store(v, std::memory_order_relaxed);
                return 1;
            }
            return 0;
        default:
            return 0;
    }
}

int dlmalloc_malloc_check() {
    init_parameters();
    return 1;
}

void* dlmalloc_sync_create() {
    // The lock word lives in this heap, and 0 is the free state spin_acquire expects.
    void* p = dlmalloc_malloc(sizeof(unsigned int));
    if (p)
        *static_cast<unsigned int*>(p) = 0;
    return p;
}

void dlmalloc_sync_destroy(void* sync) {
    if (sync)
        dlmalloc_free(sync);
}

int dlmalloc_sync_lock(void* sync) {
    spin_acquire(static_cast<unsigned int*>(sync));
    return 1;
}

void dlmalloc_sync_unlock(void* sync) {
    spin_release(static_cast<unsigned int*>(sync));
}

int dlmalloc_global_sync_lock() {
    // Must come before the acquire: init_parameters takes the same lock on first use, and a thread
    // already holding it would wait for itself.
    init_parameters();
    spin_acquire(&param_lock);
    return 1;
}

void dlmalloc_global_sync_unlock() {
    spin_release(&param_lock);
}

// ---------------------------------------------------------------------------
// The walker

namespace detail {

namespace {

bool fail(dlmalloc_check_result* out, const char* what, const void* where) noexcept {
    // Records the failure and returns false, so check_all can return it directly and stop at the
    // first problem. snprintf cuts a message that is too long for the buffer.
    out->ok = 0;
    std::snprintf(out->message, sizeof out->message, "%s at %p", what, where);
    return false;
}

bool in_bin(chunk* c, size_t s) noexcept {
    unsigned idx;
    unsigned* map;
    chunk** bin = bin_of(s, idx, map);
    for (chunk* p = *bin; p; p = p->fd)
        if (p == c)
            return true;
    return false;
}

bool check_all(dlmalloc_check_result* out) noexcept {
    size_t inuse_bytes = 0;
    size_t seg_bytes = 0;
    // With no top or no victim there is nothing to look for, so these start out true.
    bool saw_top = m.top == nullptr;
    bool saw_dv = m.dvsize == 0;
    for (segment* sg = m.seg; sg; sg = sg->next) {
        ++out->segments;
        seg_bytes += sg->size;
        if (sg->size % page_size() != 0 || (reinterpret_cast<uintptr_t>(sg->base) & (page_size() - 1)) != 0)
            return fail(out, "segment not in whole pages", sg->base);
        chunk* rc = at(sg->base + sg->size - heap_segment_reserve);
        // The segment pointer itself comes from the list; it has to be the record found by
        // computing the position from base and size.
        if (record_of(rc) != sg || csize(rc) != heap_record_chunk || !cinuse(rc))
            return fail(out, "segment record out of place", sg);
        if (plus(rc, heap_record_chunk)->head != fence_head)
            return fail(out, "fence overwritten", rc);
        chunk* c = at(sg->base);
        if (!pinuse(c))
            return fail(out, "first chunk without previous-in-use", c);
        bool prev_free = false;
        while (c != rc) {
            if (c > rc)
                return fail(out, "chunk runs past its segment", c);
            const size_t s = csize(c);
            if (s < heap_min_chunk || (s & heap_align_mask) != 0)
                return fail(out, "bad chunk size", c);
            // The bit and prev_free must be opposites, so equality is the error.
            if (pinuse(c) == prev_free)
                return fail(out, "previous-in-use bit disagrees", c);
            ++out->chunks;
            chunk* n = plus(c, s);
            if (c == m.top) {
                if (sg != m.seg || n != rc || s != m.topsize || s < heap_min_top)
                    return fail(out, "top chunk out of place", c);
                if (prev_free)
                    return fail(out, "free chunk before top", c);
                saw_top = true;
                // The top counts as free for the bit in the record after it, but not in
                // free_chunks, which is compared with the bins further down.
                prev_free = true;
            } else if (cinuse(c)) {
                inuse_bytes += s;
                prev_free = false;
            } else {
                // Two free neighbours mean that a merge was missed; is_mapped and set_free both
                // depend on this not happening.
                if (prev_free)
                    return fail(out, "two free chunks adjacent", c);
                if (n->prev_foot != s)
                    return fail(out, "free chunk footer disagrees", c);
                ++out->free_chunks;
                out->free_bytes += s;
                if (c == m.dv) {
                    if (s != m.dvsize)
                        return fail(out, "victim size disagrees", c);
                    saw_dv = true;
                } else if (!in_bin(c, s)) {
                    return fail(out, "free chunk not in its bin", c);
                }
                prev_free = true;
            }
            c = n;
        }
        if (pinuse(rc) == prev_free)
            return fail(out, "record previous-in-use bit disagrees", rc);
    }
    if (!saw_top)
        return fail(out, "top chunk not found", m.top);
    if (!saw_dv)
        return fail(out, "victim not found", m.dv);
    // Bins: links, sizes, order and bitmaps.
    size_t binned = 0;
    for (unsigned i = 0; i < heap_small_bins + heap_large_bins; ++i) {
        const bool small = i < heap_small_bins;
        const unsigned idx = small ? i : i - static_cast<unsigned>(heap_small_bins);
        chunk* head = small ? m.smallbins[idx] : m.largebins[idx];
        const unsigned map = small ? m.smallmap : m.largemap;
        // The bit must be set exactly when the bin has a head; a mismatch would make an allocator
        // skip chunks or read through null.
        if (((map >> idx) & 1u) != (head != nullptr))
            return fail(out, "bin bitmap disagrees", head);
        size_t last = 0;
        for (chunk *p = head, *prev = nullptr; p; prev = p, p = p->fd) {
            if (p->bk != prev)
                return fail(out, "bin back link broken", p);
            if (cinuse(p) || p == m.dv || p == m.top)
                return fail(out, "binned chunk not free", p);
            const size_t s = csize(p);
            if (small ? small_index(s) != idx || s >= heap_min_large_size
                      : s < heap_min_large_size || large_index(s) != idx)
                return fail(out, "chunk in the wrong bin", p);
            if (!small && s < last)
                return fail(out, "large bin not sorted", p);
            last = s;
            ++binned;
        }
    }
    // Each free chunk the walk met was in its bin or was the victim. Equal counts show that the
    // bins hold nothing else, such as a chunk outside the segments.
    if (binned + (m.dvsize ? 1 : 0) != out->free_chunks)
        return fail(out, "binned chunks disagree with the walk", nullptr);
    out->mapped_chunks = m.mapped_count;
    size_t cached = 0;
    for (size_t i = 0; i < m.cached_count; ++i) {
        if (m.cached_len[i] == 0 || m.cached_len[i] % page_size() != 0 ||
            (reinterpret_cast<uintptr_t>(m.cached_base[i]) & (page_size() - 1)) != 0)
            return fail(out, "kept mapping not in whole pages", m.cached_base[i]);
        cached += m.cached_len[i];
    }
    out->cached_mappings = m.cached_count;
    out->cached_bytes = cached;
    if (m.cached_count > heap_mapping_cache_slots || cached != m.cached_bytes)
        return fail(out, "kept mappings disagree with their count", nullptr);
    // Together these three sums account for all memory taken from the system; a path that maps,
    // unmaps or resizes without adjusting the footprint shows up here.
    if (m.footprint != seg_bytes + m.mapped_bytes + cached)
        return fail(out, "footprint disagrees with the segments", nullptr);
    if (m.max_footprint < m.footprint)
        return fail(out, "peak below footprint", nullptr);
    // Holds only between operations, since callers update in_use before or after the chunks
    // change; the lock held by dlmalloc_check ensures that none is half done.
    if (m.in_use != inuse_bytes + m.mapped_chunk_bytes)
        return fail(out, "in-use counter disagrees with the chunks", nullptr);
    return true;
}

}  // namespace

int dlmalloc_check(dlmalloc_check_result* out) {
    dlmalloc_check_result local;
    // Without a result buffer the check still runs, and only the verdict is returned. The caller's
    // buffer is cleared first because the walk adds to its counters.
    if (out == nullptr)
        out = &local;
    std::memset(out, 0, sizeof *out);
    out->ok = 1;
    heap_guard guard;
    check_all(out);
    return out->ok;
}

}  // namespace detail

}  // namespace container
}  // namespace vantle
