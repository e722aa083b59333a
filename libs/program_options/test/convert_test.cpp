// UTF-8 and local conversions, the library's facet and wide parsed options.
#include <vantle/program_options/convert.hpp>
#include <vantle/program_options/detail/utf8_codecvt_facet.hpp>
#include <vantle/program_options/parsers.hpp>

#include <gtest/gtest.h>

#include <string>

namespace po = vantle::program_options;

namespace {

// Takes code points as numbers, so the expected text does not depend on the encoding of the source
// file. Values above 0xFFFF, such as 0x1F600, need a wchar_t wider than 16 bits, since the cast
// would otherwise cut them.
std::wstring w(std::initializer_list<unsigned> chars) {
    std::wstring s;
    for (unsigned c : chars)
        s.push_back(static_cast<wchar_t>(c));
    return s;
}

TEST(Utf8, Decode) {
    struct Case {
        std::string in;
        std::wstring out;
    };
    // The first case decodes as (0x03 << 6) | 0x29 = 0xE9. The overlong pair gives a string
    // holding one zero character, which differs from an empty string.
    const Case cases[] = {
        {"\xC3\xA9", w({0xE9})},
        {"\xE2\x82\xAC", w({0x20AC})},
        {"\xF0\x9F\x98\x80", w({0x1F600})},
        {std::string("\xC0\x80", 2), w({0})},  // overlong forms are accepted
        {"a\xC3\xA9z", w({'a', 0xE9, 'z'})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(vantle::from_utf8(c.in), c.out);
    }
}

TEST(Utf8, Encode) {
    struct Case {
        unsigned in;
        std::string out;
    };
    // The values sit on length limits: 0x7F is the last to fit one octet, and 0x4000000 is the
    // first to need six, because five octets carry 26 bits.
    const Case cases[] = {
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x20AC, "\xE2\x82\xAC"},
        {0x4000000, "\xFC\x84\x80\x80\x80\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(vantle::to_utf8(w({c.in})), c.out);
    }
}

TEST(Utf8, BadInputRaisesConversionFailure) {
    // In order: a lead octet with nothing after it, a lone continuation octet, a lead octet
    // followed by a plain letter, and a sequence cut short after valid text.
    for (const char* bad : {"\xC3", "\x80", "\xC3\x41", "ok\xE2\x82"}) {
        SCOPED_TRACE(bad);
        try {
            vantle::from_utf8(bad);
            ADD_FAILURE() << "converted";
        } catch (const std::logic_error& e) {
            EXPECT_EQ(std::string(e.what()), "character conversion failed");
            // The cross-cast shows that the thrown object is a std::logic_error and a
            // vantle::exception at once, so either handler can catch it.
            EXPECT_NE(dynamic_cast<const vantle::exception*>(&e), nullptr);
        }
    }
}

TEST(Utf8, LongTextsCrossBufferFills) {
    // Multi-octet sequences straddle the 32-character steps.
    std::string narrow;
    std::wstring wide;
    for (int i = 0; i < 100; ++i) {
        narrow += (i % 3 == 0) ? "\xE2\x82\xAC" : "x";
        wide += (i % 3 == 0) ? wchar_t(0x20AC) : L'x';
    }
    EXPECT_EQ(vantle::from_utf8(narrow), wide);
    EXPECT_EQ(vantle::to_utf8(wide), narrow);
}

TEST(Utf8, FacetLength) {
    po::detail::utf8_codecvt_facet facet;
    std::mbstate_t state = std::mbstate_t();
    const char a[] = "\x41\xC3\xA9\x42";
    // At most two characters are asked for: one octet for 'A' plus two for 0xE9 gives 3.
    EXPECT_EQ(facet.length(state, a, a + 4, 2), 3);
    const char b[] = "\x41\xC3";
    // The cut-off sequence is not counted, although the limit of five leaves room.
    EXPECT_EQ(facet.length(state, b, b + 2, 5), 1);
}

TEST(Local, ClassicLocaleRoundTripAndInternal) {
    EXPECT_EQ(vantle::from_local_8_bit("plain"), L"plain");
    EXPECT_EQ(vantle::to_local_8_bit(L"plain"), "plain");
    EXPECT_EQ(po::to_internal(std::string("\xC3\xA9")), "\xC3\xA9");
    EXPECT_EQ(po::to_internal(w({0xE9})), "\xC3\xA9");
}

TEST(WideParsedOptions, BuiltFromUtf8) {
    po::options_description desc;
    po::parsed_options narrow(&desc, 1);
    po::option o("name", {"\xC3\xA9"});
    o.position = 3;
    o.is_unregistered = true;
    o.ignores_case = true;
    o.source_tokens = {"--name=\xC3\xA9"};
    narrow.options.push_back(o);

    po::wparsed_options wide(narrow);
    ASSERT_EQ(wide.options.size(), 1u);
    const po::woption& wo = wide.options[0];
    EXPECT_EQ(wo.option_key, "name");
    EXPECT_EQ(wo.position, 3);
    EXPECT_TRUE(wo.is_unregistered);
    // Set to true on the narrow option above, yet false here: this flag is not carried over to the
    // wide option.
    EXPECT_FALSE(wo.ignores_case);
    EXPECT_EQ(wo.values, std::vector<std::wstring>{w({0xE9})});
    EXPECT_EQ(wo.source_tokens, std::vector<std::wstring>{L"--name=" + w({0xE9})});
    // The same address, not a copy of the description, so desc has to outlive both results.
    EXPECT_EQ(wide.description, &desc);
    EXPECT_EQ(wide.option_style, 1);
    EXPECT_EQ(wide.utf8_options.options[0].values[0], "\xC3\xA9");
}

}  // namespace
