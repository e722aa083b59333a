// Narrow text in the wide text archive: bytes widened and narrowed by the
// stream's classification facet, with a byte-preserving fallback for bytes
// the locale has no wide form of.
#ifndef VANTLE_ARCHIVE_DETAIL_WIDE_TEXT_HPP
#define VANTLE_ARCHIVE_DETAIL_WIDE_TEXT_HPP

#include <cstdint>
#include <locale>

namespace vantle {
namespace archive {
namespace detail {

// A byte with no wide form is stored as a lone low surrogate, 0xDC00 plus
// the byte: no locale widens a byte to one, and none narrows one, so the
// byte comes back as it went in instead of as NUL.
constexpr std::uint32_t wide_byte_escape = 0xDC00;

inline wchar_t widen_byte(const std::ctype<wchar_t>& ct, char c) {
    const wchar_t w = ct.widen(c);
    if (ct.narrow(w, '\0') == c) {
        return w;
    }
    return static_cast<wchar_t>(wide_byte_escape + static_cast<unsigned char>(c));
}

inline char narrow_byte(const std::ctype<wchar_t>& ct, wchar_t w) {
    const auto n = static_cast<std::uint32_t>(w);
    if (n >= wide_byte_escape && n <= wide_byte_escape + 0xFF) {
        return static_cast<char>(static_cast<unsigned char>(n - wide_byte_escape));
    }
    return ct.narrow(w, '\0');
}

}  // namespace detail
}  // namespace archive
}  // namespace vantle

#endif
