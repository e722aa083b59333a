// Conversions between narrow and wide text: through a given facet, through
// UTF-8, and through the encoding of the global locale.
#ifndef VANTLE_PROGRAM_OPTIONS_CONVERT_HPP
#define VANTLE_PROGRAM_OPTIONS_CONVERT_HPP

#include <vantle/program_options/config.hpp>

#include <cwchar>
#include <locale>
#include <string>

namespace vantle {

VANTLE_PROGRAM_OPTIONS_DECL std::wstring from_8_bit(const std::string& s,
                                                    const std::codecvt<wchar_t, char, std::mbstate_t>& cvt);
VANTLE_PROGRAM_OPTIONS_DECL std::string to_8_bit(const std::wstring& s,
                                                 const std::codecvt<wchar_t, char, std::mbstate_t>& cvt);

VANTLE_PROGRAM_OPTIONS_DECL std::wstring from_utf8(const std::string& s);
VANTLE_PROGRAM_OPTIONS_DECL std::string to_utf8(const std::wstring& s);

VANTLE_PROGRAM_OPTIONS_DECL std::wstring from_local_8_bit(const std::string& s);
VANTLE_PROGRAM_OPTIONS_DECL std::string to_local_8_bit(const std::wstring& s);

namespace program_options {

// The library works on narrow text; wide text is held as UTF-8.
VANTLE_PROGRAM_OPTIONS_DECL std::string to_internal(const std::string& s);
VANTLE_PROGRAM_OPTIONS_DECL std::string to_internal(const std::wstring& s);

}  // namespace program_options
}  // namespace vantle

#endif
