// UTF-8 conversion speed: the facet (directly and through the 32-character
// string conversions) beside glibc's mbsrtowcs/wcsrtombs under C.UTF-8 and
// the standard library's codecvt_utf8<wchar_t>, on 1 MiB of mixed text.
#include "detail/test/utf8_facet.hpp"

#include <vantle/detail/utf8_convert.hpp>

#include <benchmark/benchmark.h>

#include <clocale>
#include <codecvt>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <locale>
#include <string>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

// About 1 MiB: English, accented Latin, Cyrillic, Greek, CJK and emoji.
const std::string& mixed_text() {
    static const std::string text = [] {
        // Where a hex digit follows an escaped byte it is escaped as well, as in \xBC\x62\x65r,
        // since a hex escape takes in every hex digit after it.
        const std::string paragraph =
            "The quick brown fox jumps over the lazy dog; caf\xC3\xA9, na\xC3\xAFve, "
            "\xC3\xBC\x62\x65r, se\xC3\xB1or. \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 "
            "\xD0\xBC\xD0\xB8\xD1\x80, \xCE\xBA\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1. "
            "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xE7\xAB\xA0\xE3\x80\x82 "
            "Price: 5\xE2\x82\xAC or \xC2\xA3\x34. \xF0\x9F\x98\x80\xF0\x9F\x9A\x80 done.\n";
        std::string t;
        // Adds whole paragraphs only, so no multi-byte sequence is cut and the text never exceeds
        // 1048576 bytes.
        while (t.size() + paragraph.size() <= (1u << 20))
            t += paragraph;
        return t;
    }();
    return text;
}

const std::wstring& mixed_wide() {
    // The expected result for the decoding checks and the input for encoding. Encoded results are
    // compared with mixed_text(), the original bytes, not with anything derived from this string.
    static const std::wstring w =
        vantle::detail::convert_from_8_bit(mixed_text(), utf8_instance::utf8_codecvt_facet(1));
    return w;
}

const utf8_instance::utf8_codecvt_facet& facet() {
    static const utf8_instance::utf8_codecvt_facet f(1);
    return f;
}

