// Narrow/wide text conversions through a facet, through UTF-8 and through the
// global locale's encoding.
#include <vantle/detail/utf8_convert.hpp>
#include <vantle/program_options/convert.hpp>
#include <vantle/program_options/detail/utf8_codecvt_facet.hpp>

namespace vantle {

namespace {

// Built when the library is loaded; a locale never owns it.
const program_options::detail::utf8_codecvt_facet utf8_facet(0);

const std::codecvt<wchar_t, char, std::mbstate_t>& local_facet(const std::locale& loc) {
    return std::use_facet<std::codecvt<wchar_t, char, std::mbstate_t>>(loc);
}

}  // namespace

std::wstring from_8_bit(const std::string& s, const std::codecvt<wchar_t, char, std::mbstate_t>& cvt) {
    return vantle::detail::convert_from_8_bit(s, cvt);
}

std::string to_8_bit(const std::wstring& s, const std::codecvt<wchar_t, char, std::mbstate_t>& cvt) {
    return vantle::detail::convert_to_8_bit(s, cvt);
}

std::wstring from_utf8(const std::string& s) {
    return from_8_bit(s, utf8_facet);
}

std::string to_utf8(const std::wstring& s) {
    return to_8_bit(s, utf8_facet);
}

std::wstring from_local_8_bit(const std::string& s) {
    std::locale loc;
    return from_8_bit(s, local_facet(loc));
}

std::string to_local_8_bit(const std::wstring& s) {
    std::locale loc;
    return to_8_bit(s, local_facet(loc));
}

namespace program_options {

std::string to_internal(const std::string& s) {
    return s;
}

std::string to_internal(const std::wstring& s) {
    return to_utf8(s);
}

}  // namespace program_options
}  // namespace vantle
