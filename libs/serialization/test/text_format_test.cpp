// Byte-exact text of every primitive value kind, pinned so that faster
// writers and readers keep the archives as they are, and the number reader's
// edge cases against tokens cut at any stream buffer boundary.
#include <vantle/archive/text_iarchive.hpp>
#include <vantle/archive/text_oarchive.hpp>
#include <vantle/serialization/string.hpp>
#include <vantle/serialization/vector.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <locale>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace text_format_test {

using vantle::archive::archive_exception;
using vantle::archive::skip_header;
using vantle::archive::text_iarchive;
using vantle::archive::text_oarchive;

// The inner scope destroys the archive before the text is taken, so what the archive writes on
// destruction is part of the result; the pinned texts all end in a newline.
template <class T>
std::string save_text(const T& v) {
    std::ostringstream ss;
    {
        text_oarchive oa(ss, skip_header);
        oa << v;
    }
    return ss.str();
}

// Hands its text out a few characters at a time, so that tokens straddle
// the ends of the get area.
class trickle_buf : public std::streambuf {
public:
    // step must be at least 1: with 0, underflow would set an empty get area without moving m_pos,
    // and a reader would never reach the end. The text is owned here because the get area points
    // straight into it.
    trickle_buf(std::string text, std::size_t step) : m_text(std::move(text)), m_step(step) {}

protected:
    int_type underflow() override {
        // underflow may be called while characters are left, and must then return the current one
        // without moving on. The null test covers the first call, before any get area exists.
        if (gptr() != nullptr && gptr() < egptr()) {
            return traits_type::to_int_type(*gptr());
        }
        if (m_pos >= m_text.size()) {
            return traits_type::eof();
        }
        // The last piece may be shorter than the step. With "12 34x 56" and step 4 the pieces are
        // "12 3", "4x 5" and "6", so both 34 and 56 are cut in two.
        const std::size_t n = std::min(m_step, m_text.size() - m_pos);
        char* p = &m_text[m_pos];
        setg(p, p, p + n);
        m_pos += n;
        return traits_type::to_int_type(*p);
    }

private:
    std::string m_text;
    std::size_t m_step;
    // Start of the text not yet handed out, which is also the end of the current get area.
    std::size_t m_pos = 0;
};

// Stricter than == for floating-point values: 0.0 and -0.0 differ, and two NaNs match when their
// signs agree. A NaN's payload bits are not compared.
template <class T>
bool same(const T& a, const T& b) {
    if constexpr (std::is_floating_point<T>::value) {
        if (std::isnan(a) || std::isnan(b)) {
            return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
        }
        return a == b && std::signbit(a) == std::signbit(b);
    } else {
        return a == b;
    }
}

// Overload resolution prefers this one for a vector at the top level, so floating-point elements
// get the sign and NaN rules above. An inner vector does not come back here: the call with an
// explicit T takes the general template, which compares it with ==. That is enough for the nested
// ints used below, but would not tell signed zeros apart in nested doubles.
template <class T>
bool same(const std::vector<T>& a, const std::vector<T>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!same<T>(a[i], b[i])) {
            return false;
        }
    }
    return true;
}

// Loads text back from buffers of several sizes and compares with value.
template <class T>
std::function<void(const std::string&)> reads_back(T value) {
    // The closure keeps its own copy of the value, as it runs long after the argument is gone.
    return [value](const std::string& text) {
        // Step 1 gives each character its own get area, so each token of two or more characters is
        // cut everywhere. The last step, text.size() + 1, hands out the whole text at once and
        // stays above zero even for an empty text.
        for (std::size_t step : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, text.size() + 1}) {
            SCOPED_TRACE(step);
            trickle_buf buf(text, step);
            std::istream is(&buf);
            T back{};
            // Catching the exception here records a failure and lets the remaining steps run, so a
            // message shows which buffer sizes break. The stream and archive are new for each
            // step.
            try {
                text_iarchive ia(is, skip_header);
                ia >> back;
            } catch (const archive_exception& e) {
                ADD_FAILURE() << e.what();
            }
            EXPECT_TRUE(same(back, value));
        }
    };
}

// A literal with its embedded NULs.
template <std::size_t N>
std::string lit(const char (&s)[N]) {
    // N counts the literal's closing NUL, which is dropped. Passing the length is what keeps
    // embedded NULs; building the string from the pointer alone would stop at the first one.
    return std::string(s, N - 1);
}

