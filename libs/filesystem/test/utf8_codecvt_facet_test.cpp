// This library's copy of the UTF-8 facet is wired into its own namespace and
// converts both ways.
#include <vantle/detail/utf8_convert.hpp>
#include <vantle/filesystem/detail/utf8_codecvt_facet.hpp>

#include <gtest/gtest.h>

#include <locale>
#include <stdexcept>
#include <string>

TEST(Utf8Facet, RoundTripsThroughThisLibrarysCopy) {
    const vantle::filesystem::detail::utf8_codecvt_facet facet(1);  // not owned by a locale
    struct row {
        std::string narrow;
        std::wstring wide;
    };
    const row rows[] = {
        {"plain/ascii", L"plain/ascii"},
        {"caf\xc3\xa9", L"caf\u00e9"},
        {"\xe2\x82\xac/\xf0\x9f\x93\x81", L"\u20ac/\U0001F4C1"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.narrow);
        EXPECT_EQ(vantle::detail::convert_from_8_bit(r.narrow, facet), r.wide);
        EXPECT_EQ(vantle::detail::convert_to_8_bit(r.wide, facet), r.narrow);
    }
    EXPECT_THROW(vantle::detail::convert_from_8_bit("\xc3", facet), std::logic_error);
}
