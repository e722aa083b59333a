// The UTF-8 facet: the encoding table in both directions, results and next
// positions at every kind of boundary, do_length, and the 32-character string
// conversions built on it.
#include "utf8_facet.hpp"

#include <vantle/detail/utf8_convert.hpp>

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <locale>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using utf8_instance::utf8_codecvt_facet;
using vantle::detail::convert_from_8_bit;
using vantle::detail::convert_to_8_bit;
using result = std::codecvt_base::result;

// Exposes the protected operations and the const-state form of do_length.
class facet : public utf8_codecvt_facet {
public:
    // A nonzero reference count tells std::locale not to delete the facet, as suits instances with
    // static or automatic storage such as cvt.
    facet() : utf8_codecvt_facet(1) {}
    int length_const_state(const char* from, const char* to, std::size_t limit) const {
        // The const matters: a non-const state would select the standard
        // do_length(std::mbstate_t&, ...) and the other overload would go unexercised.
        const std::mbstate_t state = std::mbstate_t();
        return do_length(state, from, to, limit);
    }
};

// Shared by the tests below; they call only const members and pass a fresh conversion state, so no
// test depends on what another did before it.
const facet cvt;

// Takes ints because values such as 0xC3 would be a narrowing error in a list of char where char
// is signed. Appending one at a time also keeps a zero octet: octets({0x00}) has size 1, while a
// string built from the literal "\0" would be empty.
std::string octets(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes)
        s += static_cast<char>(b);
    return s;
}

// Keeps the low 32 bits of each value and goes through int32_t, so 0xFFFFFFFF becomes the wchar_t
// -1 where wchar_t is a signed 32-bit type. The long long elements let 0x80000000 and -2 stand in
// one list without a narrowing error; -2 ends up as 0xFFFFFFFE.
std::wstring wide(std::initializer_list<long long> chars) {
    std::wstring s;
    for (long long c : chars)
        s += static_cast<wchar_t>(static_cast<std::int32_t>(static_cast<std::uint32_t>(c)));
    return s;
}

// A pair that must convert into each other in both directions, so only shortest encodings belong
// here; longer spellings go into OverlongAccepted.
struct vector_row {
    const char* label;
    std::string narrow;
    std::wstring wide;
};

// The rows sit on both sides of the points where the length changes, such as 0x7F and 0x80, or
// 0x7FF and 0x800. For 0xE9 the lead is 0xC0 + (0xE9 >> 6) = 0xC3 and the continuation 0x80 +
// (0xE9 & 0x3F) = 0xA9. Surrogates and values above 0x10FFFF, up to 31 bits, are part of the
// accepted range.
const std::vector<vector_row>& vectors() {
    static const std::vector<vector_row> rows = {
        {"empty", "", L""},
        {"ascii", "Az~", L"Az~"},
        {"nul", octets({0x00}), wide({0})},
        {"7F", octets({0x7F}), wide({0x7F})},
        {"80", octets({0xC2, 0x80}), wide({0x80})},
        {"e acute", octets({0xC3, 0xA9}), wide({0xE9})},
        {"7FF", octets({0xDF, 0xBF}), wide({0x7FF})},
        {"800", octets({0xE0, 0xA0, 0x80}), wide({0x800})},
        {"euro", octets({0xE2, 0x82, 0xAC}), wide({0x20AC})},
        {"FFFF", octets({0xEF, 0xBF, 0xBF}), wide({0xFFFF})},
        {"surrogate passes", octets({0xED, 0xA0, 0x80}), wide({0xD800})},
        {"emoji", octets({0xF0, 0x9F, 0x98, 0x80}), wide({0x1F600})},
        {"10FFFF", octets({0xF4, 0x8F, 0xBF, 0xBF}), wide({0x10FFFF})},
        {"above 10FFFF", octets({0xF4, 0x90, 0x80, 0x80}), wide({0x110000})},
        {"1FFFFF", octets({0xF7, 0xBF, 0xBF, 0xBF}), wide({0x1FFFFF})},
        {"five octets", octets({0xF8, 0x88, 0x80, 0x80, 0x80}), wide({0x200000})},
        {"3FFFFFF", octets({0xFB, 0xBF, 0xBF, 0xBF, 0xBF}), wide({0x3FFFFFF})},
        {"six octets", octets({0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}), wide({0x4000000})},
        {"largest", octets({0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}), wide({0x7FFFFFFF})},
        {"mixed", "a" + octets({0xC3, 0xA9, 0xE2, 0x82, 0xAC}) + "b" + octets({0xF0, 0x9F, 0x98, 0x80}),
         wide({'a', 0xE9, 0x20AC, 'b', 0x1F600})},
    };
    return rows;
}

TEST(Utf8Facet, VectorsBothWays) {
    for (const vector_row& r : vectors()) {
        SCOPED_TRACE(r.label);
        // Both strings carry their own length, so the "nul" row must yield one character and not
        // an empty string.
        EXPECT_EQ(convert_from_8_bit(r.narrow, cvt), r.wide);
        EXPECT_EQ(convert_to_8_bit(r.wide, cvt), r.narrow);
    }
}