// The entries are matched by position with the add calls in the test below, so both lists must
// keep the same order. The name serves only to label failures.
struct pinned {
    const char* name;
    std::string expected;
};

// The archives as the writer has always produced them.
const pinned pinned_texts[] = {
    {"int_values", lit("15 0 0 1 -1 7 -7 9 10 99 100 12345 -12345 2147483647 -2147483648 2147483646 -2147483647\n")},
    {"short_values", lit("6 0 0 -1 32767 -32768 255 -256\n")},
    {"ushort_values", lit("4 0 0 1 65535 256\n")},
    {"uint_values", lit("4 0 0 1 4294967295 2147483648\n")},
    {"long_values", lit("4 0 0 9223372036854775807 -9223372036854775808 -1\n")},
    {"ulong_values", lit("3 0 0 18446744073709551615 1\n")},
    {"llong_values", lit("2 0 9223372036854775807 -9223372036854775808\n")},
    {"ullong_values", lit("2 0 18446744073709551615 0\n")},
    {"int8_values", lit("4 0 0 127 -128 -1\n")},
    {"uint8_values", lit("3 0 0 255 128\n")},
    {"char_values", lit("7 0 0 65 32 10 127 -128 -1\n")},
    {"bool_values", lit("3 0 1 0 1\n")},
    {"wchar_values", lit("4 0 65 0 1114111 -1\n")},
    {"float_values", lit("12 0 0 -0 1 0.1 -3.5 3.4028235e+38 1.1754944e-38 1e-45 inf -inf 16777216 1e-30\n")},
    {"double_values", lit("13 0 0 -0 0.1 0.3333333333333333 1e+300 -1e-300 123456789012345680 1.7976931348623157e+308 "
                          "2.2250738585072014e-308 5e-324 inf -inf 2\n")},
    {"ldouble_values", lit("6 0 0 -0 0.1 0.33333333333333333334 1.189731495357231765e+4932 inf\n")},
    {"nan_values", lit("2 0 nan -nan\n")},
    {"string_values", lit("6 0 0  1   5 a b\nc 6 nul\x00"
                          "in 7 \xff"
                          "\x80"
                          " high 5 12 34\n")},
    {"nested_values", lit("3 0 0 0 1 0 1 2 0 -2 3\n")},
    {"wstring_value", lit("2 w\x00"
                          "\x00"
                          "\x00"
                          "\xe9"
                          "\x00"
                          "\x00"
                          "\x00"
                          "\n")},
};

