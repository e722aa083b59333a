// Definitions of the UTF-8 facet, compiled once per library that carries it
// (after the same three namespace/export macros as the header). Do not also
// include the library's facet header in that translation unit: this file
// declares the class itself.

#include <vantle/detail/utf8_codecvt_facet.hpp>

#include <climits>
#include <cstdint>
#include <cstring>

// Defined as 0 beforehand, it leaves only the portable loops (to test them).
#if !defined(VANTLE_UTF8_WIDE_X86) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// GCC 12 takes the intrinsics' deliberately undefined start values for
// uninitialised reads once inlined.
#if defined(__clang__)
#include <immintrin.h>
#else
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif
#define VANTLE_UTF8_WIDE_X86 1
#elif !defined(VANTLE_UTF8_WIDE_X86)
#define VANTLE_UTF8_WIDE_X86 0
#endif

VANTLE_UTF8_BEGIN_NAMESPACE

namespace {

// Lead octet -> number of continuation octets, or -1 when it cannot lead.
inline int utf8_cont_count(unsigned char lead) {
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

// Indexed by the continuation count.
constexpr unsigned char utf8_lead_marker[6] = {0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};

inline unsigned utf8_cont_out_count(std::uint32_t w) {
    if (w < 0x80)
        return 0;
    if (w < 0x800)
        return 1;
    if (w < 0x10000)
        return 2;
    if (w < 0x200000)
        return 3;
    if (w < 0x4000000)
        return 4;
    return 5;
}

constexpr std::uint64_t utf8_high_bits = 0x8080808080808080ULL;

#if VANTLE_UTF8_WIDE_X86

// Whole 64-octet blocks of one- to four-octet sequences, decoded with byte
// permutes. Mixed text switches length every few characters, so the blocks
// are taken as they come rather than split into runs of one length. These
// run only where the CPU has the instructions (checked once).
#define VANTLE_UTF8_WIDE_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")))

inline bool utf8_wide_cpu() {
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
               __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
    }();
    return yes;
}

// Decodes while 64 octets and 64 characters of room remain, and stops before
// the first block holding anything but well-formed one- to four-octet
// sequences; the octet loops go on from there, so results, next positions
// and errors are theirs.
VANTLE_UTF8_WIDE_TARGET
void utf8_in_wide(const unsigned char*& from, const unsigned char* from_end, wchar_t*& to, wchar_t* to_end) {
    const unsigned char* f = from;
    wchar_t* t = to;
    const __m512i iota =
        _mm512_set_epi8(63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41, 40,
                        39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16,
                        15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    // Byte j of character lane i takes lead position i, plus j octets.
    const __m512i spread0 = _mm512_set_epi32(0x0F0F0F0F, 0x0E0E0E0E, 0x0D0D0D0D, 0x0C0C0C0C, 0x0B0B0B0B, 0x0A0A0A0A,
                                             0x09090909, 0x08080808, 0x07070707, 0x06060606, 0x05050505, 0x04040404,
                                             0x03030303, 0x02020202, 0x01010101, 0x00000000);
    const __m512i octet_step = _mm512_set1_epi32(0x03020100);
    const __m512i next16 = _mm512_set1_epi8(16);
    // By the lead's high nibble: the shift that ends the sequence at the
    // lane's top octet, and the value bits of each octet after it.
    const __m512i shift_by_lead = _mm512_set_epi32(0, 8, 16, 16, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24);
    const __m512i bits_by_lead = _mm512_set_epi32(
        0x3F3F3F07, 0x3F3F0F00, 0x3F1F0000, 0x3F1F0000, 0x7F000000, 0x7F000000, 0x7F000000, 0x7F000000, 0x7F000000,
        0x7F000000, 0x7F000000, 0x7F000000, 0x7F000000, 0x7F000000, 0x7F000000, 0x7F000000);
    const __m512i pair_weights = _mm512_set1_epi16(0x0140);      // high octet x 64 + low
    const __m512i quad_weights = _mm512_set1_epi32(0x00011000);  // high pair x 4096 + low

    while (from_end - f >= 64 && to_end - t >= 64) {
        const __m512i in = _mm512_loadu_si512(f);
        const std::uint64_t high = _mm512_movepi8_mask(in);
        if (high == 0) {
            _mm512_storeu_si512(t, _mm512_cvtepu8_epi32(_mm512_castsi512_si128(in)));
            _mm512_storeu_si512(t + 16, _mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(in, 1)));
            _mm512_storeu_si512(t + 32, _mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(in, 2)));
            _mm512_storeu_si512(t + 48, _mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(in, 3)));
            f += 64;
            t += 64;
            continue;
        }
        const std::uint64_t cont = _mm512_cmpeq_epi8_mask(
            _mm512_and_si512(in, _mm512_set1_epi8(static_cast<char>(0xC0))), _mm512_set1_epi8(static_cast<char>(0x80)));
        const std::uint64_t lead = ~cont;
        // Well-formed text has a lead in any four octets: the first one in
        // the last four ends the block.
        const std::uint64_t last_four = lead & 0xF000000000000000ULL;
        if (last_four == 0)
            break;
        const unsigned end = static_cast<unsigned>(__builtin_ctzll(last_four));
        const std::uint64_t keep = (std::uint64_t{1} << end) - 1;
        const std::uint64_t two = _mm512_cmpge_epu8_mask(in, _mm512_set1_epi8(static_cast<char>(0xC0))) & keep;
        const std::uint64_t three = _mm512_cmpge_epu8_mask(in, _mm512_set1_epi8(static_cast<char>(0xE0))) & keep;
        const std::uint64_t four = _mm512_cmpge_epu8_mask(in, _mm512_set1_epi8(static_cast<char>(0xF0))) & keep;
        const std::uint64_t five = _mm512_cmpge_epu8_mask(in, _mm512_set1_epi8(static_cast<char>(0xF8))) & keep;
        // Every continuation octet exactly where a lead asks for one.
        if (five != 0 || ((two << 1) | (three << 2) | (four << 3)) != (cont & keep))
            break;
        const std::uint64_t leads = lead & keep;
        const unsigned chars = static_cast<unsigned>(__builtin_popcountll(leads));
        const __m512i positions = _mm512_maskz_compress_epi8(leads, iota);
        __m512i spread = spread0;
        for (unsigned done = 0; done < chars; done += 16) {
            const __m512i at = _mm512_add_epi8(_mm512_permutexvar_epi8(spread, positions), octet_step);
            const __m512i octets = _mm512_permutexvar_epi8(at, in);
            const __m512i nibble = _mm512_srli_epi32(octets, 4);
            __m512i v = _mm512_sllv_epi32(octets, _mm512_permutexvar_epi32(nibble, shift_by_lead));
            v = _mm512_and_si512(v, _mm512_permutexvar_epi32(nibble, bits_by_lead));
            v = _mm512_madd_epi16(_mm512_maddubs_epi16(v, pair_weights), quad_weights);
            const unsigned left = chars - done;
            const __mmask16 store =
                left >= 16 ? static_cast<__mmask16>(0xFFFF) : static_cast<__mmask16>((1u << left) - 1);
            _mm512_mask_storeu_epi32(t + done, store, v);
            spread = _mm512_add_epi8(spread, next16);
        }
        f += end;
        t += chars;
    }
    from = f;
    to = t;
}