// Overlong forms are accepted on input (and never produced on output).
TEST(Utf8Facet, OverlongAccepted) {
    struct row {
        std::string narrow;
        std::wstring wide;
    };
    // The payload bits decide the value, whatever the length: 0xC1 0xBF gives 1 * 64 + 63 = 0x7F,
    // and 0xE0 0x80 0xAF gives 0x2F. Only the input direction is checked, since encoding these
    // values again gives the one-octet form.
    const std::vector<row> rows = {
        {octets({0xC0, 0x80}), wide({0})},
        {octets({0xC1, 0xBF}), wide({0x7F})},
        {octets({0xE0, 0x80, 0xAF}), wide({0x2F})},
        {octets({0xFC, 0x80, 0x80, 0x80, 0x80, 0x80}), wide({0})},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.narrow.size());
        EXPECT_EQ(convert_from_8_bit(r.narrow, cvt), r.wide);
    }
}

// The string conversions have no later input that could complete a sequence, so input cut short
// must throw just as invalid input does, although the facet itself reports the two as partial and
// error.
TEST(Utf8Convert, FailuresRaiseLogicError) {
    struct row {
        const char* label;
        std::string narrow;
    };
    // The last row puts the fault after 40 good characters, beyond the first 32-character step, so
    // a failure must also surface once part of the result has been converted.
    const std::vector<row> from_rows = {
        {"lone lead", octets({0xC3})},
        {"lone continuation", octets({0x80})},
        {"bad continuation", octets({0xC3, 0x41})},
        {"FE", octets({0xFE})},
        {"FF", octets({0xFF})},
        {"incomplete at end after text", "abc" + octets({0xE2, 0x82})},
        {"incomplete six", octets({0xFC, 0x84, 0x80, 0x80, 0x80})},
        {"invalid after 40 ascii", std::string(40, 'x') + octets({0xBF})},
    };
    for (const row& r : from_rows) {
        SCOPED_TRACE(r.label);
        try {
            convert_from_8_bit(r.narrow, cvt);
            // Reached only when the call above returned normally; the failure is not fatal, so the
            // remaining rows still run.
            ADD_FAILURE() << "no exception";
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), "character conversion failed");
            // The thrown object must be both a std::logic_error and a vantle::exception. The
            // dynamic_cast crosses from one base to the other and gives null if the second is
            // absent.
            const auto* located = dynamic_cast<const vantle::exception*>(&e);
            // Fatal, because the next line dereferences the pointer.
            ASSERT_NE(located, nullptr);
            EXPECT_NE(located->throw_file(), nullptr);
        }
    }
    // Above 31 bits no sequence exists: the output side refuses them.
    const std::vector<std::wstring> to_rows = {wide({0x80000000}), wide({'a', 0xFFFFFFFF}),
                                               std::wstring(20, L'a') + wide({0xFFFFFFFE})};
    // The refused value comes first, second and after 20 plain characters, so it is met both at
    // once and behind an ASCII run.
    for (const std::wstring& w : to_rows) {
        SCOPED_TRACE(w.size());
        EXPECT_THROW(convert_to_8_bit(w, cvt), std::logic_error);
    }
}

