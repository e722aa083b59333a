// Fuzzes the UTF-8 facet: octets that convert must survive the round trip
// through wide text, conversion in small steps must agree with conversion in
// one go, and wide text must encode exactly when it fits in 31 bits.
#include "detail/test/utf8_facet.hpp"

#include <vantle/detail/utf8_convert.hpp>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

const utf8_instance::utf8_codecvt_facet& facet() {
    static const utf8_instance::utf8_codecvt_facet f(1);
    return f;
}

void check(bool ok) {
    if (!ok)
        std::abort();
}

// Decodes with an output window of `step` characters at a time.
bool decode_in_steps(const std::string& in, std::size_t step, std::wstring& out) {
    std::mbstate_t state = std::mbstate_t();
    const char* from = in.data();
    const char* const end = from + in.size();
    wchar_t buffer[64];
    while (from != end) {
        const char* from_next = from;
        wchar_t* to_next = buffer;
        auto r = facet().in(state, from, end, from_next, buffer, buffer + step, to_next);
        check(from_next >= from && from_next <= end && to_next >= buffer && to_next <= buffer + step);
        if (r == std::codecvt_base::error || to_next == buffer)
            return false;
        out.append(buffer, to_next);
        from = from_next;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vantle::detail::convert_from_8_bit;
    using vantle::detail::convert_to_8_bit;
    const utf8_instance::utf8_codecvt_facet& cvt = facet();

    const std::string narrow(reinterpret_cast<const char*>(data), size);
    std::wstring wide;
    bool decoded = true;
    try {
        wide = convert_from_8_bit(narrow, cvt);
    } catch (const std::logic_error&) {
        decoded = false;
    }

    const std::size_t step = size ? data[0] % 64 + 1 : 1;
    std::wstring stepped;
    check(decode_in_steps(narrow, step, stepped) == decoded);
    if (decoded) {
        check(stepped == wide);
        // Decoded values have at most 31 bits, so they always encode, and the
        // encoding (never overlong) decodes to the same characters.
        const std::string again = convert_to_8_bit(wide, cvt);
        check(convert_from_8_bit(again, cvt) == wide);
        check(again.size() <= narrow.size());
        std::mbstate_t state = std::mbstate_t();
        check(cvt.length(state, narrow.data(), narrow.data() + narrow.size(), wide.size()) ==
              static_cast<int>(narrow.size()));
    }

    // The same octets read as wide characters.
    std::wstring chars(size / sizeof(wchar_t), L'\0');
    if (!chars.empty())
        std::memcpy(&chars[0], data, chars.size() * sizeof(wchar_t));
    bool fits = true;
    for (wchar_t c : chars)
        fits = fits && static_cast<std::uint32_t>(c) <= 0x7FFFFFFF;
    try {
        const std::string encoded = convert_to_8_bit(chars, cvt);
        check(fits);
        check(convert_from_8_bit(encoded, cvt) == chars);
    } catch (const std::logic_error&) {
        check(!fits);
    }
    return 0;
}