// Encodes 16 characters at a time while 16 remain and 64 octets of room,
// and stops before the first 16 holding a value of more than four octets.
VANTLE_UTF8_WIDE_TARGET
void utf8_out_wide(const wchar_t*& from, const wchar_t* from_end, unsigned char*& to, unsigned char* to_end) {
    const wchar_t* f = from;
    unsigned char* t = to;
    // Per character: octets (in order) of the value bits 18+, 12-17, 6-11, 0-5.
    const __m512i pick = _mm512_set1_epi64(0x20262C3200060C12LL);
    const __m512i value_bits = _mm512_set1_epi32(0x3F3F3FFF);
    const __m512i ones = _mm512_set1_epi32(-1);
    while (from_end - f >= 16 && to_end - t >= 64) {
        const __m512i w = _mm512_loadu_si512(f);
        if (_mm512_cmpge_epu32_mask(w, _mm512_set1_epi32(0x200000)) != 0)
            break;
        const __mmask16 one = _mm512_cmplt_epu32_mask(w, _mm512_set1_epi32(0x80));
        if (one == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(t), _mm512_cvtepi32_epi8(w));
            f += 16;
            t += 16;
            continue;
        }
        const __mmask16 two = _mm512_cmplt_epu32_mask(w, _mm512_set1_epi32(0x800));
        const __mmask16 three = _mm512_cmplt_epu32_mask(w, _mm512_set1_epi32(0x10000));
        // Shift right by the octets the character does not use.
        __m512i shift = _mm512_maskz_mov_epi32(three, _mm512_set1_epi32(8));
        shift = _mm512_mask_mov_epi32(shift, two, _mm512_set1_epi32(16));
        shift = _mm512_mask_mov_epi32(shift, one, _mm512_set1_epi32(24));
        __m512i marker = _mm512_set1_epi32(static_cast<int>(0x808080F0u));
        marker = _mm512_mask_mov_epi32(marker, three, _mm512_set1_epi32(0x008080E0));
        marker = _mm512_mask_mov_epi32(marker, two, _mm512_set1_epi32(0x000080C0));
        __m512i v = _mm512_and_si512(_mm512_multishift_epi64_epi8(pick, w), value_bits);
        v = _mm512_or_si512(_mm512_srlv_epi32(v, shift), marker);
        v = _mm512_mask_mov_epi32(v, one, w);
        const std::uint64_t used = _mm512_movepi8_mask(_mm512_srlv_epi32(ones, shift));
        const unsigned octets = static_cast<unsigned>(__builtin_popcountll(used));
        _mm512_mask_storeu_epi8(t, _bzhi_u64(~std::uint64_t{0}, octets), _mm512_maskz_compress_epi8(used, v));
        f += 16;
        t += octets;
    }
    from = f;
    to = t;
}

