// Fuzzes the memory resources with arbitrary allocate / deallocate / release
// sequences: every block is aligned as asked (up to the fundamental
// alignment), never overlaps another live block (each is filled with its own
// pattern and checked when freed and at the end), and everything taken from
// upstream is given back, with the size and alignment it was taken with, once
// the resource is released and destroyed.
#include <vantle/container.hpp>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <vector>

namespace {

namespace pmr = vantle::container::pmr;

void check(bool ok) {
    if (!ok)
        std::abort();
}

// Upstream that checks what the resource hands back.
class checking_upstream final : public pmr::memory_resource {
public:
    ~checking_upstream() override { check(live_.empty()); }
    std::size_t live() const { return live_.size(); }

private:
    struct block {
        std::size_t size;
        std::size_t alignment;
    };
    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        check(alignment != 0 && (alignment & (alignment - 1)) == 0);
        void* p = ::operator new(bytes ? bytes : 1, std::align_val_t(alignment));
        live_[p] = block{bytes, alignment};
        return p;
    }
    void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override {
        const auto it = live_.find(p);
        check(it != live_.end());
        check(it->second.size == bytes && it->second.alignment == alignment);
        live_.erase(it);
        ::operator delete(p, std::align_val_t(alignment));
    }
    bool do_is_equal(const pmr::memory_resource& other) const noexcept override { return this == &other; }

    std::map<void*, block> live_;
};

struct reader {
    const std::uint8_t* p;
    std::size_t n;
    bool empty() const { return n == 0; }
    std::uint8_t byte() {
        if (!n)
            return 0;
        --n;
        return *p++;
    }
    std::size_t word() { return byte() | std::size_t(byte()) << 8; }
};

struct live_block {
    unsigned char* p;
    std::size_t size;
    std::size_t alignment;
    unsigned char tag;
};

// Small blocks are patterned whole; large ones at both ends, where an
// overlap with a neighbour shows first, so runs stay fast.
template <class Visit>
void pattern_bytes(const live_block& b, Visit visit) {
    constexpr std::size_t edge = 128;
    for (std::size_t i = 0; i < b.size; ++i) {
        if (i == edge && b.size > 2 * edge)
            i = b.size - edge;
        visit(b.p[i], static_cast<unsigned char>(b.tag + i * 7));
    }
}

void fill(const live_block& b) {
    pattern_bytes(b, [](unsigned char& c, unsigned char v) { c = v; });
}

void verify(const live_block& b) {
    pattern_bytes(b, [](unsigned char& c, unsigned char v) { check(c == v); });
}

template <class Release>
void drive(pmr::memory_resource& r, reader& in, bool frees, Release release) {
    std::vector<live_block> live;
    std::size_t live_bytes = 0;
    unsigned char tag = 0;
    for (int step = 0; step < 2048 && !in.empty(); ++step) {
        const std::uint8_t op = in.byte();
        if (op < 160) {
            std::size_t size = in.word();
            if (op % 16 == 0)
                size <<= 4;  // now and then past the largest pool block
            const std::size_t alignment = std::size_t(1) << (op % 5);
            if (live_bytes + size > (std::size_t(16) << 20))
                continue;
            live_block b{static_cast<unsigned char*>(r.allocate(size, alignment)), size, alignment, ++tag};
            // Only a monotonic resource that has no buffer yet answers a
            // zero-byte request with null (its current position).
            check(b.p != nullptr || size == 0);
            check(reinterpret_cast<std::uintptr_t>(b.p) % alignment == 0);
            fill(b);
            live.push_back(b);
            live_bytes += size;
        } else if (op < 240) {
            if (live.empty())
                continue;
            const std::size_t i = in.word() % live.size();
            verify(live[i]);
            if (frees)
                r.deallocate(live[i].p, live[i].size, live[i].alignment);
            live_bytes -= live[i].size;
            live[i] = live.back();
            live.pop_back();
        } else {
            for (const live_block& b : live)
                verify(b);
            live.clear();
            live_bytes = 0;
            release();
        }
    }
    for (const live_block& b : live)
        verify(b);
    if (frees)
        for (const live_block& b : live)
            r.deallocate(b.p, b.size, b.alignment);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    reader in{data, size};
    checking_upstream upstream;
    const std::uint8_t kind = in.byte() % 5;
    pmr::pool_options options;
    options.blocks_per_chunk_limit = in.word();
    options.largest_pool_block = in.word();
    switch (kind) {
        case 0: {
            pmr::monotonic_buffer_resource r(&upstream);
            drive(r, in, false, [&] { r.release(); });
            r.release();
            check(upstream.live() == 0);
            break;
        }
        case 1: {
            pmr::monotonic_buffer_resource r(in.word(), &upstream);
            drive(r, in, false, [&] { r.release(); });
            break;
        }
        case 2: {
            alignas(16) static unsigned char buffer[4096];
            const std::size_t offset = in.byte() % 16;
            pmr::monotonic_buffer_resource r(buffer + offset, sizeof buffer - offset, &upstream);
            drive(r, in, false, [&] { r.release(); });
            break;
        }
        case 3: {
            pmr::unsynchronized_pool_resource r(options, &upstream);
            drive(r, in, true, [&] { r.release(); });
            break;
        }
        default: {
            pmr::synchronized_pool_resource r(options, &upstream);
            drive(r, in, true, [&] { r.release(); });
            break;
        }
    }
    return 0;
}