// Both sides' results are checked against the string conversion (32
// characters a step) once timing ends.
void BM_facet_in(benchmark::State& state) {
    const std::string& in = mixed_text();
    // One wide character per input byte is enough room, since a UTF-8 character takes at least one
    // byte.
    std::wstring out(in.size(), L'\0');
    // Starts as error so that only a real conversion can pass the check below.
    std::codecvt_base::result res = std::codecvt_base::error;
    const char* from_next = nullptr;
    wchar_t* to_next = nullptr;
    for (auto _ : state) {
        // A fresh state for each pass, so nothing carries over from the one before.
        std::mbstate_t st = std::mbstate_t();
        res = facet().in(st, in.data(), in.data() + in.size(), from_next, &out[0], &out[0] + out.size(), to_next);
        benchmark::DoNotOptimize(to_next);
    }
    // A result of ok is not enough: the whole input must be consumed and the characters up to
    // to_next must match.
    if (res != std::codecvt_base::ok || from_next != in.data() + in.size() ||
        std::wstring(out.data(), to_next) != mixed_wide())
        state.SkipWithError("facet in: wrong result");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

void BM_facet_out(benchmark::State& state) {
    const std::wstring& in = mixed_wide();
    // Six bytes per character is more than the four that UTF-8 needs at most, so the output can't
    // run out of room.
    std::string out(in.size() * 6, '\0');
    std::codecvt_base::result res = std::codecvt_base::error;
    const wchar_t* from_next = nullptr;
    char* to_next = nullptr;
    for (auto _ : state) {
        std::mbstate_t st = std::mbstate_t();
        res = facet().out(st, in.data(), in.data() + in.size(), from_next, &out[0], &out[0] + out.size(), to_next);
        benchmark::DoNotOptimize(to_next);
    }
    if (res != std::codecvt_base::ok || from_next != in.data() + in.size() ||
        std::string(out.data(), to_next) != mixed_text())
        state.SkipWithError("facet out: wrong result");
    // Counts UTF-8 bytes, not the size of the wide input, so the rates of both directions compare
    // directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * mixed_text().size()));
}

// Times the conversion of the whole string. mixed_wide() is made by this same function, so
// comparing against it would prove nothing.
void BM_convert_from_8_bit(benchmark::State& state) {
    const std::string& in = mixed_text();
    for (auto _ : state)
        benchmark::DoNotOptimize(vantle::detail::convert_from_8_bit(in, facet()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

void BM_convert_to_8_bit(benchmark::State& state) {
    const std::wstring& in = mixed_wide();
    for (auto _ : state)
        benchmark::DoNotOptimize(vantle::detail::convert_to_8_bit(in, facet()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * mixed_text().size()));
}

// glibc under C.UTF-8 for this thread only.
struct c_utf8_locale {
    // newlocale returns null if the locale can't be made; old then stays null and the destructor
    // does nothing. loc must be declared before old, whose initializer reads it.
    locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    locale_t old = loc ? uselocale(loc) : nullptr;
    ~c_utf8_locale() {
        if (loc) {
            // The previous locale goes back in first, because freeing a locale that is still in
            // use is undefined.
            uselocale(old);
            freelocale(loc);
        }
    }
};

void BM_glibc_mbsrtowcs(benchmark::State& state) {
    c_utf8_locale guard;
    if (!guard.loc) {
        state.SkipWithError("no C.UTF-8 locale");
        return;
    }
    const std::string& in = mixed_text();
    // One extra element for the terminating null, which mbsrtowcs writes but leaves out of the
    // count it returns.
    std::wstring out(in.size() + 1, L'\0');
    std::size_t n = 0;
    for (auto _ : state) {
        std::mbstate_t st = std::mbstate_t();
        // Reset on every pass: the call moves src along and sets it to null once the terminator is
        // converted.
        const char* src = in.c_str();
        n = std::mbsrtowcs(&out[0], &src, out.size(), &st);
        benchmark::DoNotOptimize(n);
    }
    // A count of -1 means an invalid sequence. Conversion stops at the first null character, so
    // the size test also shows that the whole text was converted.
    if (n == static_cast<std::size_t>(-1) || out.compare(0, n, mixed_wide()) != 0 || n != mixed_wide().size())
        state.SkipWithError("mbsrtowcs: wrong result");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

void BM_glibc_wcsrtombs(benchmark::State& state) {
    c_utf8_locale guard;
    if (!guard.loc) {
        state.SkipWithError("no C.UTF-8 locale");
        return;
    }
    const std::wstring& in = mixed_wide();
    // Room for six bytes per character plus the terminator, which n does not count.
    std::string out(in.size() * 6 + 1, '\0');
    std::size_t n = 0;
    for (auto _ : state) {
        std::mbstate_t st = std::mbstate_t();
        const wchar_t* src = in.c_str();
        n = std::wcsrtombs(&out[0], &src, out.size(), &st);
        benchmark::DoNotOptimize(n);
    }
    if (n == static_cast<std::size_t>(-1) || out.compare(0, n, mixed_text()) != 0 || n != mixed_text().size())
        state.SkipWithError("wcsrtombs: wrong result");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * mixed_text().size()));
}

const std::codecvt_utf8<wchar_t>& std_facet() {
    // The 1 is the initial reference count, which keeps a locale from ever deleting this static
    // object.
    static const std::codecvt_utf8<wchar_t> f(1);
    return f;
}

void BM_std_codecvt_utf8_in(benchmark::State& state) {
    const std::string& in = mixed_text();
    std::wstring out(in.size(), L'\0');
    for (auto _ : state) {
        std::mbstate_t st = std::mbstate_t();
        const char* from_next;
        wchar_t* to_next;
        std_facet().in(st, in.data(), in.data() + in.size(), from_next, &out[0], &out[0] + out.size(), to_next);
        benchmark::DoNotOptimize(to_next);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

void BM_std_codecvt_utf8_out(benchmark::State& state) {
    const std::wstring& in = mixed_wide();
    std::string out(in.size() * 6, '\0');
    for (auto _ : state) {
        std::mbstate_t st = std::mbstate_t();
        const wchar_t* from_next;
        char* to_next;
        std_facet().out(st, in.data(), in.data() + in.size(), from_next, &out[0], &out[0] + out.size(), to_next);
        benchmark::DoNotOptimize(to_next);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * mixed_text().size()));
}

}  // namespace

// Registration order is the default run order, so the four ways of decoding come together,
// followed by the four of encoding.
BENCHMARK(BM_facet_in);
BENCHMARK(BM_glibc_mbsrtowcs);
BENCHMARK(BM_std_codecvt_utf8_in);
BENCHMARK(BM_convert_from_8_bit);
BENCHMARK(BM_facet_out);
BENCHMARK(BM_glibc_wcsrtombs);
BENCHMARK(BM_std_codecvt_utf8_out);
BENCHMARK(BM_convert_to_8_bit);

BENCHMARK_MAIN();
