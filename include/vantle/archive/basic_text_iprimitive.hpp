// Reads single values from a character stream for the text and XML
// archives; owns the stream's locale and format state for the archive's
// lifetime.
#ifndef VANTLE_ARCHIVE_BASIC_TEXT_IPRIMITIVE_HPP
#define VANTLE_ARCHIVE_BASIC_TEXT_IPRIMITIVE_HPP

#include <vantle/archive/archive_exception.hpp>
#include <vantle/archive/codecvt_null.hpp>
#include <vantle/archive/detail/number_text.hpp>
#include <vantle/archive/iterators/dataflow_exception.hpp>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <ios>
#include <iterator>
#include <limits>
#include <locale>
#include <streambuf>
#include <string>
#include <type_traits>
#include <typeinfo>

namespace vantle {
namespace archive {

template <class IStream>
class basic_text_iprimitive {
public:
    using elem_type = typename IStream::char_type;
    using int_type = typename IStream::int_type;
    using traits_type = typename IStream::traits_type;

    void load(bool& t) { read_checked(t); }
    void load(char& t) {
        short s = 0;
        read_checked(s);
        t = static_cast<char>(s);
    }
    void load(signed char& t) {
        short s = 0;
        read_checked(s);
        t = static_cast<signed char>(s);
    }
    void load(unsigned char& t) {
        unsigned short s = 0;
        read_checked(s);
        t = static_cast<unsigned char>(s);
    }
    void load(wchar_t& t) {
        std::int32_t i = 0;
        read_checked(i);
        t = static_cast<wchar_t>(i);
    }
    void load(float& t) { load_float(t); }
    void load(double& t) { load_float(t); }
    void load(long double& t) { load_float(t); }
    template <class T>
    std::enable_if_t<std::is_integral<T>::value> load(T& t) {
        read_checked(t);
    }

    void load_binary(void* address, std::size_t count);

protected:
    basic_text_iprimitive(IStream& stream, bool no_codecvt)
        : is(stream),
          m_flags(stream.flags()),
          m_precision(stream.precision()),
          m_locale(stream.getloc()),
          m_codecvt(1),
          m_archive_locale(archive_locale(stream.getloc(), &m_codecvt)) {
        if (!no_codecvt) {
            is.sync();
            is.imbue(m_archive_locale);
        }
        // Decimal numbers and numeric booleans whatever the caller had set;
        // the caller's flags come back at destruction.
        is.flags(std::ios_base::dec | std::ios_base::skipws);
        m_plain_numbers = plain_numbers(is.getloc());
    }

    ~basic_text_iprimitive() {
        // A stream that throws on failure must not escape the destructor.
        try {
            is.sync();
            is.imbue(m_locale);
        } catch (...) {
        }
        is.precision(m_precision);
        is.flags(m_flags);
    }

    template <class T>
    void read_checked(T& t) {
        if constexpr (std::is_same<elem_type, char>::value && is_direct_number<T>::value) {
            if (read_direct(t)) {
                return;
            }
        }
        is >> t;
        if (is.fail()) {
            throw archive_exception(archive_exception::input_stream_error);
        }
    }

    static bool is_space(int_type c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }

    IStream& is;

private:
    template <class T>
    void load_float(T& t) {
        // One white-space-delimited token, parsed without the locale so
        // that inf, -inf and nan read back as written.
        if (is.fail() || is.rdbuf() == nullptr) {
            throw archive_exception(archive_exception::input_stream_error);
        }
        // The token is read whole: a number written by hand with many digits
        // is exact or refused, never cut at a buffer's end.
        std::string token;
        int_type c = is.rdbuf()->sgetc();
        while (c != traits_type::eof() && is_space(c)) {
            c = is.rdbuf()->snextc();
        }
        bool ascii = true;
        while (c != traits_type::eof() && !is_space(c)) {
            if (token.size() == max_float_token) {
                // Longer than any number needs: refused, not truncated.
                is.setstate(std::ios_base::failbit);
                break;
            }
            // A wide character beyond ASCII must not pass for a digit once
            // narrowed.
            if (static_cast<unsigned long>(c) > 127) {
                ascii = false;
            }
            token.push_back(static_cast<char>(traits_type::to_char_type(c)));
            c = is.rdbuf()->snextc();
        }
        if (c == traits_type::eof()) {
            is.setstate(std::ios_base::eofbit);
        }
        const char* first = token.data();
        const char* last = first + token.size();
        const auto result = detail::number_from_chars(first, last, t);
        if (!ascii || token.empty() || result.ec != std::errc() || result.ptr != last) {
            is.setstate(std::ios_base::failbit);
        }
        if (is.fail()) {
            throw archive_exception(archive_exception::input_stream_error);
        }
    }

    // Enough for any decimal text of a long double with all its digits
    // written out (under 5,000 characters), and a bound on what a hostile
    // token costs.
    static constexpr std::size_t max_float_token = 8192;

    // The standard integer types the stream's extraction reads.
    template <class T>
    struct is_direct_number
        : std::integral_constant<bool, std::is_same<T, bool>::value || std::is_same<T, short>::value ||
                                           std::is_same<T, unsigned short>::value || std::is_same<T, int>::value ||
                                           std::is_same<T, unsigned>::value || std::is_same<T, long>::value ||
                                           std::is_same<T, unsigned long>::value || std::is_same<T, long long>::value ||
                                           std::is_same<T, unsigned long long>::value> {};

