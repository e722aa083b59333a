// Definitions of the UTF-8 facet, compiled once per library that carries it
// (after the same three namespace/export macros as the header). Do not also
// include the library's facet header in that translation unit: this file
// declares the class itself.

#include <vantle/detail/utf8_codecvt_facet.hpp>

#include <climits>
#include <cstdint>
#include <cstring>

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

    // While eight octets remain, every sequence lies wholly in the input, so
    // only the continuation octets need checking. The checks run in the same
    // order as the general loop below, which finishes the input.
    while (fe - f >= 8 && t != to_end) {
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

    // While six octets of room remain, every sequence fits without checking.
    while (f != from_end && te - t >= 6) {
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
