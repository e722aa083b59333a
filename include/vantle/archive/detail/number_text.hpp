// Reading a number token the way every archive reader does: std::from_chars,
// with the one case where the standard library refuses what the writers
// produce (subnormal long doubles) taken through strtold in the C locale.
#ifndef VANTLE_ARCHIVE_DETAIL_NUMBER_TEXT_HPP
#define VANTLE_ARCHIVE_DETAIL_NUMBER_TEXT_HPP

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <limits>
#include <string>
#include <system_error>
#include <type_traits>

namespace vantle {
namespace archive {
namespace detail {

// A subnormal long double written out; a value that underflows to zero or
// overflows is still out of range.
inline std::errc read_subnormal(const char* first, const char* last, long double& t) {
    static const ::locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", ::locale_t(0));
    if (!c_locale) {
        return std::errc::result_out_of_range;
    }
    const std::string token(first, last);  // strtold needs the terminator
    char* end = nullptr;
    const long double v = ::strtold_l(token.c_str(), &end, c_locale);
    const long double magnitude = v < 0 ? -v : v;
    if (end != token.c_str() + token.size() || v == 0 || !(magnitude < std::numeric_limits<long double>::min())) {
        return std::errc::result_out_of_range;
    }
    t = v;
    return std::errc();
}

template <class T>
std::from_chars_result number_from_chars(const char* first, const char* last, T& t) {
    std::from_chars_result result = std::from_chars(first, last, t);
    if constexpr (std::is_same<T, long double>::value) {
        if (result.ec == std::errc::result_out_of_range && result.ptr == last) {
            result.ec = read_subnormal(first, last, t);
        }
    }
    return result;
}

}  // namespace detail
}  // namespace archive
}  // namespace vantle

#endif