#endif

}  // namespace

utf8_codecvt_facet::utf8_codecvt_facet(std::size_t no_locale_manage)
    : std::codecvt<wchar_t, char, std::mbstate_t>(no_locale_manage) {}

utf8_codecvt_facet::~utf8_codecvt_facet() {}

unsigned int utf8_codecvt_facet::get_octet_count(unsigned char lead_octet) {
    int c = utf8_cont_count(lead_octet);
    return c < 0 ? 6 : static_cast<unsigned>(c) + 1;
}

unsigned int utf8_codecvt_facet::get_cont_octet_out_count(wchar_t word) {
    return utf8_cont_out_count(static_cast<std::uint32_t>(word));
}

std::codecvt_base::result utf8_codecvt_facet::do_in(std::mbstate_t&, const char* from, const char* from_end,
                                                    const char*& from_next, wchar_t* to, wchar_t* to_end,
                                                    wchar_t*& to_next) const {
    const unsigned char* f = reinterpret_cast<const unsigned char*>(from);
    const unsigned char* const fe = reinterpret_cast<const unsigned char*>(from_end);
    wchar_t* t = to;
    result res = ok;

#if VANTLE_UTF8_WIDE_X86
    const bool wide = fe - f >= 64 && to_end - t >= 64 && utf8_wide_cpu();
#endif
    for (;;) {
        const unsigned char* limit = fe;
#if VANTLE_UTF8_WIDE_X86
        if (wide) {
            utf8_in_wide(f, fe, t, to_end);
            // Stopped at a block it does not take: past that block, try again.
            if (fe - f >= 128 && to_end - t >= 128)
                limit = f + 64;
        }
#endif
        // While eight octets remain, every sequence lies wholly in the input, so
        // only the continuation octets need checking. The checks run in the same
        // order as the general loop below, which finishes the input.
        while (f < limit && fe - f >= 8 && t != to_end) {
            const unsigned char lead = *f;
            if (lead < 0x80) {
                std::uint64_t word;
                std::memcpy(&word, f, 8);
                const std::uint64_t high = word & utf8_high_bits;
                if (high == 0 && to_end - t >= 8) {
                    for (int i = 0; i < 8; ++i)
                        t[i] = static_cast<wchar_t>(f[i]);
                    f += 8;
                    t += 8;
                    continue;
                }
                // The ASCII octets before the first other one (at least the lead).
                std::ptrdiff_t n = high ? __builtin_ctzll(high) / 8 : 8;
                if (n > to_end - t)
                    n = to_end - t;
                for (std::ptrdiff_t i = 0; i < n; ++i)
                    t[i] = static_cast<wchar_t>(f[i]);
                f += n;
                t += n;
                continue;
            }
            if (lead < 0xE0) {
                if (lead < 0xC0) {
                    res = error;
                    break;
                }
                const unsigned char c1 = f[1];
                if ((c1 & 0xC0) != 0x80) {
                    f += 1;
                    res = error;
                    break;
                }
                *t++ = static_cast<wchar_t>(((lead & 0x1Fu) << 6) | (c1 & 0x3Fu));
                f += 2;
                continue;
            }
            if (lead < 0xF0) {
                const unsigned char c1 = f[1];
                const unsigned char c2 = f[2];
                if ((c1 & 0xC0) != 0x80) {
                    f += 1;
                    res = error;
                    break;
                }
                if ((c2 & 0xC0) != 0x80) {
                    f += 2;
                    res = error;
                    break;
                }
                *t++ = static_cast<wchar_t>(((lead & 0x0Fu) << 12) | ((c1 & 0x3Fu) << 6) | (c2 & 0x3Fu));
                f += 3;
                continue;
            }
            // Four octets and longer, and invalid leads.
            const int cont = utf8_cont_count(lead);
            if (cont < 0) {
                res = error;
                break;
            }
            std::uint32_t ucs = lead - utf8_lead_marker[cont];
            int i = 1;
            for (; i <= cont; ++i) {
                const unsigned char c = f[i];
                if ((c & 0xC0) != 0x80)
                    break;
                ucs = (ucs << 6) | (c & 0x3Fu);
            }
            if (i <= cont) {
                f += i;
                res = error;
                break;
            }
            *t++ = static_cast<wchar_t>(ucs);
            f += cont + 1;
        }
        if (res != ok || limit == fe || f < limit)
            break;
    }

    while (res == ok && f != fe && t != to_end) {
        const unsigned char lead = *f;
        if (lead < 0x80) {
            *t++ = static_cast<wchar_t>(lead);
            ++f;
            continue;
        }
        const int cont = utf8_cont_count(lead);
        if (cont < 0) {
            res = error;
            break;
        }
        const unsigned char* const start = f;
        std::uint32_t ucs = lead - utf8_lead_marker[cont];
        ++f;
        int i = 0;
        for (; i != cont && f != fe; ++i, ++f) {
            const unsigned char c = *f;
            if (c < 0x80 || c > 0xBF)
                break;
            ucs = ucs * 64 + (c - 0x80u);
        }
        if (i != cont && f != fe) {
            res = error;  // f is at the bad continuation octet
            break;
        }
        if (i != cont) {
            // Incomplete at the end of the input: leave it for the next call.
            f = start;
            res = partial;
            break;
        }
        *t++ = static_cast<wchar_t>(ucs);
    }
    if (res == ok && f != fe)
        res = partial;  // the output is full
    from_next = reinterpret_cast<const char*>(f);
    to_next = t;
    return res;
}

