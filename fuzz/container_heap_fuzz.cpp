// Fuzzes the general heap: the input is a program of allocations, frees,
// growth, shrinking, commands, aligned and batch allocations; every live
// block's contents are checked, and the heap walker checks every chunk, bin
// and counter after each step.
#include <vantle/container/detail/dlmalloc.hpp>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vc = vantle::container;

namespace {

// Turns fuzzer bytes into at most 400 heap operations on a table of 32 block slots, and aborts the
// process as soon as a check fails. A step reads an opcode, a slot and a seed, then the arguments
// its operation needs. An occupied slot is verified before the operation touches it, and put
// records and fills a new or resized block so that a later step can verify it. Blocks still live
// at the end are verified and freed, after which the memory in use must equal its starting value.
void check(bool ok) {
    if (!ok)
        std::abort();
}

struct reader {
    const std::uint8_t* p;
    std::size_t n;
    // Yields 0 once the input is used up, so an operation that runs out of bytes midway still
    // completes.
    std::uint8_t byte() {
        if (n == 0)
            return 0;
        --n;
        return *p++;
    }
    // Mostly small sizes, sometimes up to about 1 MiB.
    std::size_t size() {
        // The first byte picks the range, the next two the value: if both are 0x10, lo is 4112,
        // giving 4112 for k = 1 but 212 for k = 2.
        const std::uint8_t k = byte();
        const std::size_t lo = byte() | (std::size_t(byte()) << 8);
        switch (k % 8) {
            case 0:
                return lo % 20000 + (std::size_t(byte()) << 12);
            case 1:
                return lo % 5000;
            default:
                return lo % 300;
        }
    }
};

constexpr std::size_t slots = 32;

// A null p marks an empty slot. Only the first n bytes carry the pattern; the heap may report a
// larger usable size.
struct block {
    unsigned char* p;
    std::size_t n;
    unsigned char seed;
};

void fill(block& b) {
    for (std::size_t i = 0; i < b.n; ++i)
        b.p[i] = static_cast<unsigned char>(b.seed + i);
}

void verify(const block& b) {
    for (std::size_t i = 0; i < b.n; ++i)
        check(b.p[i] == static_cast<unsigned char>(b.seed + i));
}

// The arguments are taken by value, so a caller can pass the p and seed of the very block being
// overwritten. A zero-byte request must also give a non-null pointer.
void put(block& b, void* p, std::size_t n, unsigned char seed) {
    check(p != nullptr);
    check(reinterpret_cast<std::uintptr_t>(p) % vc::detail::heap_alignment == 0);
    check(vc::dlmalloc_size(p) >= n);
    b = block{static_cast<unsigned char*>(p), n, seed};
    fill(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    reader in{data, size};
    block live[slots] = {};
    const std::size_t base = vc::dlmalloc_in_use_memory();
    std::size_t steps = 0;
    while (in.n > 0 && steps++ < 400) {
        const std::uint8_t op = in.byte();
        block& b = live[in.byte() % slots];
        const unsigned char seed = in.byte();
        if (b.p)
            verify(b);
        switch (op % 9) {
            case 0:
            case 1: {
                if (b.p)
                    vc::dlmalloc_free(b.p);
                const std::size_t n = in.size();
                put(b, vc::dlmalloc_malloc(n), n, seed);
                break;
            }
            case 2:
                vc::dlmalloc_free(b.p);
                b = block{};
                break;
            case 3: {
                if (!b.p)
                    break;
                const std::size_t want = b.n + in.size();
                std::size_t got = 0;
                // On failure the slot keeps its old size and pattern. On success the address is
                // unchanged and the pattern is extended with the block's own seed.
                if (vc::dlmalloc_grow(b.p, want, want + in.size(), &got)) {
                    check(got >= want && got == vc::dlmalloc_size(b.p));
                    put(b, b.p, want, b.seed);
                }
                break;
            }
            case 4: {
                if (!b.p)
                    break;
                std::size_t got = 0;
                const int commit = seed & 1;
                const std::size_t before = vc::dlmalloc_size(b.p);
                if (vc::dlmalloc_shrink(b.p, b.n / 2, b.n, &got, commit)) {
                    check(got >= b.n / 2);
                    if (commit) {
                        check(got == vc::dlmalloc_size(b.p));
                        // If 300 bytes shrink to got = 160, n drops to 160 so later checks stay
                        // inside the block; a got of 312 leaves n at 300, where the pattern ends.
                        if (got < b.n)
                            b.n = got;
                    } else {
                        check(before == vc::dlmalloc_size(b.p));
                    }
                }
                break;
            }
            case 5: {
                if (!b.p)
                    break;
                static const std::size_t objs[] = {1, 2, 3, 4, 6, 8, 12, 16, 24, 40};
                const std::size_t s = objs[seed % 10];
                // This is a multiple of s above b.n, so the old contents fit: 100 bytes with s =
                // 24 and a byte of 3 give (4 + 1 + 3) * 24 = 192.
                const std::size_t limit = (b.n / s + 1 + in.byte() % 64) * s;
                const std::size_t preferred = limit + (in.byte() % 64) * s;
                const unsigned bits = (in.byte() & 7u) | vc::expand_bwd;
                std::size_t got = 0;
                vc::command_result r = vc::dlmalloc_allocation_command(bits, s, limit, preferred, &got, b.p);
                if (!r.first)
                    break;
                check(got >= limit && got == vc::dlmalloc_size(r.first));
                // Here the old block became part of the result, which may start lower by whole
                // objects, so the move can overlap and nothing is freed. Otherwise the result is a
                // separate block, and the old one is freed only after the copy.
                if (r.second) {
                    check(r.first <= static_cast<void*>(b.p));
                    check((b.p - static_cast<unsigned char*>(r.first)) % static_cast<std::ptrdiff_t>(s) == 0);
                    std::memmove(r.first, b.p, b.n);
                } else {
                    std::memcpy(r.first, b.p, b.n);
                    vc::dlmalloc_free(b.p);
                }
                b.p = static_cast<unsigned char*>(r.first);
                // Confirms that the old bytes arrived, before put rewrites the pattern over the
                // longer size.
                verify(b);
                put(b, r.first, limit, b.seed);
                break;
            }
            case 6: {
                if (b.p)
                    vc::dlmalloc_free(b.p);
                const std::size_t n = in.size();
                const std::size_t a = std::size_t(1) << (in.byte() % 14);
                void* p = vc::dlmalloc_memalign(n, a);
                check(reinterpret_cast<std::uintptr_t>(p) % a == 0);
                put(b, p, n, seed);
                break;
            }
            case 7: {
                vc::vantle_cont_memchain_impl chain;
                const std::size_t n = in.byte() % 40;
                const std::size_t e = 1 + in.size() % 600;
                // The n + 1 keeps the modulo defined when n is 0.
                const std::size_t c = in.byte() % 4 == 0 ? vc::dlmalloc_all_contiguous : in.byte() % (n + 1);
                check(vc::dlmalloc_multialloc_nodes(n, e, c, &chain) == 1);
                check(chain.count == n);
                std::size_t k = 0;
                for (auto* p = chain.root.next_node_ptr; p; p = p->next_node_ptr, ++k) {
                    check(vc::dlmalloc_size(p) >= e);
                    // Spares the link at the start of the node, which the loop still has to
                    // follow.
                    std::memset(reinterpret_cast<char*>(p) + sizeof(void*), 0x77, vc::dlmalloc_size(p) - sizeof(void*));
                }
                check(k == n);
                vc::dlmalloc_multidealloc(&chain);
                break;
            }
            default: {
                vc::vantle_cont_memchain_impl chain;
                std::size_t counts[16];
                const std::size_t n = in.byte() % 16;
                for (std::size_t i = 0; i < n; ++i)
                    counts[i] = in.size() % 2000;
                const std::size_t e = 1 + in.byte() % 32;
                const std::size_t h = in.byte() % 3 == 0 ? vc::dlmalloc_all_contiguous : in.byte();
                check(vc::dlmalloc_multialloc_arrays(n, counts, e, h, &chain) == 1);
                check(chain.count == n);
                vc::dlmalloc_multidealloc(&chain);
                break;
            }
        }
        // A break above leaves only the switch, so skipped operations are followed by this walk
        // too.
        vc::detail::dlmalloc_check_result r;
        check(vc::detail::dlmalloc_check(&r) == 1);
    }
    for (block& b : live) {
        if (b.p) {
            verify(b);
            vc::dlmalloc_free(b.p);
        }
    }
    check(vc::dlmalloc_in_use_memory() == base);
    vc::detail::dlmalloc_check_result r;
    check(vc::detail::dlmalloc_check(&r) == 1);
    return 0;
}
