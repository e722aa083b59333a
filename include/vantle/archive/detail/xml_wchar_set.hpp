// The character classes of the wide XML grammar, from the XML 1.0 tables
// (Char, BaseChar, Ideographic, CombiningChar, Digit, Extender).
#ifndef VANTLE_ARCHIVE_DETAIL_XML_WCHAR_SET_HPP
#define VANTLE_ARCHIVE_DETAIL_XML_WCHAR_SET_HPP

#include <vantle/archive/basic_xml_grammar.hpp>
#include <vantle/wserialization/config.hpp>

#include <cstdint>

namespace vantle {
namespace archive {
namespace detail {

template <>
struct VANTLE_WSERIALIZATION_DECL xml_char_set<wchar_t> {
    // The character's number, whatever the signedness of wchar_t.
    static unsigned long code(wchar_t c) noexcept { return static_cast<unsigned long>(static_cast<std::uint32_t>(c)); }
    static bool is_white(wchar_t c) noexcept { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }
    static bool is_char(wchar_t c) noexcept;
    static bool is_letter(wchar_t c) noexcept;
    static bool is_digit(wchar_t c) noexcept;
    static bool is_combining(wchar_t c) noexcept;
    static bool is_extender(wchar_t c) noexcept;
    static bool is_name_start(wchar_t c) noexcept { return is_letter(c) || c == L'_' || c == L':'; }
    static bool is_name_char(wchar_t c) noexcept {
        return is_letter(c) || is_digit(c) || c == L'.' || c == L'-' || c == L'_' || c == L':' || is_combining(c) ||
               is_extender(c);
    }
};

}  // namespace detail
}  // namespace archive
}  // namespace vantle

#endif