std::codecvt_base::result utf8_codecvt_facet::do_out(std::mbstate_t&, const wchar_t* from, const wchar_t* from_end,
                                                     const wchar_t*& from_next, char* to, char* to_end,
                                                     char*& to_next) const {
    const wchar_t* f = from;
    unsigned char* t = reinterpret_cast<unsigned char*>(to);
    unsigned char* const te = reinterpret_cast<unsigned char*>(to_end);
    result res = ok;

#if VANTLE_UTF8_WIDE_X86
    const bool wide = from_end - f >= 16 && te - t >= 64 && utf8_wide_cpu();
#endif
    for (;;) {
        const wchar_t* limit = from_end;
#if VANTLE_UTF8_WIDE_X86
        if (wide) {
            utf8_out_wide(f, from_end, t, te);
            // Stopped at 16 characters it does not take: past them, try again.
            if (from_end - f >= 32 && te - t >= 160)
                limit = f + 16;
        }
#endif
        // While six octets of room remain, every sequence fits without checking.
        while (f < limit && te - t >= 6) {
            const std::uint32_t w = static_cast<std::uint32_t>(*f);
            if (w < 0x80) {
                if (from_end - f >= 8 && te - t >= 8) {
                    std::uint32_t any = 0;
                    for (int i = 0; i < 8; ++i)
                        any |= static_cast<std::uint32_t>(f[i]);
                    if (any < 0x80) {
                        for (int i = 0; i < 8; ++i)
                            t[i] = static_cast<unsigned char>(f[i]);
                        f += 8;
                        t += 8;
                        continue;
                    }
                }
                *t++ = static_cast<unsigned char>(w);
                ++f;
                continue;
            }
            if (w < 0x800) {
                t[0] = static_cast<unsigned char>(0xC0 | (w >> 6));
                t[1] = static_cast<unsigned char>(0x80 | (w & 0x3F));
                t += 2;
                ++f;
                continue;
            }
            if (w < 0x10000) {
                t[0] = static_cast<unsigned char>(0xE0 | (w >> 12));
                t[1] = static_cast<unsigned char>(0x80 | ((w >> 6) & 0x3F));
                t[2] = static_cast<unsigned char>(0x80 | (w & 0x3F));
                t += 3;
                ++f;
                continue;
            }
            // Above 31 bits the lead octet would be 0xFE or 0xFF, which no reader
            // (this facet's input side included) accepts.
            if (w > 0x7FFFFFFF) {
                res = error;
                break;
            }
            const unsigned cont = utf8_cont_out_count(w);
            *t++ = static_cast<unsigned char>(utf8_lead_marker[cont] + (w >> (6 * cont)));
            for (unsigned i = 0; i != cont; ++i)
                *t++ = static_cast<unsigned char>(0x80 + ((w >> (6 * (cont - 1 - i))) & 0x3F));
            ++f;
        }
        if (res != ok || limit == from_end || f < limit)
            break;
    }

    while (res == ok && f != from_end && t != te) {
        const std::uint32_t w = static_cast<std::uint32_t>(*f);
        if (w > 0x7FFFFFFF) {
            res = error;
            break;
        }
        const unsigned cont = utf8_cont_out_count(w);
        unsigned char* const start = t;
        *t++ = static_cast<unsigned char>(utf8_lead_marker[cont] + (w >> (6 * cont)));
        unsigned i = 0;
        for (; i != cont && t != te; ++i)
            *t++ = static_cast<unsigned char>(0x80 + ((w >> (6 * (cont - 1 - i))) & 0x3F));
        if (i != cont) {
            // No room for the whole sequence: nothing of it is reported written.
            t = start;
            res = partial;
            break;
        }
        ++f;
    }
    if (res == ok && f != from_end)
        res = partial;  // the output is full
    from_next = f;
    to_next = reinterpret_cast<char*>(t);
    return res;
}