    // The buffer's get area, reached through its protected members.
    struct get_area : std::basic_streambuf<elem_type, traits_type> {
        using buffer_type = std::basic_streambuf<elem_type, traits_type>;
        static elem_type* next(buffer_type* b) { return (b->*(&get_area::gptr))(); }
        static elem_type* end(buffer_type* b) { return (b->*(&get_area::egptr))(); }
        static void advance(buffer_type* b, int n) { (b->*(&get_area::gbump))(n); }
    };

    // Whether the locale's number reading is the standard one with no digit
    // grouping and its white space includes the six ASCII spaces: then a
    // plain decimal token means what the stream's extraction makes of it.
    static bool plain_numbers(const std::locale& loc) {
        if constexpr (std::is_same<elem_type, char>::value) {
            using num_get_type = std::num_get<elem_type, std::istreambuf_iterator<elem_type, traits_type>>;
            if (!std::has_facet<num_get_type>(loc) || !std::has_facet<std::numpunct<elem_type>>(loc) ||
                !std::has_facet<std::ctype<elem_type>>(loc)) {
                return false;
            }
            if (typeid(std::use_facet<num_get_type>(loc)) != typeid(num_get_type) ||
                !std::use_facet<std::numpunct<elem_type>>(loc).grouping().empty()) {
                return false;
            }
            const auto& ctype = std::use_facet<std::ctype<elem_type>>(loc);
            for (const char c : {' ', '\t', '\n', '\v', '\f', '\r'}) {
                if (!ctype.is(std::ctype_base::space, c)) {
                    return false;
                }
            }
            for (const char c : {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '-', '+'}) {
                if (ctype.widen(c) != c || ctype.is(std::ctype_base::space, c)) {
                    return false;
                }
            }
            return true;
        } else {
            return false;
        }
    }

    // A whole decimal token already in the get area, ended there by a
    // character that is not a digit, is converted in place. Anything else
    // (a sign the stream takes and this does not, an out-of-range value, a
    // token reaching the end of the area, an unusual stream state) is left
    // to the stream's extraction, from where white space skipping stopped.
    template <class T>
    bool read_direct(T& t) {
        if (!m_plain_numbers || is.rdstate() != std::ios_base::goodbit || is.tie() != nullptr) {
            return false;
        }
        const std::ios_base::fmtflags f = is.flags();
        if ((f & std::ios_base::basefield) != std::ios_base::dec || (f & std::ios_base::boolalpha) != 0) {
            return false;
        }
        auto* buffer = is.rdbuf();
        const char* const first = get_area::next(buffer);
        const char* const last = get_area::end(buffer);
        const char* p = first;
        if ((f & std::ios_base::skipws) != 0) {
            while (p != last && is_space(traits_type::to_int_type(*p))) {
                ++p;
            }
        }
        using value_type = std::conditional_t<std::is_same<T, bool>::value, long, T>;
        value_type v{};
        const auto result = std::from_chars(p, last, v);
        if (result.ec != std::errc() || result.ptr == last || result.ptr - first > std::numeric_limits<int>::max()) {
            return false;
        }
        if constexpr (std::is_same<T, bool>::value) {
            if (v != 0 && v != 1) {
                return false;
            }
            t = v != 0;
        } else {
            t = v;
        }
        get_area::advance(buffer, static_cast<int>(result.ptr - first));
        return true;
    }

    std::ios_base::fmtflags m_flags;
    std::streamsize m_precision;
    std::locale m_locale;
    codecvt_null<elem_type> m_codecvt;
    std::locale m_archive_locale;
    bool m_plain_numbers = false;

    // The stream's locale with the archive's facet, and the classic numeric
    // category: numbers stay plain decimal whatever grouping the caller's
    // locale uses, so archives read back under any locale.
    static std::locale archive_locale(const std::locale& base, codecvt_null<elem_type>* facet) {
        return std::locale(std::locale(base, facet), std::locale::classic(), std::locale::numeric);
    }
};

template <class IStream>
void basic_text_iprimitive<IStream>::load_binary(void* address, std::size_t count) {
    if (count == 0) {
        return;
    }
    if (is.fail()) {
        throw archive_exception(archive_exception::input_stream_error);
    }
    auto* bytes = static_cast<unsigned char*>(address);
    std::size_t produced = 0;
    unsigned accumulator = 0;
    unsigned bits = 0;
    auto* buffer = is.rdbuf();
    while (produced < count) {
        int_type c = buffer->sbumpc();
        while (c != traits_type::eof() && is_space(c)) {
            c = buffer->sbumpc();
        }
        if (c == traits_type::eof()) {
            // The block is cut short by the end of the input.
            is.setstate(std::ios_base::failbit | std::ios_base::eofbit);
            throw archive_exception(archive_exception::input_stream_error);
        }
        unsigned value = 0;
        if (c >= 'A' && c <= 'Z') {
            value = static_cast<unsigned>(c - 'A');
        } else if (c >= 'a' && c <= 'z') {
            value = static_cast<unsigned>(c - 'a' + 26);
        } else if (c >= '0' && c <= '9') {
            value = static_cast<unsigned>(c - '0' + 52);
        } else if (c == '+') {
            value = 62;
        } else if (c == '/') {
            value = 63;
        } else if (c == '=') {
            value = 0;
        } else {
            throw iterators::dataflow_exception(iterators::dataflow_exception::not_base64_character);
        }
        accumulator = ((accumulator << 6) | value) & 0xFFFF;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes[produced++] = static_cast<unsigned char>(accumulator >> bits);
        }
    }
    // Consume the rest of the last group and the padding, up to and
    // including the next white-space character.
    for (;;) {
        const int_type c = buffer->sbumpc();
        if (c == traits_type::eof() || is_space(c)) {
            break;
        }
    }
}

}  // namespace archive
}  // namespace vantle

#endif
