// String conversions through any wide/narrow code-conversion facet, in
// 32-character steps; the base of the libraries' from_8_bit/to_8_bit.
#ifndef VANTLE_DETAIL_UTF8_CONVERT_HPP
#define VANTLE_DETAIL_UTF8_CONVERT_HPP

#include <vantle/exception/wrapexcept.hpp>

#include <cwchar>
#include <locale>
#include <stdexcept>
#include <string>

namespace vantle {
namespace detail {

using wide_codecvt = std::codecvt<wchar_t, char, std::mbstate_t>;

// Runs fun(state, from, from_end, from_next, to, to_end, to_next) until the
// input is used up. An error, or a step that produces nothing (an incomplete
// sequence at the end), fails the whole conversion.
template <class ToChar, class FromChar, class Fun>
std::basic_string<ToChar> convert_8_bit(const std::basic_string<FromChar>& s, Fun fun) {
    std::basic_string<ToChar> result;
    // Octets to wide characters never grows the count, and wide characters to
    // octets never shrinks it: one allocation usually suffices.
    result.reserve(s.size());
    std::mbstate_t state = std::mbstate_t();
    const FromChar* from = s.data();
    const FromChar* from_end = from + s.size();
    while (from != from_end) {
        ToChar buffer[32];
        ToChar* to_next = buffer;
        const FromChar* from_next = from;
        std::codecvt_base::result r = fun(state, from, from_end, from_next, buffer, buffer + 32, to_next);
        if (r == std::codecvt_base::error || to_next == buffer)
            VANTLE_THROW_EXCEPTION(std::logic_error("character conversion failed"));
        result.append(buffer, to_next);
        from = from_next;
    }
    return result;
}

inline std::wstring convert_from_8_bit(const std::string& s, const wide_codecvt& cvt) {
    return convert_8_bit<wchar_t>(s, [&cvt](std::mbstate_t& state, const char* from, const char* from_end,
                                            const char*& from_next, wchar_t* to, wchar_t* to_end, wchar_t*& to_next) {
        return cvt.in(state, from, from_end, from_next, to, to_end, to_next);
    });
}

inline std::string convert_to_8_bit(const std::wstring& s, const wide_codecvt& cvt) {
    return convert_8_bit<char>(s, [&cvt](std::mbstate_t& state, const wchar_t* from, const wchar_t* from_end,
                                         const wchar_t*& from_next, char* to, char* to_end, char*& to_next) {
        return cvt.out(state, from, from_end, from_next, to, to_end, to_next);
    });
}

}  // namespace detail
}  // namespace vantle

#endif