std::codecvt_base::result utf8_codecvt_facet::do_unshift(std::mbstate_t&, char* from, char*, char*& next) const {
    next = from;
    return ok;
}

int utf8_codecvt_facet::do_encoding() const noexcept {
    return 0;
}

bool utf8_codecvt_facet::do_always_noconv() const noexcept {
    return false;
}

int utf8_codecvt_facet::do_length(std::mbstate_t&, const char* from, const char* from_end,
                                  std::size_t max_limit) const {
    // The count is returned as an int: octets beyond INT_MAX are never
    // counted, so a huge input yields a smaller true count, not a wrapped one.
    if (static_cast<std::size_t>(from_end - from) > static_cast<std::size_t>(INT_MAX))
        from_end = from + INT_MAX;
    const char* p = from;
    std::size_t chars = 0;
    while (chars < max_limit && p != from_end) {
        const std::size_t count = get_octet_count(static_cast<unsigned char>(*p));
        if (count > static_cast<std::size_t>(from_end - p))
            break;
        p += count;
        ++chars;
    }
    return static_cast<int>(p - from);
}

int utf8_codecvt_facet::do_length(const std::mbstate_t& state, const char* from, const char* from_end,
                                  std::size_t max_limit) const {
    // A copy, so an override that writes its state never writes a const one.
    std::mbstate_t copy = state;
    return do_length(copy, from, from_end, max_limit);
}

int utf8_codecvt_facet::do_max_length() const noexcept {
    return 6;
}

VANTLE_UTF8_END_NAMESPACE
