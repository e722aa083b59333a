// UTF-8 to wide and back with the archives' UTF-8 facet, for the wide XML
// archives' narrow text.
#ifndef VANTLE_ARCHIVE_DETAIL_WIDE_UTF8_HPP
#define VANTLE_ARCHIVE_DETAIL_WIDE_UTF8_HPP

#include <vantle/archive/detail/utf8_codecvt_facet.hpp>
#include <vantle/archive/iterators/dataflow_exception.hpp>

#include <cstddef>
#include <cwchar>
#include <locale>
#include <string>

namespace vantle {
namespace archive {
namespace detail {

// Bytes that are not UTF-8 raise bad_character_conversion: cutting the text
// at the first bad byte would lose the rest silently.
inline void utf8_to_wide(const char* s, std::size_t n, std::wstring& out) {
    out.assign(n, L'\0');
    if (n == 0) {
        return;
    }
    const utf8_codecvt_facet facet(1);
    std::mbstate_t state{};
    const char* from_next = s;
    wchar_t* to_next = &out[0];
    const auto result = facet.in(state, s, s + n, from_next, &out[0], &out[0] + out.size(), to_next);
    if (result != std::codecvt_base::ok || from_next != s + n) {
        throw iterators::dataflow_exception(iterators::dataflow_exception::bad_character_conversion);
    }
    out.resize(static_cast<std::size_t>(to_next - &out[0]));
}

inline void wide_to_utf8(const wchar_t* ws, std::size_t n, std::string& out) {
    out.clear();
    const utf8_codecvt_facet facet(1);
    std::mbstate_t state{};
    char buffer[256];
    const wchar_t* from = ws;
    const wchar_t* const from_end = ws + n;
    while (from != from_end) {
        const wchar_t* from_next = from;
        char* to_next = buffer;
        const auto result = facet.out(state, from, from_end, from_next, buffer, buffer + sizeof(buffer), to_next);
        if (result == std::codecvt_base::error || (from_next == from && to_next == buffer)) {
            throw iterators::dataflow_exception(iterators::dataflow_exception::bad_character_conversion);
        }
        out.append(buffer, static_cast<std::size_t>(to_next - buffer));
        from = from_next;
    }
}

}  // namespace detail
}  // namespace archive
}  // namespace vantle

#endif