TEST(Utf8Facet, InResultsAndPositions) {
    struct row {
        const char* label;
        std::string in;
        // Room in wide characters, while from_next below is an offset in octets.
        std::size_t capacity;
        result res;
        std::size_t from_next;
        std::wstring out;
    };
    // Sixteen characters, enough for the facet to enter its eight-at-a-time ASCII path; the rows
    // cut it to 8 or 9 to put the next sequence or fault right behind such a step.
    const std::string ascii16 = "0123456789abcdef";
    // The rule for from_next differs by result. For partial it goes back to the lead octet, so a
    // caller can resume there with more input: "A" 0xC3 gives 1. For error it points at the
    // offending octet, not at the lead: "A" 0xC3 0x41 gives 2. In both cases the output holds just
    // the characters completed before, here "A".
    const std::vector<row> rows = {
        {"empty", "", 4, result::ok, 0, L""},
        {"whole", octets({0xC3, 0xA9}), 4, result::ok, 2, wide({0xE9})},
        {"incomplete rolls back to lead", "A" + octets({0xC3}), 4, result::partial, 1, L"A"},
        {"incomplete three", octets({0xE2, 0x82, 0xAC, 0xE2, 0x82}), 8, result::partial, 3, wide({0x20AC})},
        {"invalid lead", "A" + octets({0x80}) + "B", 4, result::error, 1, L"A"},
        {"invalid continuation points at it", "A" + octets({0xC3, 0x41}), 4, result::error, 2, L"A"},
        {"invalid third octet", octets({0xE2, 0x82, 0x41}), 4, result::error, 2, L""},
        {"FE lead", octets({0xFE, 0x80}), 4, result::error, 0, L""},
        {"output full", "ABC", 2, result::partial, 2, L"AB"},
        {"output full before multi-octet", "A" + octets({0xC3, 0xA9}), 1, result::partial, 1, L"A"},
        {"ascii run, output full", ascii16 + ascii16, 10, result::partial, 10, L"0123456789"},
        {"ascii run then invalid", ascii16.substr(0, 9) + octets({0xBF}) + ascii16, 40, result::error, 9, L"012345678"},
        {"ascii run then sequence", ascii16.substr(0, 8) + octets({0xC3, 0xA9}) + "z", 40, result::ok, 11,
         L"01234567" + wide({0xE9}) + L"z"},
        {"ascii run then incomplete", ascii16 + octets({0xF0, 0x9F, 0x98}), 40, result::partial, 16,
         L"0123456789abcdef"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        std::mbstate_t state = std::mbstate_t();
        // One element more than the facet is told about: it acts as a guard that must still be '#'
        // afterwards.
        std::vector<wchar_t> out(r.capacity + 1, L'#');
        const char* from_next = nullptr;
        wchar_t* to_next = nullptr;
        result res = cvt.in(state, r.in.data(), r.in.data() + r.in.size(), from_next, out.data(),
                            out.data() + r.capacity, to_next);
        EXPECT_EQ(res, r.res);
        // Compared as an offset, because the expected value is a position in the row's input and
        // not an address.
        EXPECT_EQ(static_cast<std::size_t>(from_next - r.in.data()), r.from_next);
        EXPECT_EQ(std::wstring(out.data(), to_next), r.out);
        // A changed guard means the facet wrote past the output end it was given.
        EXPECT_EQ(out[r.capacity], L'#');
    }
}

TEST(Utf8Facet, OutResultsAndPositions) {
    struct row {
        const char* label;
        std::wstring in;
        // Room in octets here, while from_next counts wide characters, the reverse of the input
        // test.
        std::size_t capacity;
        result res;
        std::size_t from_next;
        std::string out;
    };
    // A character is written whole or not at all. 0x20AC needs three octets, so with room for two
    // the result is partial, from_next stays at 0 and no octet is produced. With 'A' in front and
    // room for three, 'A' is written and from_next is 1. A value above 31 bits gives error with
    // from_next on that value, and what precedes it is kept.
    const std::vector<row> rows = {
        {"empty", L"", 4, result::ok, 0, ""},
        {"whole", wide({'A', 0xE9}), 8, result::ok, 2, "A" + octets({0xC3, 0xA9})},
        {"no room: nothing of the sequence", wide({0x20AC}), 2, result::partial, 0, ""},
        {"no room after text", wide({'A', 0x20AC}), 3, result::partial, 1, "A"},
        {"no room for six", wide({0x7FFFFFFF}), 5, result::partial, 0, ""},
        {"exact room for six", wide({0x7FFFFFFF}), 6, result::ok, 1, octets({0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF})},
        {"output full", L"ABC", 2, result::partial, 2, "AB"},
        {"above 31 bits is an error", wide({'A', 0xFFFFFFFF, 'B'}), 8, result::error, 1, "A"},
        {"0x80000000 is an error", wide({0x80000000}), 8, result::error, 0, ""},
        {"ascii run then error", std::wstring(10, L'x') + wide({0x80000000}), 40, result::error, 10,
         std::string(10, 'x')},
        {"ascii run, output full", std::wstring(20, L'y'), 9, result::partial, 9, std::string(9, 'y')},
        {"ascii run then sequence", std::wstring(8, L'z') + wide({0x1F600}), 40, result::ok, 9,
         std::string(8, 'z') + octets({0xF0, 0x9F, 0x98, 0x80})},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        std::mbstate_t state = std::mbstate_t();
        std::string out(r.capacity + 1, '#');
        const wchar_t* from_next = nullptr;
        char* to_next = nullptr;
        result res =
            cvt.out(state, r.in.data(), r.in.data() + r.in.size(), from_next, &out[0], &out[0] + r.capacity, to_next);
        EXPECT_EQ(res, r.res);
        EXPECT_EQ(static_cast<std::size_t>(from_next - r.in.data()), r.from_next);
        EXPECT_EQ(std::string(out.data(), to_next), r.out);
        EXPECT_EQ(out[r.capacity], '#');
    }
}

// The length is the number of octets taken up by at most limit characters, not the number of
// characters.
TEST(Utf8Facet, Length) {
    struct row {
        const char* label;
        std::string in;
        std::size_t limit;
        int expected;
    };
    // Characters are stepped over by their lead octet alone, without checking what follows. "A"
    // 0xC3 0xA9 "B" with limit 2 gives 1 + 2 = 3. An octet 0x80 claims six, so six of them count
    // as one character and the 'A' behind is not reached with limit 1. A sequence that does not
    // fit in the input is left out, which is why a single 0xFE gives 0.
    const std::vector<row> rows = {
        {"limit 2 over A e-acute B", "A" + octets({0xC3, 0xA9}) + "B", 2, 3},
        {"incomplete at end", "A" + octets({0xC3}), 5, 1},
        {"limit 0", "ABC", 0, 0},
        {"everything", "A" + octets({0xE2, 0x82, 0xAC}), 100, 4},
        {"continuation octet counts as six", octets({0x80, 0x80, 0x80, 0x80, 0x80, 0x80}) + "A", 1, 6},
        {"FE needs six", octets({0xFE}), 1, 0},
        {"empty", "", 3, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        std::mbstate_t state = std::mbstate_t();
        EXPECT_EQ(cvt.length(state, r.in.data(), r.in.data() + r.in.size(), r.limit), r.expected);
        // The const-state form has to give the same count as the standard one on every row.
        EXPECT_EQ(cvt.length_const_state(r.in.data(), r.in.data() + r.in.size(), r.limit), r.expected);
    }
}

// The const-state form forwards to the standard one, so a subclass that
// overrides the standard form is heard through both.
TEST(Utf8Facet, ConstStateLengthForwards) {
    // Declaring do_length here would hide the other overload of that name in facet; the
    // using-declaration keeps it visible beside the override.
    struct fixed_length : facet {
        using facet::do_length;
        // 42 cannot come from the real computation, which would give 3 for "ABC", so seeing it
        // proves that the override ran.
        int do_length(std::mbstate_t&, const char*, const char*, std::size_t) const override { return 42; }
    };
    const fixed_length f;
    const std::string in = "ABC";
    std::mbstate_t state = std::mbstate_t();
    EXPECT_EQ(f.length(state, in.data(), in.data() + in.size(), 3), 42);
    // length_const_state is compiled in facet and finds the const-state overload there; 42 comes
    // back only if that overload goes on to call the standard form virtually.
    EXPECT_EQ(f.length_const_state(in.data(), in.data() + in.size(), 3), 42);
}

// The count is an int: over more than INT_MAX octets it must stop at INT_MAX
// rather than wrap. Scans 2 GiB of zero pages (seconds), so it runs
// only on request (--gtest_also_run_disabled_tests).
TEST(Utf8Facet, DISABLED_LengthOfHugeInputStaysAnInt) {
    // Widened before the addition, since INT_MAX + 7 would overflow as an int.
    const std::size_t size = static_cast<std::size_t>(INT_MAX) + 7;
    // Anonymous pages read as zero, and a zero octet is a complete one-octet character, so the
    // unclamped count would be INT_MAX + 7. Read-only and MAP_NORESERVE avoid setting aside 2 GiB
    // of real storage.
    void* m = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    // mmap reports failure with MAP_FAILED and not with null; the scan below must not start from
    // that address.
    ASSERT_NE(m, MAP_FAILED);
    const char* p = static_cast<const char*>(m);
    std::mbstate_t state = std::mbstate_t();
    // With SIZE_MAX as the limit the character count cannot end the scan, which leaves the int
    // range as the only thing that stops it before the end of the input.
    EXPECT_EQ(cvt.length(state, p, p + size, SIZE_MAX), INT_MAX);
    ::munmap(m, size);
}

// The two functions count differently: get_octet_count gives the whole sequence including the
// lead, get_cont_octet_out_count only the octets after it. A two-octet character is thus 2 in the
// first table and 1 in the second.
TEST(Utf8Facet, OctetCounts) {
    struct lead_row {
        int octet;
        unsigned count;
    };
    // Both ends of each lead range. Octets that cannot start a sequence, 0x80 to 0xBF and 0xFE and
    // 0xFF, count as six; the Length test relies on that.
    const std::vector<lead_row> leads = {{0x00, 1}, {0x7F, 1}, {0x80, 6}, {0xBF, 6}, {0xC0, 2}, {0xDF, 2},
                                         {0xE0, 3}, {0xEF, 3}, {0xF0, 4}, {0xF7, 4}, {0xF8, 5}, {0xFB, 5},
                                         {0xFC, 6}, {0xFD, 6}, {0xFE, 6}, {0xFF, 6}};
    for (const lead_row& r : leads) {
        SCOPED_TRACE(r.octet);
        EXPECT_EQ(utf8_codecvt_facet::get_octet_count(static_cast<unsigned char>(r.octet)), r.count);
    }
    struct word_row {
        long long word;
        unsigned count;
    };
    // Values above 0x7FFFFFFF still give 5 although the facet refuses to encode them, so this
    // count says nothing about whether a character is encodable.
    const std::vector<word_row> words = {{0, 0},          {0x7F, 0},      {0x80, 1},      {0x7FF, 1},
                                         {0x800, 2},      {0xFFFF, 2},    {0x10000, 3},   {0x1FFFFF, 3},
                                         {0x200000, 4},   {0x3FFFFFF, 4}, {0x4000000, 5}, {0x7FFFFFFF, 5},
                                         {0x80000000, 5}, {0xFFFFFFFF, 5}};
    for (const word_row& r : words) {
        SCOPED_TRACE(r.word);
        EXPECT_EQ(utf8_codecvt_facet::get_cont_octet_out_count(wide({r.word})[0]), r.count);
    }
}

TEST(Utf8Facet, FixedProperties) {
    // By the standard's convention 0 means a varying number of octets per character; -1 would mean
    // a state-dependent encoding.
    EXPECT_EQ(cvt.encoding(), 0);
    EXPECT_FALSE(cvt.always_noconv());
    EXPECT_EQ(cvt.max_length(), 6);
    std::mbstate_t state = std::mbstate_t();
    char buffer[4];
    char* next = nullptr;
    // The encoding has no shift state to close, so unshift must succeed and leave next at the
    // start of the buffer, with nothing written.
    EXPECT_EQ(cvt.unshift(state, buffer, buffer + 4, next), result::ok);
    EXPECT_EQ(next, buffer);
}

// The octet-by-octet algorithm, written plainly; the facet's faster loops
// must give the same results, next positions and characters.
struct in_outcome {
    result res;
    std::size_t from_next;
    std::wstring out;
};

// Room is looked at only before a new character starts, so a full output wins over a fault behind
// it: "A" 0x80 with capacity 1 gives partial at 1, with capacity 2 error at 1.
in_outcome reference_in(const std::string& in, std::size_t capacity) {
    std::size_t i = 0;
    std::wstring out;
    while (i < in.size() && out.size() < capacity) {
        const unsigned char lead = static_cast<unsigned char>(in[i]);
        // cont is the number of continuation octets that must follow, marker the fixed high bits
        // of the lead, which are subtracted to leave its payload.
        int cont;
        unsigned marker;
        if (lead < 0x80) {
            cont = 0, marker = 0x00;
        } else if (lead < 0xC0) {
            // 0x80 to 0xBF are continuation octets and cannot open a sequence; i still points at
            // the octet itself.
            return {result::error, i, out};
        } else if (lead < 0xE0) {
            cont = 1, marker = 0xC0;
        } else if (lead < 0xF0) {
            cont = 2, marker = 0xE0;
        } else if (lead < 0xF8) {
            cont = 3, marker = 0xF0;
        } else if (lead < 0xFC) {
            cont = 4, marker = 0xF8;
        } else if (lead < 0xFE) {
            cont = 5, marker = 0xFC;
        } else {
            return {result::error, i, out};
        }
        // Kept so that a sequence cut short can be reported from its lead, while i moves on and
        // marks the octet at fault for an error.
        const std::size_t start = i++;
        // For 0xE2 0x82 0xAC: 0xE2 - 0xE0 = 2, then 2 * 64 + 2 = 130, then 130 * 64 + 0x2C =
        // 0x20AC.
        std::uint32_t value = lead - marker;
        int k = 0;
        // Octets that are present are checked before the end of the input counts, so 0xE2 0x41 is
        // an error at the second octet and not an incomplete sequence.
        for (; k < cont && i < in.size(); ++k, ++i) {
            const unsigned char c = static_cast<unsigned char>(in[i]);
            if (c < 0x80 || c > 0xBF)
                return {result::error, i, out};
            value = value * 64 + (c - 0x80);
        }
        // The loop can end early only because the input ran out, so this is the incomplete case,
        // and the character is not added.
        if (k < cont)
            return {result::partial, start, out};
        // The largest value, from 0xFD and five times 0xBF, is 0x7FFFFFFF and still fits a signed
        // 32-bit wchar_t.
        out += static_cast<wchar_t>(value);
    }
    // Input used up is ok even if the output is exactly full; partial is left for input that
    // remains without room.
    return {i == in.size() ? result::ok : result::partial, i, out};
}

struct out_outcome {
    result res;
    std::size_t from_next;
    std::string out;
};

// The sequence length comes from the facet's own get_cont_octet_out_count, which OctetCounts
// checks against fixed values; the bits and the room are worked out here.
out_outcome reference_out(const std::wstring& in, std::size_t capacity) {
    // Indexed by the number of continuation octets.
    static const unsigned char marker[6] = {0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    std::string out;
    std::size_t i = 0;
    for (; i < in.size() && out.size() < capacity; ++i) {
        const std::uint32_t w = static_cast<std::uint32_t>(in[i]);
        // Tested before the room for a whole sequence, so a refused value is an error as soon as
        // one octet is free. With no octet free the loop has already ended and the result is
        // partial.
        if (w > 0x7FFFFFFF)
            return {result::error, i, out};
        const unsigned cont = utf8_codecvt_facet::get_cont_octet_out_count(in[i]);
        // For 0x1F600 cont is 3: the lead is 0xF0 + (0x1F600 >> 18) = 0xF0, and the loop adds the
        // lower three groups of six bits, highest first, as 0x9F 0x98 0x80.
        std::string seq(1, static_cast<char>(marker[cont] + (w >> (6 * cont))));
        for (unsigned k = 0; k < cont; ++k)
            seq += static_cast<char>(0x80 + ((w >> (6 * (cont - 1 - k))) & 0x3F));
        // The sequence is built apart and appended only if it fits whole, so a partial result
        // holds no piece of a character.
        if (out.size() + seq.size() > capacity)
            return {result::partial, i, out};
        out += seq;
    }
    return {i == in.size() ? result::ok : result::partial, i, out};
}

// Inputs built from fragments: ASCII runs of several lengths, sequences of
// every length, overlong forms, stray continuation and invalid lead octets,
// bad continuations at each position, sequences cut short.
TEST(Utf8Facet, AgreesWithOctetByOctetAlgorithm) {
    // Parts are joined without separators, so neighbours combine: 0xC3 before "a" is a bad
    // continuation, before 0x80 a valid character, and at the end of the input an incomplete one.
    const std::vector<std::string> narrow_parts = {"a",
                                                   "abcdefg",
                                                   "0123456789ABCDEF",
                                                   octets({0xC3, 0xA9}),
                                                   octets({0xE2, 0x82, 0xAC}),
                                                   octets({0xF0, 0x9F, 0x98, 0x80}),
                                                   octets({0xF8, 0x88, 0x80, 0x80, 0x80}),
                                                   octets({0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}),
                                                   octets({0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}),
                                                   octets({0xC0, 0x80}),
                                                   octets({0x80}),
                                                   octets({0xBF}),
                                                   octets({0xFE}),
                                                   octets({0xFF}),
                                                   octets({0xC3}),
                                                   octets({0xE2, 0x82}),
                                                   octets({0xC3, 0x41}),
                                                   octets({0xE2, 0x41, 0xAC}),
                                                   octets({0xE2, 0x82, 0xC3}),
                                                   octets({0xF0, 0x9F, 0x98, 0x41}),
                                                   octets({0xFC, 0x84, 0x80, 0x80, 0x41, 0x80}),
                                                   octets({0xDF, 0xFF})};
    const std::vector<long long> wide_parts = {
        'a',      'z',       0x7F,      0x80,       0x7FF,      0x800,      0xFFFF, 0x10000, 0x10FFFF, 0x1FFFFF,
        0x200000, 0x3FFFFFF, 0x4000000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, -2LL,   'b',     'c',      'd'};
    // A fixed seed gives the same inputs on every run, so a round number in a failure message is
    // enough to reproduce it.
    std::uint32_t seed = 12345;
    // Gives 0 to n - 1, so n must not be 0. The multiplication wraps modulo 2^32 by design, and
    // the upper half is used because the low bits of such a generator repeat quickly.
    auto next = [&seed](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int round = 0; round < 1500; ++round) {
        std::string narrow;
        for (std::uint32_t parts = 1 + next(8); parts > 0; --parts)
            narrow += narrow_parts[next(static_cast<std::uint32_t>(narrow_parts.size()))];
        std::wstring wide_in;
        for (std::uint32_t chars = 1 + next(20); chars > 0; --chars) {
            // Mostly ASCII, so the eight-at-a-time paths run too.
            long long c = next(3) ? 'a' + static_cast<long long>(next(26))
                                  : wide_parts[next(static_cast<std::uint32_t>(wide_parts.size()))];
            wide_in += wide({c});
        }
        SCOPED_TRACE(testing::Message() << "round " << round);
        // A character takes at least one octet, so narrow.size() is room enough for all; the loop
        // covers every smaller room and one to spare.
        for (std::size_t cap = 0; cap <= narrow.size() + 1; ++cap) {
            const in_outcome want = reference_in(narrow, cap);
            std::mbstate_t state = std::mbstate_t();
            std::vector<wchar_t> buffer(cap + 1, L'#');
            const char* from_next = nullptr;
            wchar_t* to_next = nullptr;
            const result res = cvt.in(state, narrow.data(), narrow.data() + narrow.size(), from_next, buffer.data(),
                                      buffer.data() + cap, to_next);
            // Fatal checks, so that one disagreement ends the test and does not repeat for the
            // capacities and rounds that follow.
            ASSERT_EQ(res, want.res) << "in, capacity " << cap;
            ASSERT_EQ(static_cast<std::size_t>(from_next - narrow.data()), want.from_next) << "in, capacity " << cap;
            ASSERT_EQ(std::wstring(buffer.data(), to_next), want.out) << "in, capacity " << cap;
            ASSERT_EQ(buffer[cap], L'#');
        }
        // Six octets is the longest sequence, so the upper bound has room for any input, and the
        // smaller values cut the output at every position within a sequence.
        for (std::size_t cap = 0; cap <= wide_in.size() * 6 + 1; ++cap) {
            const out_outcome want = reference_out(wide_in, cap);
            std::mbstate_t state = std::mbstate_t();
            std::string buffer(cap + 1, '#');
            const wchar_t* from_next = nullptr;
            char* to_next = nullptr;
            const result res = cvt.out(state, wide_in.data(), wide_in.data() + wide_in.size(), from_next, &buffer[0],
                                       &buffer[0] + cap, to_next);
            ASSERT_EQ(res, want.res) << "out, capacity " << cap;
            ASSERT_EQ(static_cast<std::size_t>(from_next - wide_in.data()), want.from_next) << "out, capacity " << cap;
            ASSERT_EQ(std::string(buffer.data(), to_next), want.out) << "out, capacity " << cap;
            ASSERT_EQ(buffer[cap], '#');
        }
    }
}

// Long well-formed text of one- to four-octet characters switching length
// every few characters (what the block decoders take whole), with now and
// then one fault or longer form dropped in, at every kind of position
// relative to 16- and 64-unit blocks; input ends and output room cut
// anywhere, including mid-block.
TEST(Utf8Facet, LongMixedTextAgreesWithOctetByOctetAlgorithm) {
    // "Good" means accepted with one to four octets, which includes the overlong 0xC0 0x80, a
    // surrogate and values above 0x10FFFF. The long ASCII part has 74 characters, so it spans more
    // than a 64-unit block by itself.
    const std::vector<std::string> good = {"a",
                                           "Hello, ",
                                           "0123456789abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ!!",
                                           octets({0xC3, 0xA9}),
                                           octets({0xD0, 0x9F}),
                                           octets({0xC0, 0x80}),
                                           octets({0xDF, 0xBF}),
                                           octets({0xE2, 0x82, 0xAC}),
                                           octets({0xE6, 0x97, 0xA5}),
                                           octets({0xED, 0xA0, 0x80}),
                                           octets({0xEF, 0xBF, 0xBF}),
                                           octets({0xF0, 0x9F, 0x98, 0x80}),
                                           octets({0xF7, 0xBF, 0xBF, 0xBF}),
                                           octets({0x00})};
    // Not all of these are faults: the complete five- and six-octet sequences convert, but they
    // are longer than the forms in good.
    const std::vector<std::string> odd = {octets({0x80}),
                                          octets({0xBF}),
                                          octets({0xFE}),
                                          octets({0xFF}),
                                          octets({0xC3}),
                                          octets({0xE2, 0x82}),
                                          octets({0xF0, 0x9F, 0x98}),
                                          octets({0xC3, 0x41}),
                                          octets({0xE2, 0x41, 0xAC}),
                                          octets({0xE2, 0x82, 0xC3}),
                                          octets({0xF0, 0x9F, 0x98, 0x41}),
                                          octets({0xF8, 0x88, 0x80, 0x80, 0x80}),
                                          octets({0xF8, 0x88, 0x80, 0x80}),
                                          octets({0xFC, 0x84, 0x80, 0x80}),
                                          octets({0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}),
                                          octets({0x80, 0x80, 0x80, 0x80})};
    const std::vector<long long> wide_good = {'a',   'z',    0,      0x40,   0x7F,    0x80,    0xE9,     0x7FF,
                                              0x800, 0x20AC, 0xD800, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF, 0x1FFFFF};
    // The first four convert to five or six octets; the others exceed 31 bits and must give an
    // error, -1 being the same value as 0xFFFFFFFF.
    const std::vector<long long> wide_odd = {0x200000, 0x3FFFFFF, 0x4000000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, -1};
    std::uint32_t seed = 2024;
    auto next = [&seed](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int round = 0; round < 240; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        // From 64 to 463, so the octet input starts out at least one 64-unit block long.
        const std::size_t size = 64 + next(400);
        // One part in 10 to 209 is an odd one. The rate is drawn per round, so some rounds stop
        // early and others run through many blocks first.
        const std::uint32_t fault_rate = round % 4 == 0 ? 0 : 10 + next(200);  // some rounds have none
        std::string narrow;
        while (narrow.size() < size) {
            if (fault_rate != 0 && next(fault_rate) == 0)
                narrow += odd[next(static_cast<std::uint32_t>(odd.size()))];
            else
                narrow += good[next(static_cast<std::uint32_t>(good.size()))];
        }
        std::wstring wide_in;
        while (wide_in.size() < size / 2) {
            if (fault_rate != 0 && next(fault_rate) == 0)
                wide_in += wide({wide_odd[next(static_cast<std::uint32_t>(wide_odd.size()))]});
            else if (next(3) == 0)
                wide_in += wide({wide_good[next(static_cast<std::uint32_t>(wide_good.size()))]});
            else
                wide_in += wide({'a' + static_cast<long long>(next(26))});
        }
        // Each input end, against room for all and against some cut rooms.
        for (std::size_t back = 0; back < 70 && back < narrow.size(); back += 1 + next(9)) {
            // Trimming octets from the end in uneven steps can cut the text inside a sequence,
            // where the result must be partial from the lead.
            const std::size_t n = narrow.size() - back;
            const std::string in = narrow.substr(0, n);
            // Room to spare, room equal to the octet count, a random cut from 0 to n, and 64 to
            // 127 characters to stop around a block boundary.
            for (std::size_t cap : {n + 1, n, static_cast<std::size_t>(next(static_cast<std::uint32_t>(n + 1))),
                                    static_cast<std::size_t>(64 + next(64))}) {
                const in_outcome want = reference_in(in, cap);
                std::mbstate_t state = std::mbstate_t();
                std::vector<wchar_t> buffer(cap + 1, L'#');
                const char* from_next = nullptr;
                wchar_t* to_next = nullptr;
                const result res =
                    cvt.in(state, in.data(), in.data() + n, from_next, buffer.data(), buffer.data() + cap, to_next);
                ASSERT_EQ(res, want.res) << "in " << n << ", capacity " << cap;
                ASSERT_EQ(static_cast<std::size_t>(from_next - in.data()), want.from_next)
                    << "in " << n << ", capacity " << cap;
                ASSERT_EQ(std::wstring(buffer.data(), to_next), want.out) << "in " << n << ", capacity " << cap;
                ASSERT_EQ(buffer[cap], L'#');
            }
        }
        for (std::size_t back = 0; back < 40 && back < wide_in.size(); back += 1 + next(5)) {
            // back stays below the size, so n is at least 1 and the generator's argument 4 * n
            // below is not 0.
            const std::size_t n = wide_in.size() - back;
            const std::wstring in = wide_in.substr(0, n);
            // Six octets per character hold everything; the random and the 64 to 191 octet rooms
            // end the output early, possibly inside a sequence.
            for (std::size_t cap : {6 * n + 1, static_cast<std::size_t>(next(static_cast<std::uint32_t>(4 * n))),
                                    static_cast<std::size_t>(64 + next(128))}) {
                const out_outcome want = reference_out(in, cap);
                std::mbstate_t state = std::mbstate_t();
                std::string buffer(cap + 1, '#');
                const wchar_t* from_next = nullptr;
                char* to_next = nullptr;
                const result res =
                    cvt.out(state, in.data(), in.data() + n, from_next, &buffer[0], &buffer[0] + cap, to_next);
                ASSERT_EQ(res, want.res) << "out " << n << ", capacity " << cap;
                ASSERT_EQ(static_cast<std::size_t>(from_next - in.data()), want.from_next)
                    << "out " << n << ", capacity " << cap;
                ASSERT_EQ(std::string(buffer.data(), to_next), want.out) << "out " << n << ", capacity " << cap;
                ASSERT_EQ(buffer[cap], '#');
            }
        }
    }
}

// The conversions work in steps of 32 characters; every position of a
// multi-octet character relative to those steps must convert the same.
TEST(Utf8Convert, AcrossBufferRefills) {
    struct ch {
        wchar_t w;
        std::string octets;
    };
    // Characters of two, three, four and six octets.
    const std::vector<ch> chars = {{0xE9, octets({0xC3, 0xA9})},
                                   {0x20AC, octets({0xE2, 0x82, 0xAC})},
                                   {0x1F600, octets({0xF0, 0x9F, 0x98, 0x80})},
                                   {0x4000000, octets({0xFC, 0x84, 0x80, 0x80, 0x80, 0x80})}};
    for (const ch& c : chars) {
        // Prefixes up to 69 go past two full steps: after 31 characters the first multi-octet one
        // closes the first step, after 32 it opens the second.
        for (std::size_t prefix = 0; prefix < 70; ++prefix) {
            SCOPED_TRACE(testing::Message() << "char " << static_cast<long>(c.w) << " after " << prefix);
            std::wstring w(prefix, L'a');
            std::string n(prefix, 'a');
            for (int i = 0; i < 3; ++i) {
                w += c.w;
                w += L'b';
                n += c.octets;
                n += 'b';
            }
            ASSERT_EQ(convert_from_8_bit(n, cvt), w);
            ASSERT_EQ(convert_to_8_bit(w, cvt), n);
        }
    }
    // Many fills of multi-octet text only.
    std::wstring w;
    std::string n;
    // 500 characters make 15 full steps of 32 and a last one of 20, and their 1500 octets contain
    // no ASCII.
    for (int i = 0; i < 500; ++i) {
        w += static_cast<wchar_t>(0x20AC);
        // Must stay the row for 0x20AC, the character appended to w.
        n += chars[1].octets;
    }
    EXPECT_EQ(convert_from_8_bit(n, cvt), w);
    EXPECT_EQ(convert_to_8_bit(w, cvt), n);
}

// Imbued in a locale (which then owns it) and used by a wide file stream.
TEST(Utf8Facet, InWideFileStream) {
    // mkstemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char path[] = "/tmp/vantle_utf8_XXXXXX";
    int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // The UTF-8 form of one line of content, ten characters in 16 octets, spelled out so that the
    // file is not checked against the facet's own output.
    const std::string text = "caf" + octets({0xC3, 0xA9}) + " " + octets({0xE2, 0x82, 0xAC}) + "5 " +
                             octets({0xF0, 0x9F, 0x98, 0x80}) + "\n";
    std::wstring content;
    for (int i = 0; i < 400; ++i)
        content += wide({'c', 'a', 'f', 0xE9, ' ', 0x20AC, '5', ' ', 0x1F600, '\n'});
    {
        // The inner scope destroys the stream, which flushes and closes the file before it is read
        // below.
        std::wofstream out;
        // Imbued before the file is opened, so no octet passes through the default conversion. The
        // facet made with new is deleted with the last locale that holds it.
        out.imbue(std::locale(std::locale::classic(), new utf8_codecvt_facet));
        out.open(path, std::ios::binary);
        out << content;
        // Text may still be buffered here; the comparison of the raw octets below shows what
        // reached the file.
        ASSERT_TRUE(out.good());
    }
    {
        // A narrow stream that does not use the facet, so it shows the octets as stored.
        std::ifstream raw(path, std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration.
        std::string bytes((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
        std::string expected;
        for (int i = 0; i < 400; ++i)
            expected += text;
        EXPECT_EQ(bytes, expected);
    }
    {
        std::wifstream in;
        in.imbue(std::locale(std::locale::classic(), new utf8_codecvt_facet));
        in.open(path, std::ios::binary);
        // Reads to the end of the file through the facet, so decoding is checked on input the
        // stream delivers from its own buffer.
        std::wstring back((std::istreambuf_iterator<wchar_t>(in)), std::istreambuf_iterator<wchar_t>());
        EXPECT_EQ(back, content);
    }
    std::remove(path);
}

}  // namespace