TEST(TextFormat, EveryValueKindIsPinnedAndReadsBack) {
    using L = std::numeric_limits<int>;
    // Each entry pairs the text just written with a check that can load any text and compare it
    // with the original value.
    std::vector<std::pair<std::string, std::function<void(const std::string&)>>> cases;
    std::vector<std::string> texts;
    // The parameter type is deduced per call, so each value is saved and later loaded as exactly
    // the type passed in.
    auto add = [&](auto value) {
        texts.push_back(save_text(value));
        cases.emplace_back(texts.back(), reads_back(value));
    };
    add(std::vector<int>{0, 1, -1, 7, -7, 9, 10, 99, 100, 12345, -12345, L::max(), L::min(), L::max() - 1,
                         L::min() + 1});
    add(std::vector<short>{0, -1, 32767, -32768, 255, -256});
    add(std::vector<unsigned short>{0, 1, 65535, 256});
    add(std::vector<unsigned>{0u, 1u, 4294967295u, 2147483648u});
    // The pinned limits are those of a 64-bit long.
    add(std::vector<long>{0, std::numeric_limits<long>::max(), std::numeric_limits<long>::min(), -1});
    add(std::vector<unsigned long>{0, std::numeric_limits<unsigned long>::max(), 1});
    add(std::vector<long long>{std::numeric_limits<long long>::max(), std::numeric_limits<long long>::min()});
    add(std::vector<unsigned long long>{std::numeric_limits<unsigned long long>::max(), 0});
    add(std::vector<std::int8_t>{0, 127, -128, -1});
    add(std::vector<std::uint8_t>{0, 255, 128});
    // Characters are archived as numbers, 'A' as 65 and the newline as 10, so they can't be
    // confused with separators. The pinned -128 and -1 need a platform where char is signed.
    add(std::vector<char>{'\0', 'A', ' ', '\n', '\x7f', static_cast<char>(-128), static_cast<char>(-1)});
    add(std::vector<bool>{true, false, true});
    // The pinned -1 likewise needs a signed wchar_t.
    add(std::vector<wchar_t>{L'A', L'\0', static_cast<wchar_t>(0x10FFFF), static_cast<wchar_t>(-1)});
    // 16777217 is 2^24 + 1, which a float can't hold; it rounds to 16777216, and that is the
    // pinned text. The smallest subnormal, about 1.4e-45, is pinned as 1e-45 because one digit
    // already identifies it.
    add(std::vector<float>{0.0f, -0.0f, 1.0f, 0.1f, -3.5f, std::numeric_limits<float>::max(),
                           std::numeric_limits<float>::min(), std::numeric_limits<float>::denorm_min(),
                           std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 16777217.0f,
                           1e-30f});
    // Near 1.2e17 neighbouring doubles are 16 apart, so the literal ending in 678 is stored as
    // 123456789012345680.
    add(std::vector<double>{0.0, -0.0, 0.1, 1.0 / 3, 1e300, -1e-300, 123456789012345678.0,
                            std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
                            std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(), 2.0});
    // The pinned limit and the twenty digits of 1/3 belong to the 80-bit x87 format; a platform
    // with another long double gives other texts.
    add(std::vector<long double>{0.0L, -0.0L, 0.1L, 1.0L / 3, std::numeric_limits<long double>::max(),
                                 std::numeric_limits<long double>::infinity()});
    add(std::vector<double>{std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()});
    // A string is written as its length, one space and its raw bytes, so nothing needs escaping:
    // "a b\nc" becomes 5 and then those five bytes. The reader must go by the length, since "12
    // 34" would otherwise pass for two tokens.
    add(std::vector<std::string>{"", " ", "a b\nc", std::string("nul\0in", 6), "\xff\x80 high", "12 34"});
    // Each inner vector carries its own count and a 0 before its elements: {} gives "0 0", {1}
    // gives "1 0 1" and {-2, 3} gives "2 0 -2 3".
    add(std::vector<std::vector<int>>{{}, {1}, {-2, 3}});
    // The count is in characters, here 2, but the payload is their raw memory: four bytes each,
    // low byte first. The pinned text thus holds only for a little-endian platform with a 32-bit
    // wchar_t.
    add(std::wstring(L"w\u00e9"));
    // This has to be an ASSERT: the loop indexes the table by case number and would run past its
    // end if an add call had no entry.
    ASSERT_EQ(cases.size(), sizeof(pinned_texts) / sizeof(pinned_texts[0]));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(pinned_texts[i].name);
        EXPECT_EQ(cases[i].first, pinned_texts[i].expected);
        // The reader gets the pinned text, not the text just written, so a writer and reader that
        // changed together would still be caught.
        cases[i].second(pinned_texts[i].expected);
    }
}

TEST(TextFormat, HeaderAndRecordsArePinned) {
    struct record {
        int id;
        std::string label;
    };
    std::ostringstream ss;
    {
        // Without skip_header the archive opens with its signature, written like any string: 22 is
        // the length of "serialization::archive".
        text_oarchive oa(ss);
        std::vector<std::string> labels{"item 0", "item 1"};
        std::vector<int> ids{0, -1};
        oa << ids << labels;
    }
    EXPECT_EQ(ss.str(), "22 serialization::archive 20 2 0 0 -1 2 0 6 item 0 6 item 1\n");
    EXPECT_EQ(save_text(std::numeric_limits<long double>::denorm_min()), "4e-4951\n");
}

