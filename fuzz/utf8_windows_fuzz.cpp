// Fuzzes the UTF-8 facet against a plain octet-by-octet coder written here
// from the encoding's rules: in both directions, with input and output
// windows of every small size, the result code, both next positions and the
// characters produced must be the same. The facet's wide fast paths must
// never change any of them.
#include "detail/test/utf8_facet.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <string>
#include <vector>

namespace {

using result = std::codecvt_base::result;

const utf8_instance::utf8_codecvt_facet& facet() {
    static const utf8_instance::utf8_codecvt_facet f(1);
    return f;
}

void check(bool ok) {
    if (!ok)
        std::abort();
}

struct outcome {
    result r;
    std::size_t from_next;
    std::size_t to_next;
};

int continuation_count(unsigned char lead) {
    if (lead < 0x80)
        return 0;
    if (lead < 0xC0)
        return -1;
    if (lead < 0xE0)
        return 1;
    if (lead < 0xF0)
        return 2;
    if (lead < 0xF8)
        return 3;
    if (lead < 0xFC)
        return 4;
    if (lead < 0xFE)
        return 5;
    return -1;
}

const unsigned char lead_marker[] = {0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};

outcome reference_in(const unsigned char* in, std::size_t n, wchar_t* out, std::size_t room) {
    std::size_t i = 0, o = 0;
    while (i < n && o < room) {
        const int c = continuation_count(in[i]);
        if (c < 0)
            return {std::codecvt_base::error, i, o};
        const std::size_t lead = i;
        std::uint32_t value = in[i++] - lead_marker[c];
        for (int k = 0; k < c; ++k) {
            if (i == n)
                return {std::codecvt_base::partial, lead, o};
            if (in[i] < 0x80 || in[i] > 0xBF)
                return {std::codecvt_base::error, i, o};
            value = value * 64 + (in[i++] - 0x80);
        }
        out[o++] = static_cast<wchar_t>(value);
    }
    return {i == n ? std::codecvt_base::ok : std::codecvt_base::partial, i, o};
}

int out_continuations(std::uint32_t c) {
    return c < 0x80 ? 0 : c < 0x800 ? 1 : c < 0x10000 ? 2 : c < 0x200000 ? 3 : c < 0x4000000 ? 4 : 5;
}

outcome reference_out(const wchar_t* in, std::size_t n, unsigned char* out, std::size_t room) {
    std::size_t i = 0, o = 0;
    while (i < n && o < room) {
        const auto ch = static_cast<std::uint32_t>(in[i]);
        // Above 31 bits a lead octet would be 0xFE or 0xFF, which no reader
        // accepts: such a character is refused where it stands.
        if (ch > 0x7FFFFFFF)
            return {std::codecvt_base::error, i, o};
        const int c = out_continuations(ch);
        const std::size_t lead = o;
        out[o++] = static_cast<unsigned char>(lead_marker[c] + (ch >> (6 * c)));
        for (int k = 0; k < c; ++k) {
            if (o == room)
                return {std::codecvt_base::partial, i, lead};
            out[o++] = static_cast<unsigned char>(0x80 + ((ch >> (6 * (c - 1 - k))) % 64));
        }
        ++i;
    }
    return {i == n ? std::codecvt_base::ok : std::codecvt_base::partial, i, o};
}

void compare_in(const unsigned char* in, std::size_t n, std::size_t room) {
    std::vector<wchar_t> mine(room + 1), theirs(room + 1);
    const outcome want = reference_in(in, n, theirs.data(), room);
    std::mbstate_t state = std::mbstate_t();
    const char* from = reinterpret_cast<const char*>(in);
    const char* from_next = nullptr;
    wchar_t* to_next = nullptr;
    const result r = facet().in(state, from, from + n, from_next, mine.data(), mine.data() + room, to_next);
    check(r == want.r);
    check(static_cast<std::size_t>(from_next - from) == want.from_next);
    check(static_cast<std::size_t>(to_next - mine.data()) == want.to_next);
    check(std::memcmp(mine.data(), theirs.data(), want.to_next * sizeof(wchar_t)) == 0);
}

void compare_out(const wchar_t* in, std::size_t n, std::size_t room) {
    std::vector<unsigned char> mine(room + 1), theirs(room + 1);
    const outcome want = reference_out(in, n, theirs.data(), room);
    std::mbstate_t state = std::mbstate_t();
    const wchar_t* from_next = nullptr;
    char* to_next = nullptr;
    char* const to = reinterpret_cast<char*>(mine.data());
    const result r = facet().out(state, in, in + n, from_next, to, to + room, to_next);
    check(r == want.r);
    check(static_cast<std::size_t>(from_next - in) == want.from_next);
    check(static_cast<std::size_t>(to_next - to) == want.to_next);
    check(std::memcmp(mine.data(), theirs.data(), want.to_next) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Octets as UTF-8 input, every output window from 0 to 40 characters,
    // then the whole input with room for all of it.
    for (std::size_t room = 0; room <= 40; ++room)
        compare_in(data, size, room);
    compare_in(data, size, size + 1);
    // Input windows: every prefix length up to 64 octets.
    for (std::size_t n = 0; n <= size && n <= 64; ++n)
        compare_in(data, n, n);

    // The octets reread as wide characters (any 32-bit value, negative too),
    // and as small values that each take a known number of octets.
    std::vector<wchar_t> wide(size / sizeof(wchar_t));
    if (!wide.empty())
        std::memcpy(wide.data(), data, wide.size() * sizeof(wchar_t));
    std::vector<wchar_t> shaped(size);
    static const std::uint32_t bounds[] = {0x80, 0x800, 0x10000, 0x200000, 0x4000000, 0x80000000u};
    for (std::size_t i = 0; i < size; ++i)
        shaped[i] = static_cast<wchar_t>((data[i] * 2654435761u) % bounds[data[i] % 6]);
    for (const std::vector<wchar_t>* w : {&wide, &shaped}) {
        for (std::size_t room = 0; room <= 40; ++room)
            compare_out(w->data(), w->size(), room);
        compare_out(w->data(), w->size(), 6 * w->size() + 1);
    }
    return 0;
}