// Every long double the writer produces reads back, subnormals included;
// texts beyond the type's range are still refused.
TEST(TextFormat, LongDoubleSubnormalsReadBack) {
    // The last value is the largest subnormal, one step below the smallest normal number.
    // Subnormals need care because strtold may report a range error for them even though the
    // result is usable.
    const long double values[] = {std::numeric_limits<long double>::denorm_min(),
                                  -std::numeric_limits<long double>::denorm_min(),
                                  std::numeric_limits<long double>::min() / 3,
                                  std::numeric_limits<long double>::min() * (1 - std::numeric_limits<long double>::epsilon())};
    for (long double v : values) {
        SCOPED_TRACE(save_text(v));
        std::istringstream is(save_text(v));
        text_iarchive ia(is, skip_header);
        long double back = 0;
        ia >> back;
        EXPECT_EQ(back, v);
    }
    // The first text is far below half the smallest subnormal and the second far above the
    // maximum; neither may turn silently into zero or infinity.
    for (const char* text : {"1e-5000\n", "1e5000\n"}) {
        SCOPED_TRACE(text);
        std::istringstream is(text);
        text_iarchive ia(is, skip_header);
        long double back = 0;
        EXPECT_THROW(ia >> back, vantle::archive::archive_exception);
    }
}

// What the number reader accepts and refuses, whatever the buffer's size:
// the stream's own integer extraction decides.
TEST(TextFormat, NumberTokens) {
    // long long holds the limits of both int and unsigned, so one table type serves all the lists
    // below.
    struct number_case {
        const char* text;
        bool ok;
        long long value;  // for ok
    };
    // Several texts end without a delimiter, so that a number ended by end-of-file is covered as
    // well as one ended by a space. "0x10" yields 0 because decimal reading stops at the x. The
    // "\xa0" literal is split since a following 1 would be taken as part of the hex escape.
    const number_case int_cases[] = {
        {"5", true, 5},
        {"  \t\n5 ", true, 5},
        {"+5 ", true, 5},
        {"-0 ", true, 0},
        {"007 ", true, 7},
        {"12x", true, 12},
        {"2147483647", true, 2147483647LL},
        {"-2147483648 ", true, -2147483648LL},
        {"2147483648 ", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999999 ", false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"x1", false, 0},
        {"- 1", false, 0},
        {"+", false, 0},
        {"--1", false, 0},
        {"0x10", true, 0},
        {"\xa0"
         "1",
         false, 0},
    };
    for (const auto& c : int_cases) {
        // Step 1 parts a sign from its digits; 64 exceeds the longest text, so it arrives whole.
        for (std::size_t step : {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{64}}) {
            SCOPED_TRACE(std::string("int '") + c.text + "' step " + std::to_string(step));
            trickle_buf buf(c.text, step);
            std::istream is(&buf);
            text_iarchive ia(is, skip_header);
            int v = 0;
            if (c.ok) {
                ia >> v;
                EXPECT_EQ(v, c.value);
            } else {
                EXPECT_THROW(ia >> v, archive_exception);
            }
        }
    }
    // Unsigned extraction takes a minus sign and wraps, as the stream does.
    const number_case unsigned_cases[] = {
        {"4294967295 ", true, 4294967295LL},
        {"-1 ", true, 4294967295LL},
        {"4294967296", false, 0},
        {"+0", true, 0},
    };
    for (const auto& c : unsigned_cases) {
        for (std::size_t step : {std::size_t{1}, std::size_t{3}, std::size_t{64}}) {
            SCOPED_TRACE(std::string("unsigned '") + c.text + "' step " + std::to_string(step));
            trickle_buf buf(c.text, step);
            std::istream is(&buf);
            text_iarchive ia(is, skip_header);
            unsigned v = 0;
            if (c.ok) {
                ia >> v;
                // The cast only matches the types; the table already holds the wrapped result,
                // 2^32 - 1 for "-1".
                EXPECT_EQ(v, static_cast<unsigned>(c.value));
            } else {
                EXPECT_THROW(ia >> v, archive_exception);
            }
        }
    }
    // char and bool go through a wider number and a range check.
    const number_case bool_cases[] = {
        {"0 ", true, 0}, {"1", true, 1}, {"01 ", true, 1}, {"2 ", false, 0}, {"-1 ", false, 0}};
    for (const auto& c : bool_cases) {
        SCOPED_TRACE(std::string("bool '") + c.text + "'");
        std::istringstream is(c.text);
        text_iarchive ia(is, skip_header);
        bool v = false;
        if (c.ok) {
            ia >> v;
            EXPECT_EQ(v, c.value != 0);
        } else {
            EXPECT_THROW(ia >> v, archive_exception);
        }
    }
    // The accepted range is that of a 16-bit integer, not of char: 32767 passes and is narrowed,
    // 32768 is refused. The check below applies the same narrowing, which makes 32767 into -1
    // where char is signed and eight bits wide.
    const number_case char_cases[] = {
        {"65 ", true, 65}, {"-128 ", true, -128}, {"32767 ", true, 32767}, {"32768 ", false, 0}, {"-32769", false, 0}};
    for (const auto& c : char_cases) {
        SCOPED_TRACE(std::string("char '") + c.text + "'");
        std::istringstream is(c.text);
        text_iarchive ia(is, skip_header);
        char v = 0;
        if (c.ok) {
            ia >> v;
            EXPECT_EQ(v, static_cast<char>(c.value));
        } else {
            EXPECT_THROW(ia >> v, archive_exception);
        }
    }
}

// The reader leaves the stream where the stream's own extraction would:
// just past the digits, end-of-file noted only when it was reached.
TEST(TextFormat, StreamPositionAndStateAfterNumbers) {
    for (std::size_t step : {std::size_t{1}, std::size_t{4}, std::size_t{64}}) {
        SCOPED_TRACE(step);
        trickle_buf buf("12 34x 56", step);
        std::istream is(&buf);
        {
            text_iarchive ia(is, skip_header);
            int a = 0;
            int b = 0;
            ia >> a >> b;
            EXPECT_EQ(a, 12);
            EXPECT_EQ(b, 34);
            // Reading 34 ended at the x, so the end of the text was not touched and no state bit
            // may be set.
            EXPECT_EQ(is.rdstate(), std::ios_base::goodbit);
            EXPECT_EQ(is.peek(), 'x');
            // The x has to be taken by hand, or the next number would fail on it.
            is.get();
            ia >> a;
            EXPECT_EQ(a, 56);
            // 56 is ended by the end of the text, which sets eofbit but not failbit, as the number
            // itself was good. The next read finds nothing left and must throw.
            EXPECT_TRUE(is.eof());
            EXPECT_FALSE(is.fail());
            EXPECT_THROW(ia >> a, archive_exception);
        }
    }
    // Without white-space skipping (as the XML reader runs) a leading
    // space stops the number.
    {
        std::istringstream is(" 7 ");
        text_iarchive ia(is, skip_header);
        is.unsetf(std::ios_base::skipws);
        int v = 0;
        EXPECT_THROW(ia >> v, archive_exception);
    }
    // A caller's locale that groups digits keeps its reading of separators.
    {
        struct grouping : std::numpunct<char> {
            char do_thousands_sep() const override { return ','; }
            std::string do_grouping() const override { return "\3"; }
        };
        std::istringstream is("1,234 5");
        // The locale owns the facet and deletes it with its last copy, so the bare new does not
        // leak.
        is.imbue(std::locale(std::locale::classic(), new grouping));
        text_iarchive ia(is, skip_header | vantle::archive::skip_codecvt);
        int a = 0;
        int b = 0;
        ia >> a >> b;
        // A plain digit scan would stop at the comma and return 1, so the reader has to honour the
        // stream's locale here.
        EXPECT_EQ(a, 1234);
        EXPECT_EQ(b, 5);
    }
    // A failed stream is refused before anything is read.
    std::istringstream is("1 2");
    text_iarchive ia(is, skip_header);
    // The bit is set after the archive is built, and the text starts with a valid number, so only
    // the stream's state can cause the exception.
    is.setstate(std::ios_base::failbit);
    int v = 0;
    EXPECT_THROW(ia >> v, archive_exception);
}

// A stream that reached end-of-file (but did not fail) takes no more
// text; a failed one is reported.
TEST(TextFormat, WriterRespectsTheStreamState) {
    std::ostringstream os;
    {
        text_oarchive oa(os, skip_header);
        oa << 1;
        os.setstate(std::ios_base::eofbit);
        oa << 2;  // the stream refuses the write without failing
        EXPECT_FALSE(os.fail());
        // clear replaces the whole state, so eofbit is dropped and the next write meets a stream
        // that has really failed.
        os.clear(std::ios_base::badbit);
        EXPECT_THROW(oa << 3, archive_exception);
    }
    // Neither later value left a trace, not even a separator. The final newline is absent too, as
    // the stream is still bad when the archive is destroyed.
    EXPECT_EQ(os.str(), "1");
}

}  // namespace text_format_test
